/*
 * Joins a SCPI server to the panel. The constructor builds a backend on the panel's engine, gives
 * it hooks that read and write the dialogs' settings, reset the device and fetch the record, and
 * builds the server on that backend. Client settings pass through applySettings() into the same
 * widgets a user works with. The indicator is redrawn by showClients() at construction, after a
 * successful listen() and whenever the server signals a change of clients.
 */
#include "hx6620fp_remoteLink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QSignalBlocker>
#include <QSpinBox>

#include "hx6500fp_binSwitch.h"
#include "hx6500fp_genFC.h"
#include "hx6620fp_App.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_daqConfigWidget.h"
#include "hx6620fp_feConfigWidget.h"
#include "hx6620fp_tables.h"
#include "remoteEngineBackend.h"
#include "remoteServer.h"

hx6620fp_remoteLink::hx6620fp_remoteLink(hx6620fp_App *panel_) : QObject(panel_), panel(panel_)
{
    backend = new remoteEngineBackend(panel->engine, this);
    // The panel may have no function-code object; the version is then left empty.
    backend->programVersion = panel->fc ? panel->fc->swVersion() : QString();
    backend->readHook = [this] { return panel->acquisitionSettings(); };
    backend->writeHook = [this](const hx6620_acqSettings &s, QString *error) { return applySettings(s, error); };
    backend->resetHook = [this](QString *) {
        panel->resetDevice();
        return true;
    };
    backend->recordHook = [this](hx6620fp_recordFile::Record &r) { return acquiredRecord(r); };
    server = new remoteServer(backend, this);
    connect(server, &remoteServer::clientsChanged, this, &hx6620fp_remoteLink::showClients);

    indicator = new QLabel(tr("Remote"));
    indicator->setWhatsThis(tr("Remote control over SCPI: lit while a client is connected to the panel's "
                               "socket. A client's settings show in the dialogs, and its acquisitions run "
                               "as if started here. The first client to connect controls the card; others "
                               "may only ask."));
    // addWidget() also makes the label a child of the group box, which owns it from then on.
    if (QLayout *layout = panel->statusGroup->layout())
        layout->addWidget(indicator);
    showClients(0);
}

bool hx6620fp_remoteLink::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (!server->listen(address, port, error))
        return false;
    // The tool tip was composed before the server had an address, so it is composed again here.
    showClients(server->clientCount());
    return true;
}

// Address and port are read back from the server, not remembered from listen(), so the tip shows
// what is really bound.
void hx6620fp_remoteLink::showClients(int count)
{
    indicator->setEnabled(count > 0);
    indicator->setStyleSheet(count > 0 ? QStringLiteral("QLabel { color: #008000; font-weight: bold; }") : QString());
    const QString where = server->isListening()
                              ? QStringLiteral("%1:%2").arg(server->address().toString()).arg(server->port())
                              : tr("not listening");
    // tr() replaces %n by count and picks the plural form; %1 is left for arg().
    indicator->setToolTip(count == 0 ? tr("Remote control on %1: no client").arg(where)
                                     : tr("Remote control on %1: %n client(s) connected", nullptr, count).arg(where));
}

// The dialogs take the client's settings; a channel whose front end changes is written to the
// card and read back as after a change by hand.
bool hx6620fp_remoteLink::applySettings(const hx6620_acqSettings &s, QString *)
{
    // Taken before any widget changes, so each channel is compared with the settings in force when
    // the client wrote.
    const hx6620_acqSettings now = panel->acquisitionSettings();
    for (int c = 0; c < hx6620_CHANNELS; ++c) {
        hx6620fp_chanConfigTab *tab = panel->fePanel->chanTabs[c];
        const hx6620_acqSettings::Channel &want = s.channel[c];
        tab->enabled->setChecked(want.enabled);
        // The enabled flag is made equal first, so a channel that differs only in it skips the
        // front-end write below.
        hx6620_acqSettings::Channel frontEnd = now.channel[c];
        frontEnd.enabled = want.enabled;
        if (frontEnd == want)
            continue;
        {
            // With signals blocked, the five changes do not each set off a handler on half-changed
            // settings; setHwConfig() runs once, after the blockers have gone out of scope.
            const QSignalBlocker b1(tab->source), b2(tab->gain), b3(tab->coup), b4(tab->term), b5(tab->offset);
            tab->source->setCurrentIndex(want.source);
            // The combo index is the place in gainArr, not the gain: with the built-in table gain
            // 10 selects index 3. A gain not in the table leaves the selection as it was.
            for (int i = 0; i < hx6620fp_gainCount(); ++i)
                if (gainArr[i] == want.gain)
                    tab->gain->setCurrentIndex(i);
            tab->coup->setValue(want.coupling);
            tab->term->setValue(want.termination);
            tab->offset->setValue(want.offset);
        }
        tab->setHwConfig();
    }
    hx6620fp_daqConfigWidget *daq = panel->daqPanel;
    // Signals stay live here, so whatever is connected to these widgets runs as after a change by
    // hand; a value equal to the present one emits nothing.
    daq->Scans->setValue(s.scans);
    daq->Decim->setValue(s.decimation);
    daq->Clock->setCurrentIndex(s.clock);
    daq->Synch->setCurrentIndex(s.synch);
    daq->Trig->setCurrentIndex(s.trigger);
    daq->Start->setCurrentIndex(s.start);
    return true;
}

// The record the panel took from the engine, in volts whatever unit its value axis shows.
bool hx6620fp_remoteLink::acquiredRecord(hx6620fp_recordFile::Record &out) const
{
    if (!panel->currentRecord(out))
        return false;
    // The two buffers are packed differently: daqBuf starts a channel every scans samples, the
    // record every held samples. With scans 1000 and held 600, sample 5 of the second channel goes
    // from daqBuf[1005] to values[605]. The loop relies on currentRecord() having sized values for
    // nChans times held.
    const size_t held = out.time.size();
    const size_t stride = static_cast<size_t>(panel->scans);
    for (size_t k = 0; k < static_cast<size_t>(panel->nChans); ++k)
        for (size_t j = 0; j < held && k * stride + j < panel->daqBuf.size(); ++j)
            out.values[k * held + j] = panel->daqBuf[k * stride + j];
    // Offset 0 and multiplier 1 must go with the raw volts copied above; the panel's own unit
    // would otherwise be applied to them.
    out.customUnit = false;
    out.unit = QStringLiteral("V");
    out.unitOffset = 0.0;
    out.unitMult = 1.0;
    return true;
}
