/*
 * Builds the frame that instrument panels derive from: a header, an empty content area and a
 * column of standard buttons, some of them hidden until a panel asks for them. User actions arrive
 * as button toggles; private slots adapt icon, caption and help text and then emit signals, which
 * the derived panel turns into device work. Starting an acquisition locks the other start button,
 * and stopping locks both until enableStart or userBreak releases them. The built flag, set at the
 * end of the constructor, decides whether a layout goes to the frame or to the content area.
 */
#include "hx6500fp_pointNumbers.h"
#include "hx6500fp_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWhatsThis>

#include "hx6500fp_helpText.h"
#include "hx6500fp_led.h"
#include "hx6500fp_messages.h"

namespace {

// Window icon: a small instrument with a trace on its screen and a lit lamp.
const char *const windowIconXpm[] = {
    "16 16 4 1",
    "g c #A0A0A0",
    "n c #1A2C5E",
    "w c #FFFFFF",
    "l c #00C000",
    "gggggggggggggggg",
    "gnnnnnnnnnnnnnng",
    "gnnnnwwnnnnnnnng",
    "gnnnwnnwnnnnnnng",
    "gnnwnnnnwnnnnnng",
    "gnwnnnnnnwnnnnwg",
    "gnnnnnnnnnwnnwng",
    "gnnnnnnnnnnwwnng",
    "gnnnnnnnnnnnnnng",
    "gggggggggggggggg",
    "gggggggggggggggg",
    "ggllggwwwwwwwwgg",
    "ggllggwwwwwwwwgg",
    "gggggggggggggggg",
    "gggggggggggggggg",
    "gggggggggggggggg",
};

// Green triangle for a single run. In XPM the first string gives columns, rows, colours and
// characters per pixel: "12 12 2 1" must be followed by 2 colour lines and 12 rows of 12
// characters, so an edit has to keep header and rows in step.
const char *const singleStartXpm[] = {
    "12 12 2 1",
    "  c None",
    "g c #008000",
    "            ",
    "  g         ",
    "  ggg       ",
    "  ggggg     ",
    "  ggggggg   ",
    "  ggggggggg ",
    "  ggggggggg ",
    "  ggggggg   ",
    "  ggggg     ",
    "  ggg       ",
    "  g         ",
    "            ",
};

// Two green triangles side by side, for the repetitive run.
const char *const contStartXpm[] = {
    "12 12 2 1",
    "  c None",
    "g c #008000",
    "            ",
    " g     g    ",
    " gg    gg   ",
    " ggg   ggg  ",
    " gggg  gggg ",
    " ggggg ggggg",
    " ggggg ggggg",
    " gggg  gggg ",
    " ggg   ggg  ",
    " gg    gg   ",
    " g     g    ",
    "            ",
};

// Dark red square that either start button shows while its acquisition is running.
const char *const stopXpm[] = {
    "12 12 2 1",
    "  c None",
    "r c #800000",
    "            ",
    " rrrrrrrrrr ",
    " rrrrrrrrrr ",
    " rrrrrrrrrr ",
    " rrrrrrrrrr ",
    " rrrrrrrrrr ",
    " rrrrrrrrrr ",
    " rrrrrrrrrr ",
    " rrrrrrrrrr ",
    " rrrrrrrrrr ",
    " rrrrrrrrrr ",
    "            ",
};

// Arrow with a question mark.
const char *const whatsThisXpm[] = {
    "20 17 3 1",
    "  c None",
    "# c #000000",
    ". c #FFFFFF",
    "#                   ",
    "##                  ",
    "#.#                 ",
    "#..#                ",
    "#...#      ######   ",
    "#....#    ##....##  ",
    "#.....#   #..##..#  ",
    "#......#  ####...#  ",
    "#.......#    #..##  ",
    "#........#  #..##   ",
    "#.....##### #..#    ",
    "#..#..#     #..#    ",
    "#.# #..#    ####    ",
    "##  #..#            ",
    "     #..#   ####    ",
    "     #..#   #..#    ",
    "      ##    ####    "
};

// Shared by the constructor and startContToggledSlot, so that after a run the button gets back the
// same help it began with.
const char *const repetitiveText =
    "<html>Starts the repetitive data acquisition (or continuous data acquisition, when file storage option is "
    "turned on)</html>";

// The label is created without a parent; the layout it is added to gives it one. If the picture
// cannot be loaded the label simply stays empty and the header still works.
QLabel *pictureLabel(const char *resource)
{
    auto *label = new QLabel;
    const QPixmap pm(QString::fromLatin1(resource));
    if (!pm.isNull())
        label->setPixmap(pm);
    return label;
}

// With tooltip false an existing tooltip is left as it is, not cleared.
void setHelp(QPushButton *button, const char *text, bool tooltip)
{
    button->setWhatsThis(QString::fromLatin1(text));
    if (tooltip)
        button->setToolTip(button->whatsThis());
}

} // namespace

// These functions build a new pixmap from the XPM data on every call. Qt needs the application
// object to exist before a QPixmap is made.
QPixmap hx6500fp_app::windowIconPixmap() { return QPixmap(windowIconXpm); }
QPixmap hx6500fp_app::singleStartPixmap() { return QPixmap(singleStartXpm); }
QPixmap hx6500fp_app::contStartPixmap() { return QPixmap(contStartXpm); }
QPixmap hx6500fp_app::stopPixmap() { return QPixmap(stopXpm); }
QPixmap hx6500fp_app::whatsThisPixmap() { return QPixmap(whatsThisXpm); }

// Order matters here: style, locale and help come first, then the layouts, then the widgets that
// fill them. Controls are created in the order in which they appear in the column, from top to
// bottom.
hx6500fp_app::hx6500fp_app() : QWidget(nullptr)
{
    // Plastique lives in a plugin since Qt 5; Fusion stands in when it is missing.
    QStyle *style = QStyleFactory::create(QStringLiteral("Plastique"));
    // The factory returns null for a style it does not know. QApplication takes ownership of the
    // style it is given, so nothing is deleted here.
    if (!style)
        style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (style)
        QApplication::setStyle(style);
    // Numbers in one form whatever the user's locale: the fields, the plot's scales and the
    // read-outs all use the point (Qt's number texts follow its default locale).
    QLocale::setDefault(hx6500fp_pointLocale());
    // Setting the locale on this widget as well passes it on to the child widgets, which inherit
    // their parent's locale.
    setLocale(hx6500fp_pointLocale());
    built = false;
    hx6500fp_helpText::install();

    // Spacing is derived from the font height so that the frame scales with the text: a height of
    // 17 gives gaps of 17 and, by integer division, half gaps of 8.
    const int h = QFontMetrics(font()).height();
    const int h2 = h / 2;

    auto *mainLayout = new QVBoxLayout;
    mainLayout->setSpacing(h);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(0);
    auto *bodyRow = new QHBoxLayout;
    bodyRow->setSpacing(h);
    bodyRow->setContentsMargins(h2, 0, 0, h2);
    // Kept as a member so that derived panels can add their own controls to the column.
    controlColumn = new QVBoxLayout;
    controlColumn->setSpacing(h2);
    controlColumn->setContentsMargins(0, 0, h2, h2);
    auto *ledLayout = new QVBoxLayout;
    ledLayout->setSpacing(h);

    mainLayout->addLayout(headerRow);
    mainLayout->addLayout(bodyRow);
    contentArea = new QWidget;
    contentArea->setObjectName(QStringLiteral("contentArea"));
    bodyRow->addWidget(contentArea);
    bodyRow->addLayout(controlColumn);
    // built is still false, so this installs mainLayout on the frame itself. Were the flag already
    // set, the layout would land on contentArea, which is one of its own items.
    setContentLayout(mainLayout);
    setWindowIcon(QIcon(windowIconPixmap()));

    // Header
    headerRow->addWidget(pictureLabel(":/halvex-logo.bmp"));
    titleLabel = new QLabel;
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setStyleSheet(QStringLiteral("QLabel { background-color: #1a2c5e; color: #ffffff; font: bold 20px}"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    headerRow->addWidget(titleLabel);
    // The VXI logo is the starting state; setInterfaceLogo replaces it when the connection turns
    // out to be LXI.
    interfaceLogo = pictureLabel(":/vxi-logo.bmp");
    interfaceLogo->setObjectName(QStringLiteral("interfaceLogo"));
    headerRow->addWidget(interfaceLogo);

    // Lamp group
    auto *ledGroup = new QGroupBox;
    ledGroup->setLayout(ledLayout);
    activeLed = new hx6500fp_led(QStringLiteral("Active"), QColor(Qt::green));
    activeLed->setObjectName(QStringLiteral("activeLed"));
    activeLed->setWhatsThis(QStringLiteral("Green light means that the Soft Front Panel works\nin Real (not Demo) mode."));
    ledLayout->addWidget(activeLed);
    moduleInfo = new QLabel;
    moduleInfo->setObjectName(QStringLiteral("moduleInfo"));
    // Both info lines stay hidden until setModuleInfo or setCardInfo supplies a text that is not
    // empty.
    moduleInfo->hide();
    ledLayout->addWidget(moduleInfo);
    cardInfo = new QLabel;
    cardInfo->setObjectName(QStringLiteral("cardInfo"));
    cardInfo->hide();
    ledLayout->addWidget(cardInfo);
    controlColumn->addWidget(ledGroup);
    controlColumn->addStretch();

    // Autoscale
    autoscaleLabel = new QLabel(QStringLiteral("Autoscale"));
    autoscaleLabel->setAlignment(Qt::AlignCenter);
    autoscaleButton = new QPushButton(QStringLiteral("ON"));
    autoscaleButton->setObjectName(QStringLiteral("autoscaleButton"));
    autoscaleButton->setCheckable(true);
    // Checked before the connect below, so the initial ON state emits no autoscaleToggled. A panel
    // has to assume autoscale is on from the start; the caption "ON" has to match this state.
    autoscaleButton->setChecked(true);
    setHelp(autoscaleButton, "Enables/disables plot autorescale feature", true);
    connect(autoscaleButton, &QPushButton::toggled, this, &hx6500fp_app::autoscaleToggledSlot);
    autoscaleLabel->hide();
    autoscaleButton->hide();
    controlColumn->addWidget(autoscaleLabel);
    controlColumn->addWidget(autoscaleButton);
    controlColumn->addStretch();

    // Identify
    identifyLabel = new QLabel(QStringLiteral("Identify"));
    identifyLabel->setAlignment(Qt::AlignCenter);
    identifyButton = new QPushButton(QStringLiteral("OFF"));
    identifyButton->setObjectName(QStringLiteral("identifyButton"));
    identifyButton->setCheckable(true);
    // The initial state is OFF, in agreement with the caption, and is set before the connect like
    // that of the autoscale button.
    identifyButton->setChecked(false);
    setHelp(identifyButton, "Enables/disables visual identification mechanism", true);
    connect(identifyButton, &QPushButton::toggled, this, &hx6500fp_app::identToggledSlot);
    identifyLabel->hide();
    identifyButton->hide();
    controlColumn->addWidget(identifyLabel);
    controlColumn->addWidget(identifyButton);
    controlColumn->addStretch();

    // Acquisition buttons
    singleButton = new QPushButton;
    singleButton->setObjectName(QStringLiteral("singleButton"));
    singleButton->setIcon(QIcon(singleStartPixmap()));
    // Checkable, so one button both starts and stops: checked means running. The slot hangs on
    // toggled rather than clicked, so it also runs when userBreak toggles the button from code.
    singleButton->setCheckable(true);
    setHelp(singleButton, "Starts the single-shot data acquisition", true);
    connect(singleButton, &QPushButton::toggled, this, &hx6500fp_app::startToggledSlot);
    contButton = new QPushButton;
    contButton->setObjectName(QStringLiteral("contButton"));
    contButton->setIcon(QIcon(contStartPixmap()));
    contButton->setCheckable(true);
    setHelp(contButton, repetitiveText, true);
    connect(contButton, &QPushButton::toggled, this, &hx6500fp_app::startContToggledSlot);
    // No method of this class shows the two start buttons again; a panel that acquires data has to
    // make them visible itself.
    singleButton->hide();
    contButton->hide();
    controlColumn->addWidget(singleButton);
    controlColumn->addWidget(contButton);
    controlColumn->addStretch();

    // Reset
    resetButton = new QPushButton(QStringLiteral("Reset Device"));
    resetButton->setObjectName(QStringLiteral("resetButton"));
    setHelp(resetButton, "Reset the device to the default state", true);
    // Signal joined to signal: the frame does nothing to the device itself, it passes the click on
    // to the derived panel.
    connect(resetButton, &QPushButton::clicked, this, &hx6500fp_app::resetPressed);
    controlColumn->addWidget(resetButton);
    controlColumn->addStretch();

    // Help, About, Close
    whatsThisButton = new QPushButton;
    whatsThisButton->setObjectName(QStringLiteral("whatsThisButton"));
    const QPixmap wt = whatsThisPixmap();
    whatsThisButton->setIcon(QIcon(wt));
    whatsThisButton->setIconSize(wt.size());
    setHelp(whatsThisButton, "Show on-line help for Instrument Soft Front Panel components", false);
    connect(whatsThisButton, &QPushButton::clicked, this, &hx6500fp_app::enterWIT);
    controlColumn->addWidget(whatsThisButton);

    // Not connected here, since aboutDialog is still null; the derived panel creates the dialog
    // and connects the button to it.
    aboutButton = new QPushButton(QStringLiteral("About"));
    aboutButton->setObjectName(QStringLiteral("aboutButton"));
    setHelp(aboutButton, "Displays \"About\" panel", false);
    controlColumn->addWidget(aboutButton);

    closeButton = new QPushButton(QStringLiteral("Close"));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    setHelp(closeButton, "Close main panel and terminates program", false);
    // close() leads to closeEvent, so this button asks the same question as the window's own close
    // control.
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    controlColumn->addWidget(closeButton);

    // From here on setContentLayout serves the derived panel and fills contentArea.
    built = true;
    // Keeps the window from being made smaller than the minimum its contents need, also when
    // hidden controls appear later.
    mainLayout->setSizeConstraint(QLayout::SetMinimumSize);
    centerOnScreen(this);
}

hx6500fp_app::~hx6500fp_app() = default;

// Qt does not replace a layout that a widget already has: a second call after construction leaves
// the first layout in place unless that one was deleted before.
void hx6500fp_app::setContentLayout(QLayout *layout)
{
    if (built)
        contentArea->setLayout(layout);
    else
        setLayout(layout);
}

void hx6500fp_app::setTitleText(const QString &text)
{
    titleLabel->setText(text);
}

// The change goes one way: after a call with true, a call with false does not bring the VXI logo
// back.
void hx6500fp_app::setInterfaceLogo(bool lxi)
{
    if (!lxi)
        return;
    const QPixmap pm(QStringLiteral(":/lxi-logo.bmp"));
    // Without the LXI picture the label is emptied, because the VXI logo left in place would name
    // the wrong interface.
    if (pm.isNull())
        interfaceLogo->clear();
    else
        interfaceLogo->setPixmap(pm);
}

namespace {

// Common to the module and card lines. In demo mode the texts arrive empty, so the lines vanish
// while their help text is still stored.
void setInfoLine(QLabel *line, const QString &text, const QString &whatsThis)
{
    line->setText(text);
    line->setVisible(!text.isEmpty());
    if (!whatsThis.isEmpty())
        line->setWhatsThis(whatsThis);
}

} // namespace

void hx6500fp_app::setModuleInfo(const QString &text, const QString &whatsThis)
{
    setInfoLine(moduleInfo, text, whatsThis);
}

void hx6500fp_app::setCardInfo(const QString &text, const QString &whatsThis)
{
    setInfoLine(cardInfo, text, whatsThis);
}

void hx6500fp_app::setDemoMode(bool demo)
{
    activeLed->setValue(demo ? 0 : 1);
}

// Showing the control also sets the window to 800 by 600, overriding any size it had; hiding it
// leaves the size alone. Call it before applying a size of your own.
void hx6500fp_app::showAutoscale(bool show)
{
    autoscaleLabel->setVisible(show);
    autoscaleButton->setVisible(show);
    if (show)
        resize(800, 600);
}

void hx6500fp_app::showIdentify(bool show)
{
    identifyLabel->setVisible(show);
    identifyButton->setVisible(show);
}

void hx6500fp_app::enterWIT()
{
    QWhatsThis::enterWhatsThisMode();
}

// Ends a running acquisition from code. toggle() runs the matching slot at once, which emits
// stopCont or breakSingle and disables both buttons, so the enabling must come last; placed
// earlier it would be undone and the buttons would stay grey. With nothing running, it just
// enables both.
void hx6500fp_app::userBreak()
{
    if (contButton->isChecked())
        contButton->toggle();
    if (singleButton->isChecked())
        singleButton->toggle();
    singleButton->setEnabled(true);
    contButton->setEnabled(true);
}

// To be called once a stopped acquisition has really ended. It does not touch the checked state,
// so icons and help texts stay as the toggle slots left them.
void hx6500fp_app::enableStart()
{
    contButton->setEnabled(true);
    singleButton->setEnabled(true);
}

// The caption changes before the signal goes out, so receivers already see the button in its new
// state.
void hx6500fp_app::autoscaleToggledSlot(bool status)
{
    autoscaleButton->setText(status ? QStringLiteral("ON") : QStringLiteral("OFF"));
    emit autoscaleToggled(status);
}

void hx6500fp_app::identToggledSlot(bool status)
{
    identifyButton->setText(status ? QStringLiteral("ON") : QStringLiteral("OFF"));
    emit identToggled(status);
}

// Runs on both edges of the single-shot button. Checked: it becomes a stop button, the repetitive
// button is locked and startSingle is emitted. Unchecked: the start look returns and breakSingle
// is emitted.
void hx6500fp_app::startToggledSlot(bool status)
{
    if (status) {
        singleButton->setIcon(QIcon(stopPixmap()));
        setHelp(singleButton, "Breaks the Single-Shot Data Acquisition", true);
        // Locks out the other mode, so that the user cannot start two acquisitions at once. The
        // single button stays enabled because it now serves as the stop button.
        contButton->setEnabled(false);
        emit startSingle();
    } else {
        singleButton->setIcon(QIcon(singleStartPixmap()));
        setHelp(singleButton, "Starts the Single-Shot Data Acquisition", true);
        // Both buttons are locked before the signal is emitted, so a receiver that calls
        // enableStart directly from breakSingle has the last word. If nobody calls enableStart or
        // userBreak, they remain disabled.
        singleButton->setEnabled(false);
        contButton->setEnabled(false);
        emit breakSingle();
    }
}

// Mirror image of startToggledSlot for the repetitive run, with startCont and stopCont as its
// signals. Here too a stop leaves both buttons disabled until enableStart or userBreak.
void hx6500fp_app::startContToggledSlot(bool status)
{
    if (status) {
        contButton->setIcon(QIcon(stopPixmap()));
        setHelp(contButton, "Stops the Data Acquisition process", true);
        singleButton->setEnabled(false);
        emit startCont();
    } else {
        contButton->setIcon(QIcon(contStartPixmap()));
        setHelp(contButton, repetitiveText, true);
        // The single button is already disabled if the run began here; repeating it covers an
        // enableStart call made while the run was still going.
        singleButton->setEnabled(false);
        contButton->setEnabled(false);
        emit stopCont();
    }
}

// The question box runs its own event loop, so timers and signals of the panel keep being served
// while it is open. Dismissing it with Escape counts as No, and ignoring the event keeps the
// window open.
void hx6500fp_app::closeEvent(QCloseEvent *event)
{
    const QMessageBox::StandardButton answer =
        QMessageBox::question(QApplication::activeWindow(),
                              QStringLiteral("Korvid ") + hx6500fp_modelText() + QStringLiteral(" SFP"),
                              QStringLiteral("Do you really want to exit?"), QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        event->accept();
    else
        event->ignore();
}
