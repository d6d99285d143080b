// The Analysis window on the panel's record: a simulated card with a known tone, harmonic and
// noise; a new record, a cleared record and the visible time span; Copy and Save.
#include <QtTest>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cmath>
#include <memory>
#include <random>

#include <qwt_plot.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include "ModalAnswerer.h"
#include "axisConfig.h"
#include "besidePlacement.h"
#include "hx6500fp_digitCtrl.h"
#include "SimSystem.h"
#include "TestPanel.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_analysisWindow.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"
#include "hx6620fp_spectrumPicker.h"
#include "spectralWindow.h"

namespace {

// Drives the real panel and its Analysis window through their widgets and compares the displayed
// figures with values computed independently from the same samples. Most tests build a fresh
// panel, open the window, start an acquisition or open a record, then wait until the window has
// signalled an update and is no longer busy, because the figures arrive later through the event
// loop. Expected values come from the constants below, from the samples the simulated card last
// delivered, or from a record file written by the test. The other tests check text formatting and
// window placement as plain functions over data rows.
const double kPi = 3.14159265358979323846;
// Must agree with the amplitude in kCard, which is written out separately as text; residualPower
// subtracts a tone built from this constant, so a mismatch would show up as noise.
const double kAmplitude = 2.0;     // V peak, 1 kHz
// As a ratio this is 1e-4, so the third harmonic has a peak of 0.2 mV beside the 2 V tone.
const double kThirdDbc = -80.0;
// Same value as noiseRms in kCard. Its power, 4e-10 V², against the tone's 2 V² gives an SNR of
// about 97 dB, while the harmonic at 2e-8 V² pulls SINAD down to about 79.9 dB.
const double kNoiseRms = 20e-6;    // V
const double kRate = 1.0e6;
// Full scale in volts at gain 1; at gain g it is 10.24 / g. The 2 V tone therefore sits at 20
// log10(2 / 10.24), about -14.2 dBFS.
const double kFullScale = 10.24;

// Channel 1: the tone; channel 2: 1 V DC with the same noise.
const char *const kCard =
    "\"noise\": 0, \"noiseRms\": 2e-5, \"seed\": 5, \"channels\": ["
    "{\"waveform\": \"sine\", \"amplitude\": 2.0, \"frequency\": 1000, \"phase\": 10, "
    " \"harmonics\": [-1000, {\"dBc\": -80, \"phase\": 30}]},"
    "{\"waveform\": \"dc\", \"dc\": 1.0}]";

using Window = hx6620fp_analysisWindow;

// Reads the number stored under Qt::UserRole, not the rounded display text, so tolerances can be
// tighter than the shown digits. A cell that does not exist gives NaN, which fails every <=
// comparison instead of passing as zero. Cells showing n/a are checked by their text.
double cell(const Window &w, int row, int col)
{
    const QTableWidgetItem *item = w.table->item(row, col);
    return item ? item->data(Qt::UserRole).toDouble() : std::nan("");
}

// Mean square of what the card delivered less the configured tone and harmonic.
double residualPower(const QVector<double> &x, double rate = kRate)
{
    double sum = 0.0;
    for (int k = 0; k < x.size(); ++k) {
        // The 10 degrees are the tone's configured phase. The harmonic below uses 3 * arg, so it
        // carries three times that phase plus its own 30 degrees.
        const double arg = 2.0 * kPi * 1000.0 * k / rate + 10.0 * kPi / 180.0;
        const double tone = kAmplitude * std::sin(arg) +
                            kAmplitude * std::pow(10.0, kThirdDbc / 20.0) * std::sin(3.0 * arg + 30.0 * kPi / 180.0);
        sum += (x[k] - tone) * (x[k] - tone);
    }
    return sum / x.size();
}

struct Moments {
    double mean = 0.0, acRms = 0.0, min = 0.0, max = 0.0;
};
// Covers the half-open range [first, last), which must hold at least one sample and lie inside x:
// x[first] is read before the loop, and the sums are divided by last - first.
Moments moments(const QVector<double> &x, int first, int last)
{
    Moments m;
    m.min = m.max = x[first];
    for (int i = first; i < last; ++i) {
        m.mean += x[i];
        m.min = std::min(m.min, x[i]);
        m.max = std::max(m.max, x[i]);
    }
    m.mean /= (last - first);
    // Needs a second pass because the deviations are taken from the finished mean.
    for (int i = first; i < last; ++i)
        m.acRms += (x[i] - m.mean) * (x[i] - m.mean);
    // Divides by the number of samples, not by one less. At 4096 scans the other convention would
    // change the result by about 1 part in 8000, far beyond the 1e-9 V the callers allow.
    m.acRms = std::sqrt(m.acRms / (last - first));
    return m;
}

// A record file of one channel: a coherent tone of amplitude volts in bin 101 of 4096 scans at
// 100 kHz with a -60 dBc 3rd harmonic and a tiny noise; gainLine, when not null, is ch1_gain's value.
const int kFileScans = 4096;
const double kFileRate = 100000.0;
const double kFileHarmonicDbc = -60.0;
// Returns false if the file cannot be opened or the write takes fewer bytes than were built. An
// empty but non-null gainLine still writes the ch1_gain line, with no value after the colon; null
// leaves the line out, and the tests treat these as separate cases.
bool writeToneFile(const QString &path, double amplitude, const char *gainLine)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = "# model: 6620\n# sampling_rate_Hz: 100000\n# ch1_source: Input\n";
    if (gainLine)
        text += QByteArray("# ch1_gain: ") + gainLine + "\n";
    text += "time_s,ch1_V\n";
    // A fixed seed makes the noise repeatable from run to run.
    std::mt19937 gen(7);
    // The noise scales with the amplitude, as the harmonic does, so SINAD stays the same for every
    // amplitude a test asks for.
    std::normal_distribution<double> noise(0.0, amplitude * 1e-6);
    const double h = amplitude * std::pow(10.0, kFileHarmonicDbc / 20.0);
    for (int i = 0; i < kFileScans; ++i) {
        const double arg = 2.0 * kPi * 101.0 * i / kFileScans;
        const double v = amplitude * std::sin(arg) + h * std::sin(3.0 * arg) + noise(gen);
        // 17 significant digits let a double survive the trip through text unchanged, so the
        // reader sees the same times and volts that were computed here.
        text += QByteArray::number(i / kFileRate, 'g', 17) + ',' + QByteArray::number(v, 'g', 17) + '\n';
    }
    return f.write(text) == text.size();
}

} // namespace

// Each test owns its panel through a unique_ptr and destroys it on return; only the profile
// directory and the card interface are shared by all tests. A slot whose name ends in _data
// supplies the rows for the slot of the same name without that ending, which then runs once per
// row.
class tst_analysisWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir profile;
    // Shared by every panel the tests build. As a member it outlives them, since each panel is
    // local to its test.
    hx6620_fc fc;

    // Builds a panel on a simulated card described by kCard, or returns null if that fails, so
    // callers check the pointer first.
    std::unique_ptr<hx6620fp_App> makeReal()
    {
        auto app = TestPanel::realOn(fc, SimSystem::oneCard(kCard));
        if (!app)
            return nullptr;
        // Turns on the two channels kCard describes and turns the other two off, so the table has
        // exactly two columns whatever the panel's initial state.
        for (int i = 0; i < 4; ++i)
            app->fePanel->chanTabs[i]->enabled->setChecked(i < 2);
        return app;
    }

    // Starts an acquisition and waits for the window's figures of its record.
    static bool acquire(hx6620fp_App &app, int scans)
    {
        // The spy must exist before the click; an update emitted in between would otherwise be
        // missed and the wait would run to its end.
        QSignalSpy updated(app.analysisWindow, &Window::updated);
        app.daqPanel->Scans->setValue(scans);
        app.startButton->click();
        // Each wait runs the event loop for up to 100 ms, so the limit is about 30 s. The loop
        // ends at the first update, and a timeout makes the function return false rather than fail
        // by itself.
        for (int i = 0; i < 300 && updated.isEmpty(); ++i)
            updated.wait(100);
        return !updated.isEmpty() && !app.analysisWindow->busy();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(profile.isValid());
        // Set before any panel exists, so that whatever is looked up through this variable during
        // the tests lands in a temporary directory, which is removed together with the test
        // object.
        qputenv("ALLUSERSPROFILE", profile.path().toLocal8Bit());
        hx6500fp_setModelText(fc.modelText());
    }
    // Lets background tasks finish before the test object and its members are destroyed.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    void pickerText_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("dbfs");
        QTest::addColumn<QString>("text");
        // From 1 kHz upwards the frequency is shown in kHz, below that in Hz, with three decimals
        // either way. Levels keep one decimal, and a negative level carries the typographic minus
        // U+2212, not a hyphen.
        QTest::newRow("kHz") << 12345.0 << -98.7 << QString::fromUtf8("f = 12.345 kHz, \u221298.7 dBFS");
        // 0.04 rounds to 0.0, which must appear without a sign.
        QTest::newRow("Hz") << 250.5 << 0.04 << QString::fromUtf8("f = 250.500 Hz, 0.0 dBFS");
        QTest::newRow("positive") << 1.0e6 / 3 << 1.24 << QString::fromUtf8("f = 333.333 kHz, 1.2 dBFS");
    }
    void pickerText()
    {
        QFETCH(double, hz);
        QFETCH(double, dbfs);
        QFETCH(QString, text);
        QCOMPARE(hx6620fp_spectrumPicker::text(hz, dbfs), text);
    }

    // One window per panel, closing hides it; the About dialog lists the FFT library.
    void oneWindow()
    {
        auto app = makeReal();
        QVERIFY(app);
        QCOMPARE(app->analysisButton->parentWidget(), static_cast<QWidget *>(app->recordGroup));
        QVERIFY(!app->analysisButton->toolTip().isEmpty() && !app->analysisButton->whatsThis().isEmpty());
        app->analysisButton->click();
        Window *w = app->analysisWindow;
        QVERIFY(w->isVisible());
        QVERIFY(!w->isModal());
        // Closing must only hide the window: the pointer w is used again below, and the second
        // click has to show the same object.
        w->close();
        QVERIFY(!w->isVisible());
        app->analysisButton->click();
        QVERIFY(w->isVisible());
        // Counting the panel's descendants shows that the second click did not create another
        // window beside the first.
        QCOMPARE(app->findChildren<Window *>().size(), 1);
        bool kiss = false;
        for (QLabel *l : app->aboutDialog->findChildren<QLabel *>())
            kiss |= l->text() == "KISS FFT library:";
        QVERIFY(kiss);
    }

    // Beside the panel without covering it where the screen has room, narrowed to the room
    // when needed; else where it covers the least of the panel.
    void placement_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("panel");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<QPoint>("panelShift");
        const QRect hd(0, 0, 1920, 1080);
        const QSize small(500, 400), wide(850, 500);
        // All rows ask for a window of 720 x 760. Here the panel's right edge is at 800, which
        // leaves 1120 columns, so the window fits at full size, level with the panel's top.
        QTest::newRow("room on the right") << hd << QRect(0, 0, 800, 600) << small << QRect(800, 0, 720, 760) << QPoint();
        QTest::newRow("room on the left only")
            << hd << QRect(1120, 100, 800, 600) << small << QRect(400, 100, 720, 760) << QPoint();
        // The panel ends at 1360, leaving 560 columns. That is less than the wanted 720 but above
        // the minimum of 500, so the window takes all 560.
        QTest::newRow("1920 x 1080, panel centred: narrowed on the right")
            << hd << QRect(560, 240, 800, 600) << small << QRect(1360, 240, 560, 760) << QPoint();
        // The same 560 columns are now below the minimum of 850, so the panel gives way by 850 -
        // 560 = 290 to the left, and the window takes its minimum width at the right edge.
        QTest::newRow("1920 x 1080, panel centred, too wide to narrow: panel moved left")
            << hd << QRect(560, 240, 800, 600) << wide << QRect(1070, 240, 850, 760) << QPoint(-290, 0);
        // 620 columns are free on the left and 500 on the right. Reaching 850 takes a shift of 230
        // for the left side against 350 for the right, and the smaller move is expected.
        QTest::newRow("panel near the right: moved right")
            << hd << QRect(620, 0, 800, 600) << wide << QRect(0, 0, 850, 760) << QPoint(230, 0);
        QTest::newRow("tall screen: below")
            << QRect(0, 0, 1024, 1400) << QRect(112, 0, 800, 600) << small << QRect(112, 600, 720, 760) << QPoint();
        // The panel reaches the bottom of the screen, but 600 rows are free above it: less than
        // the wanted 760, more than the minimum of 400, so only the height shrinks.
        QTest::newRow("panel low: above, shortened")
            << QRect(0, 0, 1024, 1100) << QRect(112, 600, 800, 500) << small << QRect(112, 0, 720, 600) << QPoint();
        // The available area starts at x = 60, so positions have to be worked out from the screen
        // rectangle's own origin and not from zero.
        QTest::newRow("task bar on the left")
            << QRect(60, 0, 1860, 1080) << QRect(60, 0, 800, 600) << small << QRect(860, 0, 720, 760) << QPoint();
        // 1024 x 768: no side has room; any place covers at least 608 of the panel's columns.
        QTest::newRow("no room: least covered")
            << QRect(0, 0, 1024, 768) << QRect(112, 84, 800, 600) << small << QRect(304, 8, 720, 760) << QPoint();
        QTest::newRow("window larger than the screen")
            << QRect(0, 0, 640, 480) << QRect(0, 0, 640, 480) << small << QRect(0, 0, 640, 480) << QPoint();
    }
    void placement()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, panel);
        QFETCH(QSize, minimum);
        QFETCH(QRect, expected);
        QFETCH(QPoint, panelShift);
        // The preferred size is the same for all rows. Besides the exact result, the checks below
        // require that both the window and the shifted panel lie wholly on the screen.
        const besidePlacement at = besidePlacement::find(panel, QSize(720, 760), minimum, screen);
        QCOMPARE(at.window, expected);
        QCOMPARE(at.panelShift, panelShift);
        QVERIFY(screen.contains(at.window));
        QVERIFY(screen.contains(panel.translated(at.panelShift)));
    }
    void placementOnScreen()
    {
        auto app = makeReal();
        QVERIFY(app);
        Window *w = app->analysisWindow;
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        // Placement works on outer frames while QWidget::size() leaves the frame out. The frame is
        // measured on the panel, which is why the panel must be exposed first, and the window is
        // taken to have the same frame.
        const QSize decoration = app->frameGeometry().size() - app->geometry().size();
        const QRect panelFrame = app->frameGeometry();
        const QPoint panelAt = app->pos();
        // Computed before the click, because the click may move the panel and would change the
        // input of this calculation.
        const besidePlacement expected =
            besidePlacement::find(panelFrame, w->size() + decoration, w->minimumSizeHint() + decoration,
                                  QGuiApplication::primaryScreen()->availableGeometry());
        app->analysisButton->click();
        QCOMPARE(w->frameGeometry().topLeft(), expected.window.topLeft());
        // A screen narrower than the window's least width leaves it at that width.
        QCOMPARE(w->size(), (expected.window.size() - decoration).expandedTo(w->minimumSizeHint()));
        QCOMPARE(app->pos(), panelAt + expected.panelShift);
        // Shown again, it stays where the user left it.
        w->close();
        // The offset makes the position differ from the computed one, so a second automatic
        // placement could not go unnoticed.
        w->move(w->pos() + QPoint(5, 5));
        const QPoint moved = w->pos();
        app->analysisButton->click();
        QCOMPARE(w->pos(), moved);
    }

    // The figures of the simulated tone against the configured values; a new record replaces
    // them, a started acquisition empties them, and the visible span measures only its scans.
    void figuresFollowRecord()
    {
        auto app = makeReal();
        QVERIFY(app);
        Window *w = app->analysisWindow;
        app->analysisButton->click();
        QVERIFY(acquire(*app, 65534));
        QCOMPARE(w->table->columnCount(), 2);
        QCOMPARE(w->table->horizontalHeaderItem(0)->text(), QString("Ch 1"));

        // These are the samples the card actually delivered for channel 1, so the expected SNR
        // follows this very noise sequence and not just its nominal level.
        const QVector<double> x = SimSystem::lastRead(1);
        QCOMPARE(x.size(), 65534);
        const double p1 = kAmplitude * kAmplitude / 2.0;
        const double noise = residualPower(x);
        // The residual is the configured noise (seeded, Gaussian) and nothing else.
        QVERIFY(std::fabs(10 * std::log10(noise / (kNoiseRms * kNoiseRms))) < 0.1);
        const double harmonic = p1 * std::pow(10.0, kThirdDbc / 10.0);
        const double snr = 10 * std::log10(p1 / noise), sinad = 10 * std::log10(p1 / (noise + harmonic));
        // About 15.26 Hz, so the frequency must be right to about 0.15 Hz. The tone lies near bin
        // 65.5, between two bins, and the nearest bin's own frequency would be too coarse.
        const double bin = kRate / 65534;
        QVERIFY2(std::fabs(cell(*w, Window::SnrRow, 0) - snr) <= 0.1, qPrintable(QString::number(cell(*w, Window::SnrRow, 0))));
        QVERIFY(std::fabs(cell(*w, Window::SinadRow, 0) - sinad) <= 0.1);
        QVERIFY(std::fabs(cell(*w, Window::ThdRow, 0) - kThirdDbc) <= 0.2);
        // SFDR is stored as a positive distance and THD as a negative level; hence the plus sign
        // here and the minus above.
        QVERIFY(std::fabs(cell(*w, Window::SfdrRow, 0) + kThirdDbc) <= 0.2);
        QVERIFY(std::fabs(cell(*w, Window::FrequencyRow, 0) - 1000.0) <= 0.01 * bin);
        QVERIFY(std::fabs(cell(*w, Window::AmplitudeRow, 0) - kAmplitude) <= kAmplitude * 0.003);
        QVERIFY(std::fabs(cell(*w, Window::AmplitudeDbfsRow, 0) - 20 * std::log10(kAmplitude / kFullScale)) <= 0.02);
        // SINAD is first raised to what a full-scale sine would give: 79.9 - 1.76 + 14.2 dB,
        // divided by 6.02, is about 15.3 bits.
        const double enob = (sinad - 1.76 + 20 * std::log10(kFullScale / kAmplitude)) / 6.02;
        QVERIFY(std::fabs(cell(*w, Window::EnobRow, 0) - enob) <= 0.02);
        QCOMPARE(w->table->item(Window::SnrRow, 0)->text().right(3), QString(" dB"));
        // The DC channel: statistics, but no tone figures.
        QVERIFY(std::fabs(cell(*w, Window::MeanRow, 1) - 1.0) < 1e-5);
        QVERIFY(std::fabs(cell(*w, Window::AcRmsRow, 1) - kNoiseRms) < 0.02 * kNoiseRms);
        for (int row : {Window::FrequencyRow, Window::SnrRow, Window::ThdRow, Window::EnobRow})
            QCOMPARE(w->table->item(row, 1)->text(), QString("n/a"));
        QVERIFY(std::isfinite(cell(*w, Window::NoiseFloorRow, 1)));

        // An acquisition that starts empties the window at once. At 125 kHz the tone stands
        // well clear of DC's lobe in 4096 scans.
        QSignalSpy updated(w, &Window::updated);
        // The setting of 3 gives one eighth of 1 MHz, as the rate check below confirms. Bins are
        // then 30.5 Hz wide and the tone lies near bin 33; at 1 MHz it would be near bin 4.
        app->daqPanel->Decim->setValue(3);
        app->daqPanel->Scans->setValue(4096);
        app->startButton->click();
        // Checked straight after the click, before the event loop runs again, so the old figures
        // must be gone by the time the click returns.
        QCOMPARE(w->table->columnCount(), 0);
        QVERIFY(!w->result(0));
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty() && !w->busy(), 20000);
        const QVector<double> y = SimSystem::lastRead(1);
        QCOMPARE(y.size(), 4096);
        const Moments whole = moments(y, 0, y.size());
        QVERIFY(std::fabs(cell(*w, Window::AcRmsRow, 0) - whole.acRms) < 1e-9);
        QCOMPARE(cell(*w, Window::MinRow, 0), whole.min);
        QCOMPARE(cell(*w, Window::MaxRow, 0), whole.max);
        const double rate = kRate / 8;
        QCOMPARE(app->sampleRate, rate);
        const double snr2 = 10 * std::log10(p1 / residualPower(y, rate));
        // The tolerance comes to about 0.47 dB, against 0.1 dB for the long record, because far
        // fewer scans go into the noise estimate.
        QVERIFY2(std::fabs(cell(*w, Window::SnrRow, 0) - snr2) <= 13.0 * std::sqrt(2.63 / 2048),
                 qPrintable(QString("%1 %2").arg(cell(*w, Window::SnrRow, 0)).arg(snr2)));
        QVERIFY(std::fabs(cell(*w, Window::FrequencyRow, 0) - 1000.0) <= 0.01 * rate / 4096);

        // The visible span: the first millisecond, as the panel's zoom shows it.
        updated.clear();
        // Switching the span causes an update of its own. It is awaited and the spy cleared before
        // zooming, so the next wait can end only on an update that follows the zoom.
        w->spanBox->setCurrentIndex(Window::VisibleSpan);
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty() && !w->busy(), 20000);
        updated.clear();
        // 8 ms at 125 kHz is 1000 sample intervals. The limits are then read back from the axis,
        // which may not take the requested range exactly.
        app->zoomer->zoom(QRectF(QPointF(0.0, -10.0), QPointF(0.008, 10.0)));
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty() && !w->busy(), 20000);
        const double lo = app->plot->axisScaleDiv(QwtPlot::xBottom).lowerBound();
        const double hi = app->plot->axisScaleDiv(QwtPlot::xBottom).upperBound();
        // Scans on either limit belong to the span, and last is one past the end. The 1e-6 absorbs
        // rounding: a product that lands just beside a whole number such as 1000 would otherwise
        // gain or lose a scan.
        const int first = int(std::ceil(lo * rate - 1e-6)), last = int(std::floor(hi * rate + 1e-6)) + 1;
        // Makes sure the zoom really cut the record; if the span were still the whole record, the
        // checks below could pass without testing anything.
        QVERIFY(last - first < 4096 && last - first > 100);
        const Moments span = moments(y, first, last);
        QVERIFY(std::fabs(cell(*w, Window::MeanRow, 0) - span.mean) < 1e-9);
        QVERIFY(std::fabs(cell(*w, Window::AcRmsRow, 0) - span.acRms) < 1e-9);
        QCOMPARE(cell(*w, Window::MinRow, 0), span.min);
        QCOMPARE(cell(*w, Window::MaxRow, 0), span.max);
    }

    // An opened record is measured against the gain its file names, not the panel's present
    // gain; without a gain the card offers the panel's gain stands in.
    void openedRecordFullScale_data()
    {
        QTest::addColumn<QByteArray>("gainLine");
        QTest::addColumn<int>("panelGain");
        QTest::addColumn<int>("gain");
        QTest::addColumn<double>("amplitude");
        // In each row amplitude times the expected gain is 8, so the right answer is always 20
        // log10(8 / 10.24), about -2.1 dBFS. In this row the panel's gain of 1 would give about
        // -22.1 dBFS instead, well outside the tolerance.
        QTest::newRow("file at 10, panel at 1") << QByteArray("10") << 1 << 10 << 0.8;
        QTest::newRow("file at 1, panel at 100") << QByteArray("1") << 100 << 1 << 8.0;
        QTest::newRow("file at 100 with blanks") << QByteArray("  100 ") << 1 << 100 << 0.08;
        // A default QByteArray is null and means no gain line at all; the empty value row passes a
        // non-null empty array and gets a line without a value.
        QTest::newRow("no gain line") << QByteArray() << 5 << 5 << 1.6;
        QTest::newRow("gain not offered") << QByteArray("3") << 20 << 20 << 0.4;
        QTest::newRow("not a number") << QByteArray("ten") << 2 << 2 << 4.0;
        QTest::newRow("empty value") << QByteArray("") << 50 << 50 << 0.16;
        QTest::newRow("not finite") << QByteArray("inf") << 10 << 10 << 0.8;
    }
    void openedRecordFullScale()
    {
        QFETCH(QByteArray, gainLine);
        QFETCH(int, panelGain);
        QFETCH(int, gain);
        QFETCH(double, amplitude);
        QTemporaryDir dir;
        const QString path = dir.filePath("tone.csv");
        QVERIFY(writeToneFile(path, amplitude, gainLine.isNull() ? nullptr : gainLine.constData()));

        auto app = TestPanel::demo(fc);
        QVERIFY(app);
        QComboBox *gainBox = app->fePanel->chanTabs[0]->gain;
        gainBox->setCurrentIndex(gainBox->findText(QString::number(panelGain)));
        // findText gives -1 for a gain the box does not list, which would leave the box without a
        // selection; this check catches that.
        QCOMPARE(gainBox->currentText(), QString::number(panelGain));
        Window *w = app->analysisWindow;
        app->analysisButton->click();
        QSignalSpy updated(w, &Window::updated);
        // Stands in for the file dialog, so openRecord gets the path without user input.
        app->choosePath = [path](const QString &, const QString &, const QString &, bool) { return path; };
        app->openRecord();
        QCOMPARE(app->scans, kFileScans);
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty() && !w->busy(), 20000);

        const double fs = 10.24 / gain;
        QCOMPARE(app->recordFullScale(0), fs);
        // Tone over a -60 dBc harmonic; the noise lies 60 dB below the harmonic.
        const double sinad = -kFileHarmonicDbc;
        const double dbfs = 20 * std::log10(amplitude / fs);
        // With 60 dB SINAD and the tone 2.1 dB below full scale this is about 10.0 bits in each
        // row.
        const double enob = (sinad - 1.76 + 20 * std::log10(fs / amplitude)) / 6.02;
        QVERIFY(std::fabs(cell(*w, Window::SinadRow, 0) - sinad) <= 0.01);
        QVERIFY2(std::fabs(cell(*w, Window::AmplitudeDbfsRow, 0) - dbfs) <= 0.02,
                 qPrintable(QString("%1 %2").arg(cell(*w, Window::AmplitudeDbfsRow, 0)).arg(dbfs)));
        QVERIFY2(std::fabs(cell(*w, Window::EnobRow, 0) - enob) <= 0.02,
                 qPrintable(QString("%1 %2").arg(cell(*w, Window::EnobRow, 0)).arg(enob)));
        // Resolution in bits of the same full scale: log2(2 FS / AC RMS).
        const double bits = std::log2(2.0 * fs / cell(*w, Window::AcRmsRow, 0));
        QVERIFY(std::fabs(cell(*w, Window::EffectiveBitsRow, 0) - bits) <= 1e-9);
    }

    // An acquired record keeps the gain in force at its start when the panel's gain changes.
    void acquiredRecordKeepsStartGain()
    {
        auto app = makeReal();
        QVERIFY(app);
        Window *w = app->analysisWindow;
        app->analysisButton->click();
        QVERIFY(acquire(*app, 65534));
        QComboBox *gainBox = app->fePanel->chanTabs[0]->gain;
        QCOMPARE(gainBox->currentText(), QString("1"));
        const double before = cell(*w, Window::AmplitudeDbfsRow, 0);
        QVERIFY(std::fabs(before - 20 * std::log10(kAmplitude / kFullScale)) <= 0.02);

        // At the new gain full scale would be 1.024 V and the unchanged tone would read about +5.8
        // dBFS instead of -14.2, so using the wrong gain is easy to see.
        gainBox->setCurrentIndex(gainBox->findText("10"));
        QCOMPARE(app->recordFullScale(0), kFullScale);
        QSignalSpy updated(w, &Window::updated);
        // Makes the window measure the same record again without an acquisition, which would take
        // up the new gain.
        emit app->recordShown();
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty() && !w->busy(), 20000);
        QCOMPARE(cell(*w, Window::AmplitudeDbfsRow, 0), before);
    }

    // A new unit name on the value axis reaches the table even when the axis range stays.
    void unitNameFollowsAxisDialog()
    {
        auto app = makeReal();
        QVERIFY(app);
        Window *w = app->analysisWindow;
        app->analysisButton->click();
        QVERIFY(acquire(*app, 4096));
        QVERIFY(!w->table->item(Window::MeanRow, 0)->text().endsWith(" bar"));
        axisConfig *d = app->yAxisCfg;
        ModalAnswerer answerer;
        // Arranged before the dialog opens, because the call that opens it does not return until
        // the dialog is closed.
        answerer.answerWith([&](QWidget *) {
            d->unitGroup->setChecked(true);
            d->unitEdit->setText("bar");
            // Offset 0 and multiplier 1 leave the scaling neutral, so the unit's name is the only
            // thing that should change in the table.
            d->offsetBox->setValue(0.0);
            d->multiplier->setValue(1.0);
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->text() == "OK")
                    QTimer::singleShot(0, b, &QPushButton::click);
        });
        QWidget *axis = app->plot->axisWidget(QwtPlot::yLeft);
        // The event goes straight to the panel with no real pointer over the axis, so the flag
        // makes underMouse() true for the axis during the call. It is cleared right afterwards so
        // that later events do not see it.
        axis->setAttribute(Qt::WA_UnderMouse, true);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(app.get(), &release);
        axis->setAttribute(Qt::WA_UnderMouse, false);
        QVERIFY(answerer.waitDone());
        QTRY_VERIFY(w->table->item(Window::MeanRow, 0)->text().endsWith(" bar"));
    }

    // A sample that is not a number: the window says so and shows no figures of it.
    void nonFiniteSample()
    {
        auto app = makeReal();
        QVERIFY(app);
        Window *w = app->analysisWindow;
        app->analysisButton->click();
        QVERIFY(acquire(*app, 1000));
        QSignalSpy updated(w, &Window::updated);
        // Writing to the buffer notifies nobody, so recordShown is emitted next to have the window
        // measure again. The checks below expect this element to belong to channel 1 and channel 2
        // to stay measurable.
        app->daqBuf[5] = std::nan("");
        emit app->recordShown();
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty() && !w->busy(), 20000);
        QVERIFY2(w->statusLabel->text().contains("Ch 1") && w->statusLabel->text().contains("not a finite number"),
                 qPrintable(w->statusLabel->text()));
        QCOMPARE(w->table->item(Window::MeanRow, 0)->text(), QString("n/a"));
        QVERIFY(std::isfinite(cell(*w, Window::MeanRow, 1)));
    }

    // Copy gives tab-separated lines; Save writes the table and every bin, or nothing at all.
    void copyAndSave()
    {
        auto app = makeReal();
        QVERIFY(app);
        Window *w = app->analysisWindow;
        app->analysisButton->click();
        QVERIFY(acquire(*app, 1000));
        w->copyButton->click();
        const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        // One heading line plus one line per row, so row r of the table is line r + 1 of the text.
        QCOMPARE(lines.size(), 1 + Window::RowCount);
        QCOMPARE(lines[0], QString("Figure\tCh 1\tCh 2"));
        QVERIFY(lines[1 + Window::SnrRow].startsWith("SNR (dB)\t"));
        QCOMPARE(lines[1 + Window::SnrRow].split('\t').size(), 3);
        QVERIFY(lines[1 + Window::MeanRow].startsWith("Mean (V)\t"));

        QTemporaryDir dir;
        const QString good = dir.filePath("a.csv");
        QVERIFY(w->saveTo(good));
        QFile f(good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList csv = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(csv.contains("Frequency (Hz),Ch 1 (dBFS),Ch 2 (dBFS)"));
        // Three note lines, the table's heading, its rows, the spectrum's heading and 1000 / 2 + 1
        // = 501 bins. Blank lines were dropped by the split and do not count.
        QCOMPARE(csv.size(), 3 + 1 + Window::RowCount + 1 + 501);
        // The last bin is number 500 of 1 kHz each, which is half the sample rate.
        QVERIFY(csv.last().startsWith("500000,"));

        // Save…: in the panel's last folder with a proposed name; a name without a suffix gets
        // .csv; the file says what was measured.
        QStringList offered;
        app->lastFolder = dir.path();
        // Records what the dialog would have been given and answers with a name that has no
        // suffix, so the check for ana.csv shows that the suffix was added.
        app->choosePath = [&](const QString &caption, const QString &proposal, const QString &, bool save) {
            offered << caption << proposal << (save ? "save" : "open");
            return dir.filePath("ana");
        };
        w->averageBox->setValue(4);
        // The changed averaging has to settle first: clicking a disabled button does nothing, and
        // no file would be written.
        QTRY_VERIFY(w->saveButton->isEnabled());
        w->saveButton->click();
        QCOMPARE(offered.value(0), QString("Korvid 6620 SFP Save Analysis"));
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(dir.path()) + "/6620_\\d{8}-\\d{6}_analysis\\.csv$")
                     .match(offered.value(1))
                     .hasMatch(),
                 qPrintable(offered.value(1)));
        QCOMPARE(offered.value(2), QString("save"));
        QVERIFY(!QFile::exists(dir.filePath("ana")));
        QFile saved(dir.filePath("ana.csv"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QStringList notes = QString::fromUtf8(saved.readAll()).split('\n').mid(0, 3);
        QCOMPARE(notes.value(0), QString("# window: ") + w->windowBox->currentText());
        QCOMPARE(notes.value(1), QString("# span: whole record, scans 1 to 1000 (0 s to 0.000999 s)"));
        QCOMPARE(notes.value(2), QString("# averaging: %1 of 4 records").arg(w->averaged()));
        QCOMPARE(app->lastFolder, dir.path());

        ModalAnswerer answerer;
        answerer.answer(QMessageBox::Ok);
        // The folder does not exist, so the file cannot be created. The answer to the message box
        // is set up beforehand because the box blocks saveTo until it is dismissed.
        const QString bad = dir.filePath("missing/b.csv");
        QVERIFY(!w->saveTo(bad));
        QVERIFY(answerer.waitDone());
        QVERIFY(!QFile::exists(bad));
        // The exact listing also shows that the failed save left no partial or temporary file in
        // the folder. QDir sorts by name, so the order is fixed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"a.csv", "ana.csv"}));
    }

    // The demo's sines of one to four cycles lie in the window's main lobe of DC: the sine fit
    // measures them, marked, and the spectral figures are n/a with the reason in the status.
    void fewCyclesFromFit()
    {
        auto app = TestPanel::demo(fc);
        QVERIFY(app);
        for (int i = 0; i < 4; ++i)
            app->fePanel->chanTabs[i]->enabled->setChecked(true);
        Window *w = app->analysisWindow;
        app->analysisButton->click();
        QSignalSpy updated(w, &Window::updated);
        app->daqPanel->Scans->setValue(1000);
        app->startButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty() && !w->busy(), 20000);
        QCOMPARE(w->table->columnCount(), 4);
        for (int c = 0; c < 4; ++c) {
            // Channel c: (c + 1) * 0.5 V, c + 1 cycles in 1000 scans at 1 MHz.
            const double hz = (c + 1) * app->sampleRate / 1000.0, volts = (c + 1) * 0.5;
            QVERIFY2(std::fabs(cell(*w, Window::FrequencyRow, c) - hz) <= 1e-6 * hz,
                     qPrintable(w->table->item(Window::FrequencyRow, c)->text()));
            QVERIFY(std::fabs(cell(*w, Window::AmplitudeRow, c) - volts) <= 1e-4 * volts);
            QVERIFY(std::fabs(cell(*w, Window::OffsetRow, c)) < 1e-9);
            // sin is a cosine 90 degrees late.
            QVERIFY(std::fabs(cell(*w, Window::PhaseRow, c) + 90.0) < 1e-6);
            for (int row : {Window::FrequencyRow, Window::AmplitudeRow, Window::SinadRow, Window::EnobRow})
                QVERIFY2(w->table->item(row, c)->text().endsWith(" (fit)"), qPrintable(w->table->item(row, c)->text()));
            for (int row : {Window::SnrRow, Window::ThdRow, Window::SfdrRow})
                QCOMPARE(w->table->item(row, c)->text(), QString("n/a"));
            QCOMPARE(w->table->item(Window::ToneSourceRow, c)->text(), QString("sine fit"));
        }
        const QString status = w->statusLabel->text();
        QVERIFY2(status.contains("Ch 1: the tone") && status.contains("sine fit") && status.contains("SNR, THD and SFDR n/a"),
                 qPrintable(status));
        w->copyButton->click();
        const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines[1 + Window::ToneSourceRow], QString("Tone Figures From\tsine fit\tsine fit\tsine fit\tsine fit"));
    }

    // An opened record with a gap in its times: statistics, but no spectrum or tone figures, and
    // the status names the scan after the gap; the visible span before the gap is measured.
    void unevenRecordRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("gap.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray text = "time_s,ch1_V\n";
        for (int i = 0; i < 4096; ++i) {
            // Index 3000 is scan 3001. It comes at 0.503 s after scan 3000 at 0.002999 s, a step
            // of 500.001 ms, which is the text expected in the status.
            const double t = i / kRate + (i >= 3000 ? 0.5 : 0.0);
            text += QByteArray::number(t, 'g', 17) + ',' + QByteArray::number(std::sin(2 * kPi * 101 * i / 4096.0), 'g', 17) + '\n';
        }
        QVERIFY(f.write(text) == text.size());
        // Closed so that buffered data reach the disk before the panel reads the file.
        f.close();
        auto app = TestPanel::demo(fc);
        QVERIFY(app);
        Window *w = app->analysisWindow;
        app->analysisButton->click();
        QSignalSpy updated(w, &Window::updated);
        app->choosePath = [path](const QString &, const QString &, const QString &, bool) { return path; };
        app->openRecord();
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty() && !w->busy(), 20000);
        QVERIFY2(w->statusLabel->text().contains("Ch 1: Scans not evenly spaced: scan 3001 comes 500.001 ms after scan 3000"),
                 qPrintable(w->statusLabel->text()));
        QVERIFY(std::isfinite(cell(*w, Window::MeanRow, 0)) && std::isfinite(cell(*w, Window::AcRmsRow, 0)));
        for (int row : {Window::FrequencyRow, Window::SnrRow, Window::NoiseFloorRow})
            QCOMPARE(w->table->item(row, 0)->text(), QString("n/a"));
        QVERIFY(!w->floorLines[0]->isVisible());

        updated.clear();
        w->spanBox->setCurrentIndex(Window::VisibleSpan);
        // 2 ms at 1 MHz ends near index 2000, well before the gap at index 3000, and still holds
        // about 49 cycles of the tone.
        app->zoomer->zoom(QRectF(QPointF(0.0, -2.0), QPointF(0.002, 2.0)));
        // The span switch and the zoom can each cause an update, and the first may still cover the
        // gap. Waiting for a finite SNR as well holds out for the measurement of the zoomed span.
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty() && !w->busy() && std::isfinite(cell(*w, Window::SnrRow, 0)), 20000);
        QVERIFY(!w->statusLabel->text().contains("evenly"));
    }

    // Values below the smallest prefix in volts, scientific, with the table's six digits.
    void valueText_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<QString>("text");
        // Below 1 nV the value stays in volts in scientific form with all six digits kept,
        // trailing zeros included; prefixed values drop them, as in 1.5 nV. Both the sign and the
        // exponent use U+2212.
        QTest::newRow("tiny mean") << -9.40306e-18 << QString::fromUtf8("\u22129.40306e\u221218 V");
        QTest::newRow("below nV") << 5e-10 << QString::fromUtf8("5.00000e\u221210 V");
        QTest::newRow("nV") << 1.5e-9 << QString("1.5 nV");
        QTest::newRow("uV") << -12.3456789e-6 << QString::fromUtf8("\u221212.3457 \u00b5V");
        QTest::newRow("mV") << 2.5e-3 << QString("2.5 mV");
        QTest::newRow("V") << 1.23456789 << QString("1.23457 V");
        // Zero is below every prefix too, but must not turn into scientific form.
        QTest::newRow("zero") << 0.0 << QString("0 V");
    }
    void valueText()
    {
        QFETCH(double, v);
        QFETCH(QString, text);
        QCOMPARE(Window::voltsText(v), text);
    }

    // The noise floor row is per bin and its line lies at the table's level; the plotted noise
    // stands 10 log10(ENBW) above it.
    void noiseFloorLine()
    {
        auto app = makeReal();
        QVERIFY(app);
        Window *w = app->analysisWindow;
        app->analysisButton->click();
        QVERIFY(acquire(*app, 65534));
        QCOMPARE(w->table->verticalHeaderItem(Window::NoiseFloorRow)->text(), QString("Noise Floor per Bin"));
        for (int c = 0; c < 2; ++c) {
            QVERIFY(w->floorLines[c]->isVisible());
            QCOMPARE(w->floorLines[c]->yValue(), cell(*w, Window::NoiseFloorRow, c));
            // Blackman-Harris 7-term, ENBW in closed form: (a0^2 + sum a_k^2 / 2) / a0^2.
            const std::vector<double> a = spectralWindow::coefficients(spectralWindow::BlackmanHarris7);
            double enbw = a[0] * a[0];
            for (size_t k = 1; k < a.size(); ++k)
                enbw += a[k] * a[k] / 2.0;
            enbw /= a[0] * a[0];
            const std::vector<double> &dbfs = w->result(c)->spectrum.dbfs;
            double sum = 0.0;
            int bins = 0;
            // Starts near 15.3 kHz, far above DC, the tone near bin 66 and its harmonic near bin
            // 197, and leaves out the last ten bins, so only noise is averaged. Adding 10 to k
            // instead of subtracting it from the unsigned size avoids a wrap-around for a short
            // spectrum.
            for (size_t k = 1000; k + 10 < dbfs.size(); ++k, ++bins)
                sum += std::pow(10.0, dbfs[k] / 10.0);
            const double plotted = 10.0 * std::log10(sum / bins);
            QVERIFY2(std::fabs(plotted - (w->floorLines[c]->yValue() + 10.0 * std::log10(enbw))) < 0.15,
                     qPrintable(QString("%1 %2").arg(plotted).arg(w->floorLines[c]->yValue())));
        }
        // Hiding channel 2 must take its floor line along and leave channel 1's in place.
        w->showBox[1]->setChecked(false);
        QVERIFY(!w->floorLines[1]->isVisible() && w->floorLines[0]->isVisible());
    }
};

// Supplies main() with an application object, which the widgets need. The .moc include has to
// follow because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_analysisWindow)
#include "tst_analysisWindow.moc"
