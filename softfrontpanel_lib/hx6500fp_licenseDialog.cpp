/*
 * Builds the contents of a licence window in a dialog supplied by the caller: the text area, the
 * button row, then the text read from the resource. The dialog is the parent of the widgets and so
 * deletes them with itself.
 */
#include "hx6500fp_licenseDialog.h"

#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QTextStream>
#include <QVBoxLayout>

void hx6500fp_setupLicenseDialog(QDialog *dialog, const QString &title, const QString &resource)
{
    dialog->setModal(true);
    dialog->setWindowTitle(title);

    auto *layout = new QVBoxLayout(dialog);
    auto *text = new QTextEdit(dialog);
    text->setLineWrapMode(QTextEdit::NoWrap);
    // The sizes are meant for 96 dpi and grow with the screen's resolution: 144 dpi gives a
    // minimum of 975 by 750.
    const double scale = dialog->logicalDpiX() / 96.0;
    text->setMinimumWidth(int(scale * 650));
    text->setMinimumHeight(int(scale * 500));
    text->setReadOnly(true);
    QFont font = text->font();
    font.setFamily("Courier");
    text->setFont(font);
    layout->addWidget(text);

    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = new QPushButton("Ok", dialog);
    row->addWidget(ok);
    layout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);

    QFile file(resource);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&file);
        // Plain text: a licence line holding "<address>" must not turn the page into HTML.
        text->setPlainText(stream.readAll());
    }
}
