/*
 * Runs the address entry dialog against an INI file in a temporary folder that ALLUSERSPROFILE
 * points to. init() replaces that folder before each test function and data row, so no test sees
 * the history another one stored. A typical test seeds the file with writeIni(), builds a dialog,
 * calls loadAddresses(), edits the row widgets, and then compares what getAddresses() hands back
 * with what history() reads from the file.
 */
#include <QtTest>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "hx6500fp_fcEnterAddress.h"
#include "hx6500fp_fcEnterAddressFc.h"
#include "hx6620_fc.h"

namespace {

// A descriptor for one of the sibling models that open several cards together.
class multiCardFc : public hx6620_fc
{
public:
    // The code is given in hex whose digits are the model name: 0x6614 shows up as "6614" in the
    // window title and as the INI group.
    explicit multiCardFc(uint32_t code) { modelCode = code; }
};

} // namespace

class tst_fcEnterAddress : public QObject
{
    Q_OBJECT

    QTemporaryDir *profile = nullptr;
    // Dialogs built on the stack receive its address, so it has to outlive them; its default model
    // is the single-row 6620.
    hx6620_fc fc;

    // Worked out on each call because init() changes the folder. It repeats the path the dialog
    // builds, so both have to change together.
    QString iniFile() const { return profile->path() + "/Halvex/DefaultInstrDescr.ini"; }
    void writeIni(const QVariantMap &values)
    {
        // The destructor of this local object writes the values out, so the file is complete
        // before the caller builds its dialog.
        QSettings s(iniFile(), QSettings::IniFormat);
        s.beginGroup("6620");
        for (auto it = values.begin(); it != values.end(); ++it)
            s.setValue(it.key(), it.value());
        s.endGroup();
    }
    // Rows and slots count from 1 in the keys, as in "1.5.Descriptor". A missing key reads as an
    // empty string, so the result has five entries whatever the file holds.
    QStringList history(int row = 1)
    {
        QSettings s(iniFile(), QSettings::IniFormat);
        s.beginGroup("6620");
        QStringList h;
        for (int e = 1; e <= 5; ++e)
            h << s.value(QString("%1.%2.Descriptor").arg(row).arg(e)).toString();
        return h;
    }
    static QStringList items(QComboBox *box)
    {
        QStringList l;
        for (int i = 0; i < box->count(); ++i)
            l << box->itemText(i);
        return l;
    }

private slots:
    void init()
    {
        // Null before the first test, which delete accepts. Later on, destroying the old object
        // also removes its folder and the INI file inside.
        delete profile;
        profile = new QTemporaryDir;
        QVERIFY(profile->isValid());
        qputenv("ALLUSERSPROFILE", profile->path().toLocal8Bit());
    }
    void cleanupTestCase()
    {
        delete profile;
        qunsetenv("ALLUSERSPROFILE");
    }

    void fileLocation()
    {
        hx6500fp_fcEnterAddress d(&fc);
        QCOMPARE(d.iniPath, iniFile());
        QCOMPARE(d.modelText, QString("6620"));
        // Without the variable the file goes below the user's configuration folder, never
        // into a folder literally named after a drive letter.
        const QString fallback = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QCOMPARE(hx6500fp_fcEnterAddress::iniPathFor(QString()), fallback + "/Halvex/DefaultInstrDescr.ini");
        // Whether the platform stores an empty value or drops the variable, it reads back as
        // empty. A second dialog is needed to see the effect, and init() restores the variable for
        // the next test.
        qputenv("ALLUSERSPROFILE", "");
        hx6500fp_fcEnterAddress unset(&fc);
        QCOMPARE(unset.iniPath, fallback + "/Halvex/DefaultInstrDescr.ini");
    }

    void singleRowLayout()
    {
        hx6500fp_fcEnterAddress d(&fc);
        QCOMPARE(d.windowTitle(), QString("Korvid 6620 SFP: Enter Function Card Address"));
        QVERIFY(d.rows[0]);
        for (int i = 1; i < 8; ++i)
            QVERIFY(!d.rows[i]);
        // A child widget reports itself invisible until its window is shown, so without this the
        // next check would pass for the wrong reason.
        d.show();
        QVERIFY(!d.countBox->isVisible());
        QCOMPARE(d.countBox->count(), 8);
        // "Select" takes index 0, so the index of each later entry equals its card number.
        QCOMPARE(d.rows[0]->fcNumberBox->count(), 9);
        QCOMPARE(d.rows[0]->fcNumberBox->itemText(0), QString("Select"));
        QCOMPARE(d.rows[0]->fcNumberBox->itemText(8), QString("FC 8"));
        QVERIFY(d.rows[0]->descriptorBox->isEditable());
    }

    void multiRowEnabling()
    {
        multiCardFc m(0x6614);
        hx6500fp_fcEnterAddress d(&m);
        QCOMPARE(d.windowTitle(), QString("Korvid 6614 SFP: Enter Addresses of Function Cards"));
        d.show();
        QVERIFY(d.countBox->isVisible());
        for (int i = 0; i < 8; ++i)
            QVERIFY(d.rows[i]);
        QVERIFY(d.rows[0]->isEnabled());
        QVERIFY(!d.rows[1]->isEnabled());
        // The index is one less than the count: index 2 stands for three cards and enables rows 0
        // to 2.
        d.countBox->setCurrentIndex(2);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(d.rows[i]->isEnabled(), i < 3);
        const int before = d.height();
        d.countBox->setCurrentIndex(7);
        for (int i = 0; i < 8; ++i)
            QVERIFY(d.rows[i]->isEnabled());
        QVERIFY(d.height() >= before);

        // Disabled rows are still stored but not handed back.
        d.countBox->setCurrentIndex(1);
        // All eight rows are filled although only two are enabled; row 7 gets VXI7 and card 8,
        // which the file check below looks for under the one-based key prefix "8.".
        for (int i = 0; i < 8; ++i) {
            d.rows[i]->descriptorBox->setEditText(QString("VXI%1::1::INSTR").arg(i));
            d.rows[i]->fcNumberBox->setCurrentIndex(i + 1);
        }
        // Old contents show that getAddresses() replaces both lists instead of appending to them.
        QStringList descriptors{"stale"};
        QList<int> numbers{99};
        d.getAddresses(descriptors, numbers);
        QCOMPARE(descriptors, (QStringList{"VXI0::1::INSTR", "VXI1::1::INSTR"}));
        QCOMPARE(numbers, (QList<int>{1, 2}));
        QSettings s(iniFile(), QSettings::IniFormat);
        QCOMPARE(s.value("6614/8.1.Descriptor").toString(), QString("VXI7::1::INSTR"));
        QCOMPARE(s.value("6614/8.FC_Number").toInt(), 8);
        QCOMPARE(s.value("6614/FC_Count").toInt(), 2);
    }

    void firstRunOffersExample()
    {
        hx6500fp_fcEnterAddress d(&fc);
        d.loadAddresses();
        QCOMPARE(items(d.rows[0]->descriptorBox), QStringList{"TCPIP::192.168.2.100::INSTR"});
        QCOMPARE(d.rows[0]->descriptorBox->currentText(), QString("TCPIP::192.168.2.100::INSTR"));
        QCOMPARE(d.rows[0]->fcNumberBox->currentIndex(), 0);
        QCOMPARE(d.countBox->currentIndex(), 0);
    }

    void historyMovesUsedToFront()
    {
        writeIni({{"1.1.Descriptor", "A"}, {"1.2.Descriptor", "B"}, {"1.3.Descriptor", "C"},
                  {"1.4.Descriptor", "D"}, {"1.5.Descriptor", "E"}, {"1.FC_Number", 3}});
        hx6500fp_fcEnterAddress d(&fc);
        d.loadAddresses();
        QComboBox *box = d.rows[0]->descriptorBox;
        QCOMPARE(items(box), (QStringList{"A", "B", "C", "D", "E"}));
        QCOMPARE(d.rows[0]->fcNumberBox->currentIndex(), 3);
        // F is new, so it goes to the front and pushes E out of the five slots.
        box->setEditText("F");
        QStringList descriptors;
        QList<int> numbers;
        d.getAddresses(descriptors, numbers);
        QCOMPARE(descriptors, QStringList{"F"});
        QCOMPARE(numbers, QList<int>{3});
        QCOMPARE(history(), (QStringList{"F", "A", "B", "C", "D"}));

        d.loadAddresses();
        QCOMPARE(items(box), (QStringList{"F", "A", "B", "C", "D"}));
        // C is already in the list, so it moves instead of being added twice: F A B C D becomes C
        // F A B D, and nothing is lost.
        box->setCurrentIndex(items(box).indexOf("C"));
        d.getAddresses(descriptors, numbers);
        QCOMPARE(descriptors, QStringList{"C"});
        QCOMPARE(history(), (QStringList{"C", "F", "A", "B", "D"}));
    }

    void emptyCurrentTextIsStoredFirst()
    {
        writeIni({{"1.1.Descriptor", "A"}, {"1.2.Descriptor", "A"}});
        hx6500fp_fcEnterAddress d(&fc);
        d.loadAddresses();
        // Empty text takes the first slot like any other entry, and the doubled A shrinks to one.
        // The remaining slots read as empty.
        d.rows[0]->descriptorBox->setEditText("");
        QStringList descriptors;
        QList<int> numbers;
        d.getAddresses(descriptors, numbers);
        QCOMPARE(descriptors, QStringList{""});
        QCOMPARE(history(), (QStringList{"", "A", "", "", ""}));
    }

    void outOfRangeValues_data()
    {
        // QVariant columns let a row put either a number or text into the file.
        QTest::addColumn<QVariant>("fcCount");
        QTest::addColumn<QVariant>("fcNumber");
        QTest::addColumn<int>("countIndex");
        QTest::addColumn<int>("numberIndex");
        // A stored count of 1 to 8 maps to index count - 1, so 8 gives 7, while 0, 9 and text give
        // 0. A card number is used as the index itself, and 9, -1 and text fall back to 0,
        // "Select".
        QTest::newRow("count 0") << QVariant(0) << QVariant(2) << 0 << 2;
        QTest::newRow("count 9") << QVariant(9) << QVariant(8) << 0 << 8;
        QTest::newRow("count 8") << QVariant(8) << QVariant(1) << 7 << 1;
        QTest::newRow("count text") << QVariant("many") << QVariant("x") << 0 << 0;
        QTest::newRow("number 9") << QVariant(2) << QVariant(9) << 1 << 0;
        QTest::newRow("number negative") << QVariant(1) << QVariant(-1) << 0 << 0;
    }
    void outOfRangeValues()
    {
        QFETCH(QVariant, fcCount);
        QFETCH(QVariant, fcNumber);
        QFETCH(int, countIndex);
        QFETCH(int, numberIndex);
        writeIni({{"FC_Count", fcCount}, {"1.FC_Number", fcNumber}, {"1.1.Descriptor", "VXI0::1::INSTR"}});
        hx6500fp_fcEnterAddress d(&fc);
        d.loadAddresses();
        QCOMPARE(d.countBox->currentIndex(), countIndex);
        QCOMPARE(d.rows[0]->fcNumberBox->currentIndex(), numberIndex);
        // Row 1 is in use whatever count the file names.
        QVERIFY(d.rows[0]->isEnabled());
        QStringList descriptors;
        QList<int> numbers;
        // Even with a stored count of 8 one descriptor comes back, because this model has only the
        // first row.
        d.getAddresses(descriptors, numbers);
        QCOMPARE(descriptors, QStringList{"VXI0::1::INSTR"});
    }

    void unusableFile()
    {
        // A folder where the file should be: it can be neither read nor written.
        QVERIFY(QDir().mkpath(iniFile()));
        hx6500fp_fcEnterAddress d(&fc);
        d.loadAddresses();
        QCOMPARE(items(d.rows[0]->descriptorBox), QStringList{"TCPIP::192.168.2.100::INSTR"});
        d.rows[0]->descriptorBox->setEditText("VXI0::4::INSTR");
        d.rows[0]->fcNumberBox->setCurrentIndex(2);
        QStringList descriptors;
        QList<int> numbers;
        // The entered values must reach the caller even though they cannot be stored.
        d.getAddresses(descriptors, numbers);
        QCOMPARE(descriptors, QStringList{"VXI0::4::INSTR"});
        QCOMPARE(numbers, QList<int>{2});
        QVERIFY(QFileInfo(iniFile()).isDir());
    }

    void enterAddsItemWithoutClosing()
    {
        hx6500fp_fcEnterAddress d(&fc);
        d.loadAddresses();
        d.show();
        // Key events need an exposed window and a focused box, so the order of show, wait and
        // focus matters.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QComboBox *box = d.rows[0]->descriptorBox;
        box->setFocus();
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), "VXI0::9::INSTR");
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        // result() is 0 for a rejected dialog too, so visibility is what proves that Return did
        // not close it.
        QVERIFY(d.isVisible());
        QCOMPARE(d.result(), 0);
        QVERIFY(items(box).contains("VXI0::9::INSTR"));
    }
};

QTEST_MAIN(tst_fcEnterAddress)
#include "tst_fcEnterAddress.moc"
