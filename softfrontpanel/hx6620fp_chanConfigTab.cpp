/*
 * Builds one input channel's page of controls and keeps it in step with the card. A change by the
 * user reaches setHwConfig(), which sends source, coupling, gain, offset and termination in one
 * driver call and then reads them back through readBack(). The values read go into the same
 * controls, whose change signals can lead back into setHwConfig(); the flags applying, echoPending
 * and followUp hold that loop to one further write. showCardSettings() takes the read path alone,
 * and in demo mode neither path calls the driver.
 */
#include "hx6620fp_chanConfigTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

#include "hx6500fp_binSwitch.h"
#include "hx6500fp_messages.h"
#include "hx6620_cardFacts.h"
#include "hx6620fp_App.h"
#include "hx6620fp_tables.h"
#include "hx_api.h"

hx6620fp_chanConfigTab::hx6620fp_chanConfigTab(ViUInt16 chanNo, hx6620fp_App *app, QWidget *parent)
    : QWidget(parent), chan(chanNo)
{
    // Without a panel, demo keeps its default of 1 and d_vi stays 0, so the page makes no driver
    // calls.
    if (app) {
        demo = app->demo;
        d_vi = app->d_vi;
    }

    auto *grid = new QGridLayout(this);
    QHBoxLayout *cells[3][2];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) {
            cells[r][c] = new QHBoxLayout;
            grid->addLayout(cells[r][c], r, c);
        }

    // Not connected to setHwConfig() and left alone by readBack(): ticking it sends nothing from
    // here.
    enabled = new QCheckBox(tr("Channel Enabled"));
    enabled->setToolTip(tr("Specifies whther the data from channel %1\nwill be stored in the FIFO during Data "
                           "Acquisition.")
                            .arg(chan));
    cells[0][0]->addWidget(enabled);

    sourceLabel = new QLabel(tr("Source"));
    source = new QComboBox;
    // The item index itself is the source number exchanged with the driver, so the items must stay
    // in the driver's order.
    source->addItems({tr("Differential"), tr("Single-Ended"), tr("Volt Ref"), tr("Ground")});
    source->setCurrentIndex(1);
    source->setToolTip(tr("Selects the source for the input signal line\nfor channel %1.").arg(chan));
    cells[1][0]->addWidget(sourceLabel);
    cells[1][0]->addWidget(source, 1);

    gainLabel = new QLabel(tr("Gain"));
    gain = new QComboBox;
    const int nGains = hx6620fp_gainCount();
    // Item i shows gainArr[i]; setHwConfig() and readBack() rely on box index and table index
    // being the same.
    for (int i = 0; i < nGains; ++i)
        gain->addItem(tr("%1").arg(gainArr[i]));
    gain->setToolTip(tr("Selects the Gain for the input signal line\nfor channel %1.").arg(chan));
    cells[2][0]->addWidget(gainLabel);
    cells[2][0]->addWidget(gain, 1);

    offsetLabel = new QLabel(tr("Offset"));
    offset = new QDoubleSpinBox;
    offset->setRange(hx6620_cardFacts::minOffset, hx6620_cardFacts::maxOffset);
    offset->setSingleStep(0.1);
    offset->setDecimals(3);
    offset->setAlignment(Qt::AlignCenter);
    // Typed text goes to the card once it is committed (Return, leaving the field); the arrows
    // and the wheel still send at once.
    offset->setKeyboardTracking(false);
    offset->setValue(0.0);
    offset->setToolTip(tr("Selects the offset for input signal line\nfor channel %1.\nOffset will be applied only "
                          "if Single-Ended\nmode was selected for given channel.")
                           .arg(chan));
    cells[0][1]->addWidget(offsetLabel);
    cells[0][1]->addWidget(offset, 1);

    coupLabel = new QLabel(tr("Coupling"));
    coup = new hx6500fp_binSwitch("AC", "DC", 0);
    coup->setToolTip(tr("Selects AC or DC coupling for\ninput signal line for channel %1").arg(chan));
    cells[1][1]->addWidget(coupLabel);
    cells[1][1]->addWidget(coup);
    cells[1][1]->addStretch();

    termLabel = new QLabel(tr("Termination"));
    term = new hx6500fp_binSwitch("1 Mohm", "50 Ohm", 0);
    term->setValue(1);
    term->setToolTip(
        tr("Selects 1 Mohm or 50 Ohm Front-End termination for\ninput signal line for channel %1").arg(chan));
    cells[2][1]->addWidget(termLabel);
    cells[2][1]->addWidget(term);
    cells[2][1]->addStretch();

    // The help texts of What's This mode are the tooltips.
    for (QWidget *w : std::initializer_list<QWidget *>{enabled, source, gain, offset, coup, term})
        w->setWhatsThis(w->toolTip());

    // Connected last, so that the start values set above write nothing to the card. The combo
    // boxes' activated comes from the user's choice only, while the spin box's valueChanged also
    // follows setValue().
    connect(source, QOverload<int>::of(&QComboBox::activated), this, &hx6620fp_chanConfigTab::setHwConfig);
    connect(gain, QOverload<int>::of(&QComboBox::activated), this, &hx6620fp_chanConfigTab::setHwConfig);
    connect(coup, &hx6500fp_binSwitch::valueChanged, this, &hx6620fp_chanConfigTab::setHwConfig);
    connect(term, &hx6500fp_binSwitch::valueChanged, this, &hx6620fp_chanConfigTab::setHwConfig);
    connect(offset, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &hx6620fp_chanConfigTab::setHwConfig);
}

void hx6620fp_chanConfigTab::setHwConfig()
{
    if (demo)
        return;
    if (applying) {
        // A control took the card's value during the read-back.
        echoPending = true;
        return;
    }
    // An empty gain list leaves the box without a current item: send the table's first entry.
    const int gainIdx = gain->currentIndex();
    const ViUInt16 gainValue = gainArr[gainIdx >= 0 && gainIdx < hx6620_GAIN_COUNT ? gainIdx : 0];
    const ViStatus status = hx6620_setChanConfig(d_vi, chan, source->currentIndex(), ViUInt16(coup->value()),
                                                 gainValue, offset->value(), ViUInt16(term->value()));
    checkDriverStatus(status, "hx6620_setChanConfig(d_vi, this->chan, source->currentIndex(), coup->value(), "
                              "gainArr[gain->currentIndex()], offset->value(), term->value())");
    // Done whatever the write's status was, so that the controls go back to what the card reports.
    getHwConfig();
}

void hx6620fp_chanConfigTab::getHwConfig()
{
    readBack(true);
}

void hx6620fp_chanConfigTab::showCardSettings()
{
    readBack(false);
}

void hx6620fp_chanConfigTab::readBack(bool mayWriteAgain)
{
    if (demo)
        return;
    // Preset from the controls so that a failing read leaves them as they are.
    ViInt16 src = ViInt16(source->currentIndex());
    ViInt16 cp = ViInt16(coup->value());
    const int gainIdx = gain->currentIndex();
    ViUInt16 gn = gainIdx >= 0 ? gainArr[gainIdx] : 0;
    ViReal64 off = offset->value();
    ViInt16 tm = ViInt16(term->value());
    const ViStatus status = hx6620_getChanConfig(d_vi, chan, &src, &cp, &gn, &off, &tm);
    checkDriverStatus(status, "hx6620_getChanConfig(d_vi, this->chan, &src, &cp, &gn, &off, &tm)");
    // Negative codes are errors in VISA; a warning is positive and its values are still shown.
    if (status < 0)
        return;

    // The setters below can call setHwConfig() before they return. Without this flag the first
    // changed control would write a mix of new and old settings to the card.
    applying = true;
    echoPending = false;
    if (src >= 0 && src < source->count())
        source->setCurrentIndex(src);
    coup->setValue(cp);
    term->setValue(tm);
    // NaN and infinity are skipped; a finite value is rounded to three decimals and held within
    // the box's range.
    if (std::isfinite(off))
        offset->setValue(off);
    // Only entries that are items of the box can be selected.
    for (int i = 0; i < gain->count(); ++i)
        if (gainArr[i] == gn) {
            // setCurrentIndex() does not emit activated, so a different gain or source alone
            // leaves echoPending unset.
            gain->setCurrentIndex(i);
            break;
        }
    applying = false;

    // The card differs from what was shown: one more write with its values, no more.
    if (echoPending && !followUp && mayWriteAgain) {
        // For example, the box shows 0.100 and the card reports 0.1234: the box takes 0.123,
        // echoPending is set and 0.123 is written. That write's own read-back finds followUp set
        // and stops there, even if the card answers differently again.
        echoPending = false;
        followUp = true;
        setHwConfig();
        followUp = false;
    }
    echoPending = false;
}
