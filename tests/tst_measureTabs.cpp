// The Analysis window's Histogram, Time Domain, Channel to Channel and Two-Tone tabs on a
// simulated record with a pulse train, two channels of one tone with a known phase, crosstalk and
// two tones with intermodulation products; every table read back through its Copy button.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cmath>
#include <memory>

#include "SimSystem.h"
#include "TestPanel.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_analysisWindow.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_channelsTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"
#include "hx6620fp_histogramTab.h"
#include "hx6620fp_measureTabs.h"
#include "hx6620fp_timeTab.h"
#include "hx6620fp_twoToneTab.h"

namespace {

// Takes one simulated acquisition through the panel's own buttons and checks what the measurement
// tabs display, not their internal results. The card described by kCard is read once; each tab's
// copy button then puts its table on the clipboard, where copied() parses it and number() picks
// out a cell. Expected values come from kCard's settings or from the samples SimSystem::lastRead
// returns. A changed control needs a fixed order: clear the spy, change the control, wait for an
// update with busy() false, then copy again. A second test covers the help texts and the emptied
// state.
const int kScans = 65534;
const double kRate = 1.0e6;
const double kFullScale = 10.24;

// Ch 1: 1 V at 1 kHz, leaking into ch 3 at -100 dB. Ch 2: 0.5 V at 1 kHz, 30 degrees ahead.
// Ch 3: a 1 V pulse train at 5 kHz, duty 25 %, 10 us edges. Ch 4: two 1 V tones at 20 and
// 23 kHz with 2fa - fb and 2fb - fa at -80 dBc and fb - fa at -90 dBc.
const char *const kCard =
    "\"noise\": 0, \"noiseRms\": 2e-6, \"seed\": 9,"
    "\"crosstalk\": [{\"from\": 1, \"to\": 3, \"dB\": -100}],"
    "\"channels\": ["
    "{\"waveform\": \"sine\", \"amplitude\": 1.0, \"frequency\": 1000},"
    "{\"waveform\": \"sine\", \"amplitude\": 0.5, \"frequency\": 1000, \"phase\": 30},"
    "{\"waveform\": \"pulse\", \"amplitude\": 1.0, \"frequency\": 5000, \"duty\": 0.25, \"riseTime\": 1e-5,"
    " \"fallTime\": 1e-5},"
    "{\"waveform\": \"dc\", \"tones\": [{\"amplitude\": 1.0, \"frequency\": 20000},"
    " {\"amplitude\": 1.0, \"frequency\": 23000, \"phase\": 40},"
    " {\"amplitude\": 1e-4, \"frequency\": 17000}, {\"amplitude\": 1e-4, \"frequency\": 26000},"
    " {\"amplitude\": 3.16227766e-5, \"frequency\": 3000}]}]";

// A copied table: the cells of each line by its first cell.
QMap<QString, QStringList> parse(const QString &text)
{
    QMap<QString, QStringList> rows;
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts)) {
        // Empty cells inside a line are kept, so after the row name is taken off, cell 0 belongs
        // to Ch 1 and cell 3 to Ch 4.
        QStringList cells = line.split('\t');
        const QString key = cells.takeFirst();
        // The first line with a given name wins; a later one with the same name is dropped.
        if (!rows.contains(key))
            rows.insert(key, cells);
    }
    return rows;
}

QMap<QString, QStringList> copied(QPushButton *copy)
{
    // Emptied first, so that a button that copies nothing gives an empty table instead of the
    // previous tab's.
    QApplication::clipboard()->clear();
    copy->click();
    return parse(QApplication::clipboard()->text());
}

double number(const QMap<QString, QStringList> &t, const QString &row, int col)
{
    // A missing row or column, "n/a" or a bound such as "<-120" gives NaN. A comparison with NaN
    // is false, so the checks below fail rather than pass on absent figures.
    const QStringList cells = t.value(row);
    bool ok = false;
    const double v = cells.value(col).toDouble(&ok);
    return ok ? v : std::nan("");
}

} // namespace

class tst_measureTabs : public QObject
{
    Q_OBJECT

    QTemporaryDir profile;
    // Shared by both tests, each of which builds its own panel on it.
    hx6620_fc fc;

private slots:
    void initTestCase()
    {
        QVERIFY(profile.isValid());
        // Set before either test builds a panel, so that any later lookup of this variable in the
        // process finds the temporary directory.
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        hx6500fp_setModelText(fc.modelText());
    }
    // Lets pool tasks finish before the test object and its members are destroyed.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    void tablesThroughCopy()
    {
        auto app = TestPanel::realOn(fc, SimSystem::oneCard(kCard));
        QVERIFY(app);
        // All four are enabled so that table columns 0 to 3 stand for Ch 1 to Ch 4 throughout.
        for (int i = 0; i < 4; ++i)
            app->fePanel->chanTabs[i]->enabled->setChecked(true);
        hx6620fp_analysisWindow *w = app->analysisWindow;
        hx6620fp_measureTabs *m = w->measureTabs;
        QStringList names;
        for (int i = 0; i < w->tabs->count(); ++i)
            names << w->tabs->tabText(i);
        QCOMPARE(names, QStringList({"Spectrum", "Histogram", "Time Domain", "Channel to Channel", "Two-Tone"}));
        app->analysisButton->click();
        // Connected before the start, so that no update of this acquisition is missed.
        QSignalSpy updated(m, &hx6620fp_measureTabs::updated);
        app->daqPanel->Scans->setValue(kScans);
        app->startButton->click();
        // An update alone is not enough: the tables are read only once no further work is pending.
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty() && !m->busy(), 30000);
        QVERIFY(m->figures());

        // Histogram: the noise of each channel against its samples, worked out here.
        const auto hist = copied(m->histogramTab->copyButton);
        QCOMPARE(hist.value("Figure"), QStringList({"Ch 1", "Ch 2", "Ch 3", "Ch 4"}));
        for (int c = 0; c < 4; ++c) {
            // lastRead counts channels from 1, the table's columns from 0.
            const QVector<double> x = SimSystem::lastRead(c + 1);
            QCOMPARE(x.size(), kScans);
            double mean = 0.0, var = 0.0;
            for (double v : x)
                mean += v;
            mean /= x.size();
            for (double v : x)
                var += (v - mean) * (v - mean);
            const double rms = std::sqrt(var / x.size());
            QVERIFY(std::fabs(number(hist, "RMS Noise (V)", c) / rms - 1.0) < 1e-9);
            // Only the mean is removed, so the signal itself counts as noise: for Ch 1's 1 V sine,
            // log2(20.48 / 0.707) is about 4.86 bits.
            QVERIFY(std::fabs(number(hist, "Effective Resolution (bits)", c) - std::log2(2 * kFullScale / rms)) < 1e-6);
            QVERIFY(number(hist, "Bins", c) >= 1 && number(hist, "Bins", c) <= 4096);
        }

        // Time domain: the pulse's edges, width and rate; a sine has no amplitude from modes.
        const auto time = copied(m->timeTab->copyButton);
        // 1 us. The edge times may be off by 1 % of it, 10 ns, so level crossings have to be
        // placed between samples.
        const double sample = 1.0 / kRate;
        QVERIFY2(std::fabs(number(time, "Rise Time (s)", 2) - 1e-5) < 0.01 * sample,
                 qPrintable(time.value("Rise Time (s)").join(' ')));
        QVERIFY(std::fabs(number(time, "Fall Time (s)", 2) - 1e-5) < 0.01 * sample);
        QVERIFY(std::fabs(number(time, "Duty Cycle (%)", 2) - 25.0) < 0.01);
        QVERIFY(std::fabs(number(time, "Frequency (Hz)", 2) - 5000.0) < 0.01);
        QVERIFY(std::fabs(number(time, "Amplitude (V)", 2) - 1.0) < 1e-4);
        QVERIFY(std::fabs(number(time, "Frequency (Hz)", 0) - 1000.0) < 0.01);
        QCOMPARE(time.value("Amplitude (V)").value(0), QString("n/a"));

        // Channel to channel against Ch 1, then against Ch 2.
        const auto pair = copied(m->channelsTab->copyButton);
        QVERIFY2(std::fabs(number(pair, QString::fromUtf8("Phase (\u00b0)"), 1) - 30.0) < 0.01,
                 qPrintable(pair.value(QString::fromUtf8("Phase (\u00b0)")).join(' ')));
        // A channel that leads has a negative delay: 30 degrees at 1 kHz is -83.3 us, hence the
        // plus sign.
        QVERIFY(std::fabs(number(pair, "Delay (s)", 1) + 30.0 / 360.0 / 1000.0) < 1e-9);
        QVERIFY(std::fabs(number(pair, "Gain Ratio (dB)", 1) - 20 * std::log10(0.5)) < 0.01);
        // Ch 3's pulses repeat at 5 kHz; the 1 kHz leak in it is not compared as a tone of its
        // own.
        QCOMPARE(pair.value(QString::fromUtf8("Phase (\u00b0)")).value(2), QString("n/a"));
        // The row names the source and the column the receiver.
        QVERIFY2(std::fabs(number(pair, "From Ch 1 (dBc)", 2) + 100.0) < 0.2,
                 qPrintable(pair.value("From Ch 1 (dBc)").join(' ')));
        // kCard has no leak from Ch 3 to Ch 1, so the cell holds an upper bound, tested as text
        // because number() would return NaN.
        QVERIFY(pair.value("From Ch 3 (dBc)").value(0).startsWith("<"));
        // Without this the updates already recorded would end the wait before the new reference is
        // worked out.
        updated.clear();
        m->channelsTab->referenceBox->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty() && !m->busy(), 20000);
        const auto again = copied(m->channelsTab->copyButton);
        // Seen from Ch 2, Ch 1 lags, so the sign turns.
        QVERIFY(std::fabs(number(again, QString::fromUtf8("Phase (\u00b0)"), 0) + 30.0) < 0.01);

        // Two tones on Ch 4.
        const auto two = copied(m->twoToneTab->copyButton);
        QVERIFY(std::fabs(number(two, "fa (Hz)", 3) - 20000.0) < 0.1);
        // 2 * 20 - 23 = 17 kHz, where kCard puts 1e-4 V against tones of 1 V: -80 dBc.
        QVERIFY(std::fabs(number(two, "2fa - fb (dBc)", 3) + 80.0) < 0.2);
        QVERIFY(std::fabs(number(two, "2fb - fa (dBc)", 3) + 80.0) < 0.2);
        QVERIFY(std::fabs(number(two, "fb - fa (dBc)", 3) + 90.0) < 0.2);
        // The largest product of each order: both third-order ones are at -80 dBc, while fb - fa
        // at -90 dBc is the only second-order one in kCard.
        QVERIFY(std::fabs(number(two, "IMD3 (dBc)", 3) + 80.0) < 0.2);
        QVERIFY(std::fabs(number(two, "IMD2 (dBc)", 3) + 90.0) < 0.2);
        // A 1 V tone is -20.2 dBFS, which puts the product at about -100.2 dBFS.
        const double level = 20 * std::log10(1.0 / kFullScale);
        QVERIFY(std::fabs(number(two, "2fa - fb (dBFS)", 3) - (level - 80.0)) < 0.2);

        // A bin width set by hand is used for every channel; one giving more than 4096 bins is
        // widened, and the tab says so.
        updated.clear();
        m->histogramTab->widthBox->setValue(1e6);  // 1 V
        m->histogramTab->autoBox->setChecked(false);
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty() && !m->busy(), 20000);
        auto fixed = copied(m->histogramTab->copyButton);
        QCOMPARE(number(fixed, "Bin Width (V)", 0), 1.0);
        const QVector<double> x = SimSystem::lastRead(1);
        const auto range = std::minmax_element(x.begin(), x.end());
        // Taken from the samples because noise can tip the count: a spread of 2.00001 V needs 3
        // bins of 1 V, not 2.
        QCOMPARE(number(fixed, "Bins", 0), std::ceil(*range.second - *range.first));
        QVERIFY(m->histogramTab->statusLabel->text().isEmpty());
        updated.clear();
        // 0.5 uV over about 2 V would take some 4 million bins, so the limit sets the width, to
        // roughly 0.49 mV.
        m->histogramTab->widthBox->setValue(0.5);
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty() && !m->busy(), 20000);
        fixed = copied(m->histogramTab->copyButton);
        QCOMPARE(number(fixed, "Bins", 0), 4096.0);
        QVERIFY(m->histogramTab->statusLabel->text().contains("Ch 1: the bin width was widened"));
    }

    // Every control of the tabs explains itself.
    void helpTexts()
    {
        auto app = TestPanel::demo(fc);
        QVERIFY(app);
        hx6620fp_measureTabs *m = app->analysisWindow->measureTabs;
        for (QWidget *tab : std::initializer_list<QWidget *>{m->histogramTab, m->timeTab, m->channelsTab, m->twoToneTab}) {
            for (QWidget *c : tab->findChildren<QWidget *>()) {
                if (!qobject_cast<QAbstractButton *>(c) && !qobject_cast<QComboBox *>(c) &&
                    !qobject_cast<QAbstractSpinBox *>(c) && !qobject_cast<QTableWidget *>(c))
                    continue;
                // Widgets Qt creates inside a spin box, table or combo box, such as a table's
                // corner button, are skipped; the control around them carries the help.
                if (c->parentWidget() && qobject_cast<QAbstractSpinBox *>(c->parentWidget()))
                    continue;
                if (qobject_cast<QTableWidget *>(c->parentWidget()) || qobject_cast<QComboBox *>(c->parentWidget()))
                    continue;
                QVERIFY2(!c->toolTip().isEmpty() && !c->whatsThis().isEmpty(), qPrintable(c->metaObject()->className()));
            }
        }
        // Clearing the record empties the tabs.
        m->clear();
        QCOMPARE(m->timeTab->table->columnCount(), 0);
        QVERIFY(!m->timeTab->copyButton->isEnabled());
    }
};

// Widgets and the clipboard need the QApplication this macro creates.
QTEST_MAIN(tst_measureTabs)
#include "tst_measureTabs.moc"
