/*
 * Builds the front-end settings dialog, with tabs for the channels, clock and synchro, a voltage
 * reference list and a calibration button, and keeps the clock and synchro controls matched to the
 * card. A change in those controls runs setHwConfig, which writes the settings and then reads them
 * back through readBack. The flags applying, echoPending and followUp stop the controls' own
 * change signals from turning this into an endless loop of writes. In demo mode the driver calls
 * here are skipped and fixed reference voltages are listed.
 */
#include "hx6620fp_feConfigWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "hx6500fp_binSwitch.h"
#include "hx6500fp_messages.h"
#include "hx6500fp_pointNumbers.h"
#include "hx6620fp_App.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_clockConfigTab.h"
#include "hx_api.h"

namespace {
// Must not outgrow vRefs, since the demo branch copies the whole table without a limit check.
const double demoVRefs[] = {0.0, 4.5, 0.45, 0.045, 0.0045, -4.5, -0.45, -0.045, -0.0045};
}

hx6620fp_feConfigWidget::hx6620fp_feConfigWidget(hx6620fp_App *parent) : QDialog(parent)
{
    const int h = QFontMetrics(font()).height();
    auto *mainLayout = new QVBoxLayout(this);
    setModal(true);
    setLocale(hx6500fp_pointLocale());
    // Taken over first, because instrumentEnv and setHwConfig, both used further down in this
    // constructor, depend on them.
    if (parent) {
        demo = parent->demo;
        d_vi = parent->d_vi;
    }

    tabs = new QTabWidget;
    // All six tabs stay in sight: the dialog is at least as wide as the tab bar.
    tabs->setUsesScrollButtons(false);
    mainLayout->addWidget(tabs);

    for (int i = 0; i < hx6620_CHANNELS; ++i) {
        // Channels are numbered from 1 for the tab and its title, but from 0 in chanTabs.
        chanTabs[i] = new hx6620fp_chanConfigTab(ViUInt16(i + 1), parent);
        char text[16];
        std::snprintf(text, sizeof text, "Chan %d", i + 1);
        tabs->addTab(chanTabs[i], QString::fromLatin1(text));
        chanTabs[i]->setHwConfig();
        if (i == 0)
            chanTabs[i]->enabled->setChecked(true);
    }

    // Clock and synchro share one tab class; which is which depends only on the argument order in
    // setHwConfig and readBack.
    TabClock = new hx6620fp_clockConfigTab(parent);
    TabClock->setFocusPolicy(Qt::StrongFocus);
    tabs->addTab(TabClock, tr("Clock"));
    TabSynch = new hx6620fp_clockConfigTab(parent);
    TabSynch->setFocusPolicy(Qt::StrongFocus);
    tabs->addTab(TabSynch, tr("Synch"));

    auto *refRow = new QHBoxLayout;
    vRefLabel = new QLabel(tr("Voltage Ref:"));
    vRefCombo = new QComboBox;
    vRefCombo->setToolTip(tr("Sets the output of Korvid Motherboard Voltage Reference module\nto the selected value "
                             "(expressed in Volts)"));
    vRefCombo->setWhatsThis(vRefCombo->toolTip());
    refRow->addWidget(vRefLabel);
    refRow->addWidget(vRefCombo);
    refRow->addStretch();
    refRow->addSpacing(h);
    mainLayout->addLayout(refRow);

    if (demo) {
        nVRefs = int(sizeof demoVRefs / sizeof demoVRefs[0]);
        for (int i = 0; i < nVRefs; ++i)
            vRefs[i] = demoVRefs[i];
    } else {
        int count = 0;
        // Any missing link, from the session record to the list of values, leaves count at 0, and
        // the combo box is then empty and disabled.
        const hx6620_instEnv *env = instrumentEnv();
        const hx6500_ifVref *ifVref = env ? env->head.ifVref : nullptr;
        if (ifVref && ifVref->count && ifVref->values)
            count = *ifVref->count;
        // The panel holds at most 20 values: keep the first ones.
        if (count < 0)
            count = 0;
        // For example, a count of 25 becomes 20 and the last five values are not offered.
        if (count > hx6620fp_MAX_VREFS)
            count = hx6620fp_MAX_VREFS;
        for (int i = 0; i < count; ++i)
            vRefs[i] = ifVref->values[i];
        nVRefs = count;
        vRefCombo->setEnabled(count != 0);
    }
    // Entries are added in the order of vRefs, so a combo index is also the index into vRefs that
    // setVref uses. 0.0045 is shown as 0.00450 V.
    for (int i = 0; i < nVRefs; ++i) {
        char text[64];
        hx6500fp_snprintf(text, sizeof text, "%6.5f V", vRefs[i]);
        vRefCombo->addItem(QString::fromLatin1(text));
    }
    // activated fires only when the user picks an entry, also the same one again, so filling the
    // list sends nothing to the hardware.
    connect(vRefCombo, QOverload<int>::of(&QComboBox::activated), this, &hx6620fp_feConfigWidget::setVref);

    auto *buttonRow = new QHBoxLayout;
    calibrateButton = new QPushButton(tr("Calibrate "));
    calibrateButton->setFocusPolicy(Qt::StrongFocus);
    // Push buttons in a QDialog are auto-default, and Enter in an input field could otherwise
    // start a calibration.
    calibrateButton->setAutoDefault(false);
    okButton = new QPushButton(tr("OK"));
    okButton->setFocusPolicy(Qt::StrongFocus);
    okButton->setAutoDefault(false);
    buttonRow->addWidget(calibrateButton);
    buttonRow->addStretch();
    buttonRow->addSpacing(h);
    buttonRow->addWidget(okButton);
    mainLayout->addLayout(buttonRow);

    // Runs before the signals below are connected: the initial values are written once, and the
    // read-back can adjust the controls without causing another write.
    setHwConfig();

    connect(okButton, &QPushButton::clicked, this, &QDialog::hide);
    connect(calibrateButton, &QPushButton::clicked, this, &hx6620fp_feConfigWidget::calibrate);
    // The slot takes no argument because it reads the controls itself; a change in one of them
    // sends all four values.
    for (hx6620fp_clockConfigTab *tab : {TabClock, TabSynch}) {
        connect(tab->term, &hx6500fp_binSwitch::valueChanged, this, &hx6620fp_feConfigWidget::setHwConfig);
        connect(tab->offset, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &hx6620fp_feConfigWidget::setHwConfig);
    }

    setMinimumWidth(420);
    adjustSize();
}

// Fetches the driver's record for this session from the VISA user data attribute. Returns null on
// failure, so callers must check; they ask again each time instead of keeping the pointer.
hx6620_instEnv *hx6620fp_feConfigWidget::instrumentEnv()
{
    hx6620_instEnv *instEnv = nullptr;
    const ViStatus status = viGetAttribute(d_vi, VI_ATTR_USER_DATA, &instEnv);
    checkDriverStatus(status, "viGetAttribute(d_vi, VI_ATTR_USER_DATA, &instEnv)");
    // The record is valid only when the query succeeded.
    return status == VI_SUCCESS ? instEnv : nullptr;
}

void hx6620fp_feConfigWidget::setHwConfig()
{
    if (demo)
        return;
    // Reached when readBack itself moves a control. The change is only noted, and readBack decides
    // after its last setValue whether to write.
    if (applying) {
        echoPending = true;
        return;
    }
    const ViStatus status =
        hx6620_setFEconf(d_vi, ViUInt16(TabClock->term->value()), TabClock->offset->value(),
                         ViUInt16(TabSynch->term->value()), TabSynch->offset->value());
    checkDriverStatus(status, "hx6620_setFEconf(d_vi, TabClock->term->value(), TabClock->offset->value(), "
                              "TabSynch->term->value(), TabSynch->offset->value())");
    // Done even after a failed write, so that the controls go back to what the card reports.
    getHwConfig();
}

void hx6620fp_feConfigWidget::getHwConfig()
{
    readBack(true);
}

// Brings the controls in line with the card without writing the clock and synchro settings:
// passing false drops the changes that readBack notes.
void hx6620fp_feConfigWidget::showCardSettings()
{
    for (hx6620fp_chanConfigTab *tab : chanTabs)
        tab->showCardSettings();
    readBack(false);
}

// Copies the card's clock and synchro settings into the controls. If that changes a control and
// mayWriteAgain is set, the values now shown are written once more. Example: 1.0 is entered and
// the card reports 0.98; the control moves to 0.98, that is written, and the nested read-back
// stops there because followUp is set.
void hx6620fp_feConfigWidget::readBack(bool mayWriteAgain)
{
    if (demo)
        return;
    // Preset from the controls so that a failing read leaves them as they are.
    ViInt16 termClk = ViInt16(TabClock->term->value());
    ViReal64 offsetClk = TabClock->offset->value();
    ViInt16 termSynch = ViInt16(TabSynch->term->value());
    ViReal64 offsetSynch = TabSynch->offset->value();
    const ViStatus status = hx6620_getFEconf(d_vi, &termClk, &offsetClk, &termSynch, &offsetSynch);
    checkDriverStatus(status, "hx6620_getFEconf(d_vi, &termClk, &offsetClk, &termSynch, &offsetSynch)");
    // VISA errors are negative; a positive status is a warning, and its values are still used.
    if (status < 0)
        return;

    applying = true;
    echoPending = false;
    TabClock->term->setValue(termClk);
    // A NaN or infinite offset is ignored and the control keeps its value.
    if (std::isfinite(offsetClk))
        TabClock->offset->setValue(offsetClk);
    TabSynch->term->setValue(termSynch);
    if (std::isfinite(offsetSynch))
        TabSynch->offset->setValue(offsetSynch);
    applying = false;

    // The card differs from what was shown: one more write with its values, no more.
    if (echoPending && !followUp && mayWriteAgain) {
        echoPending = false;
        followUp = true;
        setHwConfig();
        followUp = false;
    }
    // Cleared on the way out, so that a change noted here cannot trigger a write in a later read.
    echoPending = false;
}

void hx6620fp_feConfigWidget::setVref(int idx)
{
    if (demo)
        return;
    const hx6620_instEnv *env = instrumentEnv();
    // The function pointer and the index are checked too, since the list may be empty and the
    // driver may offer no way to set the output.
    if (!env || !env->head.ifVref || !env->head.ifVref->setVoltRefOutput || idx < 0 || idx >= nVRefs)
        return;
    const ViStatus status = env->head.ifVref->setVoltRefOutput(env->head.libEnv, vRefs[idx]);
    checkDriverStatus(status, "instEnv->head.ifVref->setVoltRefOutput(instEnv->head.libEnv, vRefs[idx])");
}

// Runs the calibration in the GUI thread, which blocks until it ends. The wait message is
// therefore shown with show() rather than exec(), and painted by hand before the long call starts.
void hx6620fp_feConfigWidget::calibrate()
{
    auto *wait = new QDialog(this);
    wait->setWindowTitle(tr("Korvid 6620 SFP calibration"));
    wait->setWindowIcon(windowIcon());
    wait->setModal(true);
    wait->setCursor(Qt::BusyCursor);
    auto *layout = new QVBoxLayout(wait);
    layout->addWidget(new QLabel(tr("Calibration in progress, please wait...")));
    // Wide enough for its title, centred at the size it is shown with.
    wait->adjustSize();
    fitWindowTitle(wait);
    centerOnScreen(wait);
    wait->show();
    QApplication::processEvents();
    wait->repaint();

    // A short pause and a second round of events give the window system time to put the message on
    // screen.
    hx6500_delay(1.0);
    QApplication::processEvents();

    ViStatus status = VI_SUCCESS;
    if (demo)
        hx6500_delay(4000.0);
    else
        status = hx6620_calibrate(d_vi);

    wait->hide();
    wait->unsetCursor();
    // Deletes the layout and label along with it; without this they would pile up under this
    // dialog with each calibration.
    delete wait;
    // Reported once the wait message has gone.
    if (!demo)
        checkDriverStatus(status, "hx6620_calibrate(d_vi)");
}
