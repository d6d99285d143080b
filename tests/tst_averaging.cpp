// Spectrum averaging over the records of a repeated run: the arithmetic of the average, and the
// Analysis window on a simulated tone with fresh noise in every record.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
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
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"
#include "spectrumAverage.h"

namespace {

const int kScans = 4096;
const double kRate = 1.0e6;
const double kAmplitude = 1.0;
const double kNoiseRms = 1.0e-3;

// A sine of 1 V at 10 kHz on channel 1 with Gaussian noise, new in every record.
const char *const kCard = "\"baseFreq\": 1000000, \"noise\": 0, \"noiseRms\": 0.001, \"freshNoise\": true, "
                          "\"channels\": [{\"waveform\": \"sine\", \"amplitude\": 1.0, \"frequency\": 10000}]";

powerSpectrum spectrumOf(std::vector<double> power, size_t length = 6, double enbw = 1.5)
{
    powerSpectrum s;
    s.length = length;
    s.sampleRate = 1000.0;
    s.fullScale = 2.0;
    s.noiseBandwidth = enbw;
    s.power = std::move(power);
    s.dbfs.assign(s.power.size(), 0.0);
    return s;
}

// Relative spread (standard deviation / mean) of the power in the bins away from DC and the tone.
double noiseSpread(const powerSpectrum &s, double toneBin)
{
    double sum = 0.0, sum2 = 0.0;
    int n = 0;
    for (size_t k = 40; k < s.power.size(); ++k) {
        if (std::fabs(double(k) - toneBin) < 40.0)
            continue;
        sum += s.power[k];
        sum2 += s.power[k] * s.power[k];
        ++n;
    }
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, sum2 / n - mean * mean)) / mean;
}

} // namespace

class tst_averaging : public QObject
{
    Q_OBJECT

    QTemporaryDir profile;
    hx6620_fc fc;

    std::unique_ptr<hx6620fp_App> makeReal()
    {
        auto app = TestPanel::realOn(fc, SimSystem::oneCard(kCard, 0.001));
        if (!app)
            return nullptr;
        TestPanel::enableChannels(*app, 0x1);
        app->daqPanel->Scans->setValue(kScans);
        return app;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(profile.isValid());
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        hx6500fp_setModelText(fc.modelText());
    }

    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    // Per bin the mean power of the last `length` spectra; dBFS from that power; a spectrum of
    // another shape starts again.
    void averageArithmetic()
    {
        spectrumAverage avg;
        avg.setLength(2);
        avg.add(spectrumOf({1.0, 4.0, 0.0, 2.0}));
        avg.add(spectrumOf({3.0, 0.0, 0.0, 6.0}));
        powerSpectrum a = avg.average();
        QCOMPARE(avg.count(), 2);
        QCOMPARE(a.power, (std::vector<double>{2.0, 2.0, 0.0, 4.0}));
        // c = 1 at DC and at N/2 = 3 (N = 6), 2 elsewhere; ENBW 1.5, FS 2: 10 log10(c P 1.5 / 4).
        QCOMPARE(a.dbfs[0], 10.0 * std::log10(1.0 * 2.0 * 1.5 / 4.0));
        QCOMPARE(a.dbfs[1], 10.0 * std::log10(2.0 * 2.0 * 1.5 / 4.0));
        QCOMPARE(a.dbfs[2], powerSpectrum::floorDbfs);
        QCOMPARE(a.dbfs[3], 10.0 * std::log10(1.0 * 4.0 * 1.5 / 4.0));

        // The oldest goes when a third comes; the newest can be replaced.
        avg.add(spectrumOf({5.0, 2.0, 0.0, 0.0}));
        QCOMPARE(avg.average().power, (std::vector<double>{4.0, 1.0, 0.0, 3.0}));
        avg.replaceNewest(spectrumOf({7.0, 0.0, 0.0, 2.0}));
        QCOMPARE(avg.average().power, (std::vector<double>{5.0, 0.0, 0.0, 4.0}));
        avg.setLength(1);
        QCOMPARE(avg.average().power, (std::vector<double>{7.0, 0.0, 0.0, 2.0}));

        // Another length of record, or another window, starts again.
        avg.setLength(8);
        avg.add(spectrumOf({1.0, 1.0, 1.0}, 5));
        QCOMPARE(avg.count(), 1);
        powerSpectrum other = spectrumOf({1.0, 1.0, 1.0}, 5);
        other.window = spectralWindow::Kind(spectralWindow::defaultKind == 0 ? 1 : 0);
        avg.add(other);
        QCOMPARE(avg.count(), 1);
        QCOMPARE(avg.average().window, other.window);
        avg.clear();
        QVERIFY(avg.average().power.empty());
        avg.setLength(1000);
        QCOMPARE(avg.length(), spectrumAverage::maxLength);
    }

    // Sixteen records of a tone in white noise: the SNR stays (it is the same signal), the
    // per-bin noise spread falls by about sqrt(16); a change of window and a new run start over.
    void averagingOverARun()
    {
        auto app = makeReal();
        QVERIFY(app);
        hx6620fp_analysisWindow *w = app->analysisWindow;
        QCOMPARE(w->averageBox->value(), 1);
        QCOMPARE(w->averageLabel->text(), QString("0 / 1"));
        QCOMPARE(w->averageBox->text(), QString("Average: 1 record"));
        w->averageBox->setValue(16);
        QCOMPARE(w->averageBox->text(), QString("Average: 16 records"));
        w->showBesidePanel();
        QVERIFY(QTest::qWaitForWindowExposed(w));

        powerSpectrum first;
        double firstSnr = 0.0, firstMean = 0.0;
        connect(w, &hx6620fp_analysisWindow::updated, this, [&] {
            if (w->averaged() == 1 && first.power.empty() && w->result(0)) {
                first = w->result(0)->spectrum;
                firstSnr = w->result(0)->tone.snr;
                firstMean = w->result(0)->statistics.mean;
            }
        });
        // Once shown, the figures stay on screen from record to record of the run.
        bool blanked = false;
        connect(app.get(), &hx6620fp_App::runRecordShown, this, [&] {
            blanked = blanked || (!first.power.empty() && (w->table->columnCount() == 0 || !w->result(0)));
        });
        app->repeatBox->setChecked(true);
        app->startButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->averaged() == 16 && !w->busy(), 20000);
        QVERIFY(!blanked);
        app->startButton->click();
        QCOMPARE(app->running, 0);
        QTRY_VERIFY(!w->busy() && w->result(0));
        QCOMPARE(w->averageLabel->text(), QString("16 / 16"));
        QVERIFY(!first.power.empty());

        const recordAnalysis &r = *w->result(0);
        QVERIFY(r.tone.hasTone);
        const double expectedSnr = 10.0 * std::log10(kAmplitude * kAmplitude / 2.0 / (kNoiseRms * kNoiseRms));
        QVERIFY2(std::fabs(r.tone.snr - expectedSnr) < 0.1, qPrintable(QString::number(r.tone.snr)));
        QVERIFY2(std::fabs(firstSnr - expectedSnr) < 0.3, qPrintable(QString::number(firstSnr)));
        QVERIFY(std::fabs(r.tone.frequency - 10000.0) < 1.0);
        const double toneBin = 10000.0 * kScans / kRate;
        const double spread1 = noiseSpread(first, toneBin), spread16 = noiseSpread(r.spectrum, toneBin);
        // The mean of N exponentially distributed powers: spread 1 / sqrt(N).
        QVERIFY2(spread1 > 0.85 && spread1 < 1.15, qPrintable(QString::number(spread1)));
        const double ratio = spread1 / spread16;
        QVERIFY2(ratio > 3.2 && ratio < 4.8, qPrintable(QString::number(ratio)));
        // The statistics are the last record's, not an average: its mean differs from the first's.
        QVERIFY(r.statistics.count == size_t(kScans));
        QVERIFY(r.statistics.mean != firstMean);

        // Another window, span or count: the average starts again from the record shown.
        w->windowBox->setCurrentIndex(w->windowBox->currentIndex() == 0 ? 1 : 0);
        QTRY_VERIFY(!w->busy() && w->averaged() == 1);
        QCOMPARE(w->averageLabel->text(), QString("1 / 16"));
        // During a run: the lowest count shown after each change.
        int lowest = 99;
        connect(w, &hx6620fp_analysisWindow::updated, this, [&] { lowest = std::min(lowest, w->averaged()); });
        app->startButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->averaged() >= 3, 20000);
        lowest = 99;
        w->spanBox->setCurrentIndex(1);
        QTRY_COMPARE(lowest, 1);
        QTRY_VERIFY_WITH_TIMEOUT(w->averaged() >= 3, 20000);
        lowest = 99;
        w->averageBox->setValue(8);
        QTRY_COMPARE(lowest, 1);
        app->startButton->click();
        QCOMPARE(app->running, 0);
        QTRY_VERIFY(!w->busy());
        QCOMPARE(w->averageLabel->text(), QString("%1 / 8").arg(w->averaged()));
        w->spanBox->setCurrentIndex(0);

        // A new run starts again too.
        lowest = 99;
        app->startButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->averaged() >= 3, 20000);
        app->startButton->click();
        QCOMPARE(lowest, 1);

        // A single acquisition is measured alone.
        app->repeatBox->setChecked(false);
        app->startButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(app->running, 0, 10000);
        QTRY_VERIFY(!w->busy() && w->result(0));
        QCOMPARE(w->averaged(), 1);
    }
};

QTEST_MAIN(tst_averaging)
#include "tst_averaging.moc"
