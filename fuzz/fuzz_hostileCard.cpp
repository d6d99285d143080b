// The panel against a hostile card: the stand-in libraries answer every call from the fuzz
// input. The panel is built through the connection flow, its settings dialogs are driven,
// acquisitions run to their end and the plot is drawn. The first byte gives the length of
// the panel's action script that follows it; the rest feeds the card.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLibrary>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <qwt_plot.h>
#include <qwt_scale_div.h>

#include "FuzzApp.h"
#include "ModalCloser.h"
#include "hx6500fp_binSwitch.h"
#include "hx6500fp_connectRequest.h"
#include "hx6500fp_fcEnterAddress.h"
#include "hx6500fp_fcEnterAddressFc.h"
#include "hx6500fp_messages.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_clockConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"
#include "hx_binding.h"

namespace {

typedef void (*feed_t)(const uint8_t *, size_t);
feed_t feedCard = nullptr;
hx6620_fc *fc = nullptr;

// Polls of one acquisition before the script gives up on it (the card may run for ever).
const int maxPolls = 40;

// Answers the connection flow: typed address, card 1.
bool answerFlow(QWidget *w)
{
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == QLatin1String("Enter Address") || b->text() == QLatin1String("Try Again")) {
                b->click();
                return true;
            }
        }
        return false;
    }
    if (auto *address = qobject_cast<hx6500fp_fcEnterAddress *>(w)) {
        address->rows[0]->descriptorBox->setEditText(QStringLiteral("VXI0::3::INSTR"));
        address->rows[0]->fcNumberBox->setCurrentIndex(1);
        address->accept();
        return true;
    }
    return false;
}

void settle()
{
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// No value that is not finite may reach an axis or the record's time values: the plot's scale
// engine cannot handle one.
void checkFinite(const hx6620fp_App &app)
{
    for (int axis : {int(QwtPlot::xBottom), int(QwtPlot::yLeft)}) {
        const QwtScaleDiv &div = app.plot->axisScaleDiv(axis);
        if (!std::isfinite(div.lowerBound()) || !std::isfinite(div.upperBound())) {
            std::fprintf(stderr, "hostile card: the %s axis runs from %g to %g\n",
                         axis == QwtPlot::xBottom ? "time" : "value", div.lowerBound(), div.upperBound());
            std::abort();
        }
    }
    const size_t held = std::min(app.timeBuf.size(), size_t(std::max(app.scans, 0)));
    for (size_t i = 0; i < held; ++i) {
        if (!std::isfinite(app.timeBuf[i])) {
            std::fprintf(stderr, "hostile card: time value %zu of %zu is %g\n", i, held, app.timeBuf[i]);
            std::abort();
        }
    }
}

void runAcquisition(hx6620fp_App &app)
{
    if (app.running)
        return;
    app.startButton->click();
    for (int i = 0; i < maxPolls && app.running == 1; ++i) {
        app.timerSlot();
        QApplication::processEvents();
    }
    if (app.running == 1)
        app.startButton->click(); // Stop DAQ
    app.plot->replot();
    app.plot->grab();
    checkFinite(app);
}

class Script
{
public:
    Script(const uint8_t *d, size_t n) : data(d), size(n) {}
    bool more() const { return pos < size; }
    int next(int range) { return pos < size ? data[pos++] % range : 0; }

private:
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
};

void act(hx6620fp_App &app, Script &s)
{
    hx6620fp_feConfigWidget *fe = app.fePanel;
    hx6620fp_daqConfigWidget *daq = app.daqPanel;
    const int op = s.next(14);
    const int c = s.next(4);
    hx6620fp_chanConfigTab *tab = fe->chanTabs[c];
    static const int scanChoices[] = {1, 2, 3, 10, 100, 1000, 4096, 65535, 65536, 70000};
    static const double offsets[] = {0.0, 1.25, -2.5, 10.0, -10.0, 0.001, 1e9};
    switch (op) {
    case 0:
        tab->enabled->setChecked(!tab->enabled->isChecked());
        break;
    case 1:
        if (tab->source->count())
            tab->source->setCurrentIndex(s.next(tab->source->count()));
        if (tab->gain->count())
            tab->gain->setCurrentIndex(s.next(tab->gain->count()));
        break;
    case 2:
        tab->coup->setValue(s.next(2));
        tab->term->setValue(s.next(2));
        break;
    case 3:
        tab->offset->setValue(offsets[s.next(7)]);
        break;
    case 4: {
        hx6620fp_clockConfigTab *clock = s.next(2) ? fe->TabClock : fe->TabSynch;
        clock->term->setValue(s.next(2));
        clock->offset->setValue(offsets[s.next(7)]);
        break;
    }
    case 5:
        if (fe->vRefCombo->count())
            fe->vRefCombo->setCurrentIndex(s.next(fe->vRefCombo->count()));
        break;
    case 6:
        fe->calibrateButton->click();
        break;
    case 7:
        app.resetButton->click();
        break;
    case 8:
        daq->Scans->setValue(scanChoices[s.next(10)]);
        daq->Decim->setValue(s.next(16) == 15 ? 1000 : s.next(16));
        break;
    case 9:
        for (QComboBox *box : {daq->Trig, daq->Synch, daq->Clock, daq->Start})
            if (box->count())
                box->setCurrentIndex(s.next(box->count()));
        break;
    case 10:
        runAcquisition(app);
        break;
    case 11:
        app.autoscaleButton->setChecked(!app.autoscaleButton->isChecked());
        break;
    case 12:
        app.startButton->click();
        if (app.running == 1) {
            app.trigButton->click();
            app.timerSlot();
            app.startButton->click();
        }
        break;
    case 13:
        fe->show();
        fe->grab();
        fe->hide();
        daq->show();
        daq->grab();
        daq->hide();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QApplication *qapp = FuzzApp::start(argc, argv);
    const QString lib = qapp->applicationDirPath() + QStringLiteral("/libfuzz_hostile_card.so");
    const QByteArray path = lib.toLocal8Bit();
    for (const char *v : {"KORVID_VISA_LIBRARY", "KORVID_DRIVER_LIBRARY", "KORVID_COMMON_LIBRARY"})
        setenv(v, path.constData(), 1);
    hx_binding::reset();
    // Kept loaded for the process: its records and functions are handed to the panel.
    static QLibrary *handle = new QLibrary(lib);
    feedCard = reinterpret_cast<feed_t>(handle->resolve("hostileCard_feed"));
    if (!feedCard) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.constData(), qPrintable(handle->errorString()));
        std::abort();
    }
    fc = new hx6620_fc();
    hx6500fp_setModelText(fc->modelText());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t scriptLength = size ? std::min<size_t>(data[0] % 64, size - 1) : 0;
    Script script(size ? data + 1 : data, scriptLength);
    const size_t used = size ? 1 + scriptLength : 0;
    feedCard(data + used, size - used);

    // Straight to the card: the flow's dialogs take no card input (the remembered-file target
    // covers them); they are answered should the open fail.
    hx6500fp_connectRequest request;
    request.mode = hx6500fp_connectRequest::Direct;
    request.descriptor = QStringLiteral("VXI0::3::INSTR");
    request.fcNumber = 1;
    ModalCloser closer;
    closer.special = answerFlow;
    {
        auto app = std::make_unique<hx6620fp_App>(fc, request);
        closer.special = nullptr;
        settle();
        app->fePanel->chanTabs[0]->enabled->setChecked(true);
        while (script.more()) {
            act(*app, script);
            settle();
        }
        runAcquisition(*app);
        settle();
    }
    settle();
    feedCard(nullptr, 0);
    return 0;
}
