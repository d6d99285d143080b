/*
 * Builds the address dialog and keeps its entries in an INI file, with one settings group per
 * model. The constructor creates the rows, loadAddresses fills them from the file, and
 * getAddresses writes them back and returns the rows in use. Rows up to the number chosen in
 * countBox are in use, the others are disabled. A caller loads before showing the dialog and
 * collects after it is accepted, since loading clears what the boxes hold.
 */
#include "hx6500fp_fcEnterAddress.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "hx6500fp_fcEnterAddressFc.h"
#include "hx6500fp_fcSelect.h"
#include "hx6500fp_genFC.h"

namespace {

const int maxRows = 8;
const int historyLength = 5;
const char *const exampleDescriptor = "TCPIP::192.168.2.100::INSTR";

// Row and entry both count from 1: row 1, entry 2 gives "1.2.Descriptor".
QString descriptorKey(int row, int entry)
{
    return QStringLiteral("%1.%2.Descriptor").arg(row).arg(entry);
}

QString numberKey(int row)
{
    return QStringLiteral("%1.FC_Number").arg(row);
}

// A value read from the file as an integer in [low, high], else the fallback.
int boundedInt(const QVariant &v, int low, int high, int fallback)
{
    // toInt returns 0 for text that is no number; without ok that 0 would pass as valid wherever
    // low is 0.
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok && n >= low && n <= high ? n : fallback;
}

} // namespace

QString hx6500fp_fcEnterAddress::iniPathFor(const QString &allUsersProfile)
{
#ifdef Q_OS_WIN
    const QString root = allUsersProfile.isEmpty() ? QStringLiteral("c:\\vxipnp") : allUsersProfile;
    return root + QStringLiteral("\\Halvex\\DefaultInstrDescr.ini");
#else
    // No "c:\vxipnp" here: without the variable the file goes to the user's configuration folder.
    const QString root = allUsersProfile.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                             : allUsersProfile;
    return root + QStringLiteral("/Halvex/DefaultInstrDescr.ini");
#endif
}

hx6500fp_fcEnterAddress::hx6500fp_fcEnterAddress(hx6500fp_genFC *fc) : QDialog(nullptr)
{
    modelText = fc ? fc->modelText() : QString();
    iniPath = iniPathFor(qEnvironmentVariable("ALLUSERSPROFILE"));
    // These two models get all eight rows and the count box. Other models get row 1 alone, and the
    // remaining pointers in rows stay null.
    const bool multiRow = modelText == QLatin1String("6606") || modelText == QLatin1String("6614");

    setWindowTitle(QStringLiteral("Korvid ") + modelText +
                   (multiRow ? QStringLiteral(" SFP: Enter Addresses of Function Cards")
                             : QStringLiteral(" SFP: Enter Function Card Address")));
    setWindowIcon(hx6500fp_fcSelect::dialogIcon());

    // Owned by the dialog in both variants; placed in the bottom row only for several rows.
    countBox = new QComboBox(this);
    for (int i = 1; i <= maxRows; ++i)
        countBox->addItem(QString::number(i));

    auto *bottom = new QHBoxLayout;
    if (multiRow) {
        bottom->addWidget(new QLabel(QStringLiteral("Count: ")));
        bottom->addWidget(countBox);
    } else {
        countBox->hide();
    }
    bottom->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    // QDialog otherwise lets Return press one of its push buttons, so Return typed in a descriptor
    // box could close the dialog.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    auto *layout = new QVBoxLayout;
    for (int i = 0; i < maxRows; ++i) {
        if (i == 0 || multiRow) {
            // Created without a parent; setLayout below hands the rows to the dialog, which then
            // deletes them.
            rows[i] = new hx6500fp_fcEnterAddressFc(fc);
            layout->addWidget(rows[i]);
            layout->addSpacing(10);
        }
    }
    layout->addLayout(bottom);
    setLayout(layout);

    connect(countBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &hx6500fp_fcEnterAddress::countChanged);
    // Filling countBox moved it to index 0 before the signal was connected, so the first enabling
    // is done by hand.
    enableRows();
    adjustSize();
}

void hx6500fp_fcEnterAddress::enableRows()
{
    // Index 0 stands for one row, so index 2 enables rows[0] to rows[2].
    const int inUse = countBox->currentIndex() + 1;
    for (int i = 0; i < maxRows; ++i)
        if (rows[i])
            rows[i]->setEnabled(i + 1 <= inUse);
}

void hx6500fp_fcEnterAddress::countChanged()
{
    enableRows();
    adjustSize();
}

void hx6500fp_fcEnterAddress::loadAddresses()
{
    QSettings settings(iniPath, QSettings::IniFormat);
    settings.beginGroup(modelText);
    // Stops at the first null pointer, so a one-row dialog reads row 1 only.
    for (int r = 1; r <= maxRows && rows[r - 1]; ++r) {
        hx6500fp_fcEnterAddressFc *row = rows[r - 1];
        row->descriptorBox->clear();
        for (int e = 1; e <= historyLength; ++e) {
            QString text = settings.value(descriptorKey(r, e), QString()).toString();
            if (r == 1 && e == 1 && text.isEmpty())
                text = QLatin1String(exampleDescriptor);
            // The first item added to the emptied box becomes its current text.
            if (!text.isEmpty())
                row->descriptorBox->addItem(text);
        }
        // The file is outside input: a number the box does not offer reads as "Select".
        row->fcNumberBox->setCurrentIndex(
            boundedInt(settings.value(numberKey(r), 0), 0, row->fcNumberBox->count() - 1, 0));
    }
    // A stored 3 selects index 2; 0, 9 or plain text falls back to 1, thus index 0. A change of
    // index runs countChanged, which enables the matching rows.
    const int countIndex = boundedInt(settings.value(QStringLiteral("FC_Count"), 1), 1, countBox->count(), 1) - 1;
    countBox->setCurrentIndex(countIndex);
    settings.endGroup();
}

void hx6500fp_fcEnterAddress::getAddresses(QStringList &descriptors, QList<int> &numbers)
{
    descriptors.clear();
    numbers.clear();
    QSettings settings(iniPath, QSettings::IniFormat);
    settings.beginGroup(modelText);
    for (int r = 1; r <= maxRows && rows[r - 1]; ++r) {
        hx6500fp_fcEnterAddressFc *row = rows[r - 1];
        QStringList history;
        // The current text goes first and removeDuplicates keeps the first of equal entries:
        // choosing B from a list A, B, C stores B, A, C.
        history << row->descriptorBox->currentText();
        for (int i = 0; i < row->descriptorBox->count(); ++i)
            history << row->descriptorBox->itemText(i);
        history.removeDuplicates();
        // Entries past the end of the history are written empty, so nothing from a longer, older
        // list stays in the file.
        for (int e = 1; e <= historyLength; ++e)
            settings.setValue(descriptorKey(r, e), e <= history.size() ? history.at(e - 1) : QString());
        settings.setValue(numberKey(r), row->fcNumberBox->currentIndex());
        // Rows beyond the count are saved too, but only those in use are returned.
        if (r <= countBox->currentIndex() + 1) {
            descriptors << row->descriptorBox->currentText();
            numbers << row->fcNumberBox->currentIndex();
        }
    }
    settings.setValue(QStringLiteral("FC_Count"), countBox->currentIndex() + 1);
    settings.endGroup();
}
