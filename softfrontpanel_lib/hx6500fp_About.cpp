/*
 * Builds the About dialog: licences, software revisions and hardware information. The constructor
 * leaves the hardware form empty; addHardwareInfo() fills it with the first device and stores one
 * record per call, and from the second on the user can page through them. next() and prev() move
 * the page, and showRecord() copies that record into labels shared by all pages. The working
 * record holds the latest hardware values given, whichever page is displayed.
 */
#include "hx6500fp_About.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "clickableLabel.h"
#include "hx6500fp_messages.h"
#include "hdf5License.h"
#include "kissFFTLicense.h"
#include "qtLicense.h"
#include "qwtLicense.h"

#ifndef SFP_WEB_SITE
// Used unless the build defines another site.
#define SFP_WEB_SITE "https://www.halvex.com"
#endif

// A null pointer gives an empty string, so absent texts can be passed on directly.
static QString text8(const char *s)
{
    return QString::fromLocal8Bit(s ? s : "");
}

hx6500fp_About::hx6500fp_About(const char *swVersion, const char *driverRevision,
                               const char *modelNumber, const char *notice, QWidget *parent,
                               const char *commonLibRevision, const char *plotVersion,
                               bool kissFFT)
    : QDialog(parent)
{
    // The font height serves as the unit for spacings and margins, so they grow with the font.
    const int h = QFontMetrics(font()).height();
    const QString model = text8(modelNumber);

    // Value labels belong to the dialog; those not in a form yet stay hidden.
    commonLibLabel = new QLabel(this);
    driverLabel = new QLabel(this);
    sfpLabel = new QLabel(this);
    deviceModelLabel = new QLabel(this);
    revisionLabel = new QLabel(this);
    serialNumberLabel = new QLabel(this);
    // A child widget outside any layout would otherwise appear in the dialog's top left corner
    // once the dialog is shown.
    for (QLabel *label : {commonLibLabel, driverLabel, sfpLabel, deviceModelLabel, revisionLabel,
                          serialNumberLabel})
        label->hide();

    setWindowTitle(tr("About Korvid %1 Soft Front Panel").arg(model));
    setMinimumSize(380, 300);
    resize(380, 300);

    auto *mainLayout = new QVBoxLayout(this);
    // Ties the dialog to its size hint: it grows by itself when hardware rows, the paging buttons
    // or the HDF5 row are added, and the user cannot resize it.
    mainLayout->setSizeConstraint(QLayout::SetFixedSize);

    auto *header = new QLabel(QString("<font size='5' bold>Korvid %1 VXIplug&play Driver<br>"
                                      "Soft Front Panel Application</font>").arg(model), this);
    header->setAlignment(Qt::AlignCenter);
    mainLayout->addWidget(header);
    auto *noticeLabel = new QLabel(text8(notice), this);
    noticeLabel->setAlignment(Qt::AlignCenter);
    mainLayout->addWidget(noticeLabel);
    mainLayout->addSpacing(h);

    auto *body = new QHBoxLayout;
    mainLayout->addLayout(body);
    auto *logo = new QLabel(this);
    logo->setStyleSheet("QLabel {background-color:#1A2C5E}");
    logo->setAlignment(Qt::AlignTop);
    logo->setContentsMargins(10, 10, 10, 10);
    logo->setPixmap(QPixmap(":/halvex-logo.bmp"));
    body->addWidget(logo);
    auto *column = new QVBoxLayout;
    body->addLayout(column);

    // Third-party licences.
    auto *licenseBox = new QGroupBox("Third-Party Licenses", this);
    // Rows have fixed numbers: 1 Qt, 2 Qwt, 3 KISS FFT, 4 the web link. A library left out leaves
    // its row empty, and addHdf5Library() counts on row 4.
    licenseGrid = new QGridLayout(licenseBox);
    licenseGrid->setHorizontalSpacing(h);
    licenseGrid->setContentsMargins(h, h, h, h);

    const QString qtVersionText = QString::fromLatin1(qVersion());
    // Link and plain text are separate labels; without spacing they read as one phrase while only
    // "Qt" can be clicked.
    auto *qtRow = new QHBoxLayout;
    qtRow->setSpacing(0);
    qtRow->setContentsMargins(0, 0, 0, 0);
    auto *qtLink = new clickableLabel("Qt", licenseBox);
    qtRow->addWidget(qtLink);
    qtRow->addWidget(new QLabel(tr(" libraries version %1:").arg(qtVersionText), licenseBox));
    qtRow->addStretch();
    licenseGrid->addLayout(qtRow, 1, 1);
    // Chosen by the Qt library loaded at run time, not the one compiled against: "4.8.7" gives
    // LGPL v2.1, "5.15.2" LGPL v3.
    auto *qtLicenseLink = new clickableLabel(qtVersionText.startsWith("4") ? "LGPL v2.1" : "LGPL v3",
                                             licenseBox);
    licenseGrid->addWidget(qtLicenseLink, 1, 2);
    connect(qtLink, &clickableLabel::clicked, qApp, &QApplication::aboutQt);
    connect(qtLicenseLink, &clickableLabel::clicked, this, &hx6500fp_About::showQtLicense);

    // A null version means the program uses no Qwt, and the row is left out.
    if (plotVersion) {
        licenseGrid->addWidget(new QLabel(tr("Qwt library version %1:").arg(text8(plotVersion)),
                                          licenseBox), 2, 1);
        auto *qwtLink = new clickableLabel("LGPL v2.1", licenseBox);
        licenseGrid->addWidget(qwtLink, 2, 2);
        connect(qwtLink, &clickableLabel::clicked, this, &hx6500fp_About::showQwtLicense);
    }
    if (kissFFT) {
        licenseGrid->addWidget(new QLabel("KISS FFT library:", licenseBox), 3, 1);
        auto *bsdLink = new clickableLabel("BSD", licenseBox);
        licenseGrid->addWidget(bsdLink, 3, 2);
        connect(bsdLink, &clickableLabel::clicked, this, &hx6500fp_About::showKissFFTLicense);
    }
    auto *learnMore = new clickableLabel("Learn more about licenses", licenseBox);
    licenseGrid->addWidget(learnMore, 4, 1);
    // Kept because addHdf5Library() moves this link down a row.
    learnMoreLink = learnMore;
    connect(learnMore, &clickableLabel::clicked, this, &hx6500fp_About::openLicensesWebPage);
    column->addWidget(licenseBox);

    // Software revisions.
    auto *softwareBox = new QGroupBox("Software Revisions", this);
    softwareForm = new QFormLayout(softwareBox);
    softwareForm->setHorizontalSpacing(h);
    softwareForm->setContentsMargins(h, h, h, h);
    // Without a revision the label is in no form and stays hidden.
    if (commonLibRevision) {
        commonLibLabel->setText(text8(commonLibRevision));
        softwareForm->addRow("Korvid Common Library:", commonLibLabel);
        commonLibLabel->show();
    }
    // This text and the panel version below are also the defaults that addHardwareInfo() stores
    // for a device that brings none.
    driverLabel->setText(text8(driverRevision));
    softwareForm->addRow("Instrument Driver:", driverLabel);
    driverLabel->show();
    sfpLabel->setText(text8(swVersion));
    softwareForm->addRow("Soft Front Panel:", sfpLabel);
    sfpLabel->show();
    column->addWidget(softwareBox);

    // Hardware information, filled by addHardwareInfo.
    auto *hardwareBox = new QGroupBox("Hardware Information", this);
    hardwareForm = new QFormLayout(hardwareBox);
    hardwareForm->setHorizontalSpacing(h);
    hardwareForm->setContentsMargins(h, h, h, h);
    column->addWidget(hardwareBox);

    auto *buttons = new QHBoxLayout;
    prevButton = new QPushButton("< Previous", this);
    nextButton = new QPushButton("Next >", this);
    auto *okButton = new QPushButton("OK", this);
    for (QPushButton *b : {prevButton, nextButton, okButton}) {
        b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        buttons->addWidget(b);
    }
    // The first page has nothing before it. Both paging buttons stay hidden until a second record
    // arrives.
    prevButton->setEnabled(false);
    prevButton->hide();
    nextButton->hide();
    column->addLayout(buttons);
    connect(nextButton, &QPushButton::clicked, this, &hx6500fp_About::next);
    connect(prevButton, &QPushButton::clicked, this, &hx6500fp_About::prev);
    // Only hides the dialog, so its records and the current page are still there when it is shown
    // again.
    connect(okButton, &QPushButton::clicked, this, &QWidget::hide);
}

// The first call adds the three form rows and displays its device; the second reveals the paging
// buttons; later calls only add a record. The displayed page does not change after the first call.
void hx6500fp_About::addHardwareInfo(const QString &serialNumber, const QString &revision,
                                     const QString &deviceModel, const QString &driverRevision,
                                     const QString &sfpVersion)
{
    if (records.isEmpty()) {
        hardwareForm->addRow("Device Model:", deviceModelLabel);
        hardwareForm->addRow("Revision:", revisionLabel);
        hardwareForm->addRow("Serial Number:", serialNumberLabel);
        for (QLabel *label : {deviceModelLabel, revisionLabel, serialNumberLabel})
            label->show();
        deviceModelLabel->setText(deviceModel);
        revisionLabel->setText(revision);
        serialNumberLabel->setText(serialNumber);
    } else if (records.size() == 1) {
        prevButton->show();
        nextButton->show();
    }
    // An empty argument falls back to the text the label holds at this moment, so that each record
    // has a revision to show when its page comes up.
    working.driverRevision = driverRevision.isEmpty() ? driverLabel->text() : driverRevision;
    working.sfpVersion = sfpVersion.isEmpty() ? sfpLabel->text() : sfpVersion;
    working.deviceModel = deviceModel;
    working.revision = revision;
    working.serialNumber = serialNumber;
    // The list gets a copy, so a later change to working does not reach records already stored.
    records.append(working);
}

// Adds a row with a label of its own, which paging does not update. Three captions also set the
// matching field of working; they are compared exactly, colon included, so a caption changed here
// or in the setters would leave the field unset. Any other caption is only displayed.
void hx6500fp_About::addHardwareRow(const QString &caption, const QString &text)
{
    hardwareForm->addRow(caption, new QLabel(text, this));
    if (caption == "Serial Number:")
        working.serialNumber = text;
    else if (caption == "Revision:")
        working.revision = text;
    else if (caption == "Device Model:")
        working.deviceModel = text;
}

// Each call adds another row; it does not replace the text of an earlier one.
void hx6500fp_About::setDeviceModel(const QString &text)
{
    addHardwareRow("Device Model:", text);
}

void hx6500fp_About::setRevision(const QString &text)
{
    addHardwareRow("Revision:", text);
}

void hx6500fp_About::setSerialNumber(const QString &text)
{
    addHardwareRow("Serial Number:", text);
}

// Gives the model set last, by a setter or addHardwareInfo(), not that of the page displayed.
QString hx6500fp_About::deviceModel() const
{
    return working.deviceModel;
}

QString hx6500fp_About::revision() const
{
    return working.revision;
}

// Does nothing on the last record or with none. With two records, page 0 becomes 1, Next is
// disabled and Previous enabled.
void hx6500fp_About::next()
{
    if (page + 1 >= records.size())
        return;
    ++page;
    if (page == records.size() - 1)
        nextButton->setEnabled(false);
    prevButton->setEnabled(true);
    showRecord(page);
}

// Mirror of next(): Previous is disabled on reaching page 0, and Next is enabled because a later
// record now exists.
void hx6500fp_About::prev()
{
    if (page <= 0)
        return;
    --page;
    if (page == 0)
        prevButton->setEnabled(false);
    nextButton->setEnabled(true);
    showRecord(page);
}

// The index must be that of a stored record; next() and prev() check the range before they call.
// An empty software revision leaves the label as it is, while the hardware fields are always
// replaced.
void hx6500fp_About::showRecord(int index)
{
    const HardwareRecord &r = records.at(index);
    if (!r.driverRevision.isEmpty())
        driverLabel->setText(r.driverRevision);
    if (!r.sfpVersion.isEmpty())
        sfpLabel->setText(r.sfpVersion);
    deviceModelLabel->setText(r.deviceModel);
    revisionLabel->setText(r.revision);
    serialNumberLabel->setText(r.serialNumber);
}

// Like the other licence handlers, runs a modal dialog from the stack: exec() returns when it is
// closed, and the dialog is destroyed here.
void hx6500fp_About::showKissFFTLicense()
{
    kissFFTLicense dialog(this);
    dialog.exec();
}

// Puts the HDF5 entry in row 4, where the web link was, and the link in row 5. Meant to be called
// once, as a second call would fill the same cells again.
void hx6500fp_About::addHdf5Library(const QString &version)
{
    // The licence box is not kept as a member, so it is reached through the link, which is its
    // child.
    QWidget *box = learnMoreLink->parentWidget();
    licenseGrid->addWidget(new QLabel(tr("HDF5 library version %1:").arg(version), box), 4, 1);
    auto *bsdLink = new clickableLabel("BSD", box);
    licenseGrid->addWidget(bsdLink, 4, 2);
    connect(bsdLink, &clickableLabel::clicked, this, &hx6500fp_About::showHdf5License);
    // Adding a widget that is already in the grid takes it out of its old cell first.
    licenseGrid->addWidget(learnMoreLink, 5, 1);
}

void hx6500fp_About::showHdf5License()
{
    hdf5License dialog(this);
    dialog.exec();
}

void hx6500fp_About::showQtLicense()
{
    qtLicense dialog(this);
    dialog.exec();
}

void hx6500fp_About::showQwtLicense()
{
    qwtLicense dialog(this);
    dialog.exec();
}

// Trailing slashes are removed, since the path appended starts with one and the site may be set by
// the build with or without them.
QUrl hx6500fp_About::licensesWebPageUrl()
{
    QString site = QStringLiteral(SFP_WEB_SITE);
    while (site.endsWith('/'))
        site.chop(1);
    return QUrl(site + "/about/third-party-license-usage/");
}

void hx6500fp_About::openLicensesWebPage()
{
    const QUrl url = licensesWebPageUrl();
    if (QDesktopServices::openUrl(url))
        return;
    // No browser: the address is shown so that it can be copied.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Korvid %1 SFP Info message").arg(hx6500fp_modelText()),
                    QStringLiteral("No web browser could be opened. The page is at:\n%1").arg(url.toString()),
                    QMessageBox::Ok, this);
    // Plain text shows the address literally, and the flags below let it be selected by mouse or
    // keyboard.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}
