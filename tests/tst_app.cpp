/*
 * Checks a Qt main frame of an instrument panel from outside: its initial state, layout, help
 * texts, icons, button signals and the question asked on closing. The test object runs its slots
 * through Qt Test in one QApplication, and slots that need a frame build a fresh one, drive it by
 * clicks or setters and compare widgets and signal counts. The same executable has a second role:
 * with a certain environment variable set, main runs a real event loop around one frame instead of
 * the tests. The last test starts that role as a child process and judges it by its exit code. The
 * model text must be set before frames are built, which both roles do first.
 */
#include <QtTest>

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QProcess>
#include <QStyle>
#include <QTimer>
#include <QWhatsThis>

#include "ModalAnswerer.h"
#include "hx6500fp_app.h"
#include "hx6500fp_messages.h"

namespace {

// Only the presence of this variable matters, not its value. acceptedCloseEndsEventLoop sets it
// for the child and main looks for it.
const char *const childVariable = "SFP_TST_APP_CHILD";
// Shared by two tests, because the repetitive button carries this same text both after
// construction and after a run has been stopped.
const QString repetitiveText = QStringLiteral(
    "<html>Starts the repetitive data acquisition (or continuous data acquisition, when file storage option is "
    "turned on)</html>");

// Asks the icon for its default Normal mode and Off state, so the result does not depend on the
// button being disabled or checked. That lets acquisitionButtons compare icons in every phase of a
// run. QImage equality also depends on the pixel format, hence the conversion to ARGB32 here and
// in the helpers below.
QImage iconImage(const QPushButton *b)
{
    return b->icon().pixmap(12, 12).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage image(const QPixmap &pm)
{
    return pm.toImage().convertToFormat(QImage::Format_ARGB32);
}

// A label without a pixmap gives a null image, which is unequal to any image that was really
// loaded.
QImage labelImage(const QLabel *l)
{
    const QPixmap pm = l->pixmap(Qt::ReturnByValue);
    return pm.isNull() ? QImage() : image(pm);
}

QImage resourceImage(const char *name)
{
    return QImage(QString::fromLatin1(name)).convertToFormat(QImage::Format_ARGB32);
}

// Exact match including alpha: qRgb() yields a fully opaque value, for example 0xFF008000 for
// (0x00, 0x80, 0x00), so a half-transparent pixel of the same colour does not count.
bool hasColour(const QPixmap &pm, QRgb rgb)
{
    const QImage img = image(pm);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == rgb)
                return true;
    return false;
}

// Child: the frame as the only window; the close question answered Yes ends the event loop.
int childMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Set before the frame is built, as initTestCase does for the test process.
    hx6500fp_setModelText(QStringLiteral("6620"));
    hx6500fp_app frame;
    frame.show();
    ModalAnswerer answerer;
    // The answer is set up before the event loop starts, so it is in place when the queued click
    // raises the question.
    answerer.answer(QMessageBox::Yes);
    // A zero timer fires only once exec() is running, so the close request is handled inside the
    // loop that it is meant to end.
    QTimer::singleShot(0, frame.closeButton, &QPushButton::click);
    // Turns a loop that does not end into exit code 5 after 30 s. _Exit leaves at once without
    // running destructors, so nothing that hangs during cleanup can hold the process up.
    QTimer::singleShot(30000, &app, [] { std::_Exit(5); }); // never reached when the loop ends
    app.exec();
    return 0;
}

} // namespace

// Qt Test calls the private slots in order of declaration; a slot named like a test plus _data
// fills a table, and the test then runs once per row. QVERIFY and QCOMPARE return from the slot on
// failure, so a check on a pointer or count protects the lines after it. Since the class with
// Q_OBJECT lives in a .cpp file, the moc output has to be included at the end.
class tst_app : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. The window title expected in closeQuestion contains this number,
    // so the two must be changed together.
    void initTestCase() { hx6500fp_setModelText(QStringLiteral("6620")); }

    void construction()
    {
        hx6500fp_app f;
        QVERIFY(f.built);
        QVERIFY(!f.parentWidget());
        QVERIFY(f.isWindow());
        QVERIFY(!f.aboutDialog);
        // The constructor's own layout went to the frame, holding the content area.
        QVERIFY(f.layout());
        QVERIFY(f.isAncestorOf(f.contentArea));
        QVERIFY(!f.contentArea->layout());
        // With SetMinimumSize the layout keeps the frame from being made smaller than its contents
        // need, while still letting it grow.
        QCOMPARE(f.layout()->sizeConstraint(), QLayout::SetMinimumSize);

        const QString style = QApplication::style()->objectName().toLower();
        QVERIFY2(style == "plastique" || style == "fusion", qPrintable(style));

        QCOMPARE(f.autoscaleButton->text(), QString("ON"));
        QVERIFY(f.autoscaleButton->isCheckable() && f.autoscaleButton->isChecked());
        QCOMPARE(f.identifyButton->text(), QString("OFF"));
        QVERIFY(f.identifyButton->isCheckable() && !f.identifyButton->isChecked());
        // The frame is not shown in this test, so isVisible() would be false for every child.
        // isHidden() still tells a widget that was explicitly hidden from one that will appear
        // together with its parent.
        for (QWidget *w : std::initializer_list<QWidget *>{f.autoscaleLabel, f.autoscaleButton, f.identifyLabel,
                                                           f.identifyButton, f.singleButton, f.contButton,
                                                           f.moduleInfo, f.cardInfo})
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
        for (QWidget *w : std::initializer_list<QWidget *>{f.resetButton, f.whatsThisButton, f.aboutButton,
                                                           f.closeButton, f.activeLed, f.titleLabel})
            QVERIFY2(!w->isHidden(), qPrintable(w->objectName()));
        // The lamp starts dark; headerAndLamp shows that setDemoMode(false) is what lights it.
        QCOMPARE(f.activeLed->value(), 0);
        QCOMPARE(f.activeLed->text(), QString("Active"));
        QCOMPARE(f.activeLed->onColor(), QColor(Qt::green));
        QCOMPARE(f.resetButton->text(), QString("Reset Device"));
        QCOMPARE(f.aboutButton->text(), QString("About"));
        QCOMPARE(f.closeButton->text(), QString("Close"));
        QVERIFY(f.whatsThisButton->text().isEmpty());
        QCOMPARE(f.whatsThisButton->iconSize(), QSize(20, 17));
        QCOMPARE(f.titleLabel->alignment(), Qt::AlignCenter);
        QCOMPARE(f.titleLabel->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(labelImage(f.interfaceLogo), resourceImage(":/vxi-logo.bmp"));
        // value(0) returns an invalid size when the icon has no images, so a missing icon fails
        // the comparison instead of reading past the end of the list.
        QCOMPARE(f.windowIcon().availableSizes().value(0), QSize(16, 16));
    }

    // Spacings and margins follow the frame's font height; header and control column in their order.
    void layoutAndOrder()
    {
        hx6500fp_app f;
        const int h = QFontMetrics(f.font()).height();
        // Integer division: a font height of 17 gives h = 17 and h2 = 8. The expected values are
        // computed from the frame's own font, so the test does not depend on the fonts installed.
        const int h2 = h / 2;
        auto *mainLayout = qobject_cast<QVBoxLayout *>(f.layout());
        QVERIFY(mainLayout);
        QCOMPARE(mainLayout->spacing(), h);
        QCOMPARE(mainLayout->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(mainLayout->count(), 2);
        // itemAt(n)->layout() is null when the item is a widget or a spacer, and the cast passes
        // the null on to the check below.
        auto *header = qobject_cast<QHBoxLayout *>(mainLayout->itemAt(0)->layout());
        auto *body = qobject_cast<QHBoxLayout *>(mainLayout->itemAt(1)->layout());
        QVERIFY(header && body);

        QCOMPARE(header->spacing(), 0);
        QCOMPARE(header->count(), 3);
        auto *makerLogo = qobject_cast<QLabel *>(header->itemAt(0)->widget());
        QVERIFY(makerLogo);
        QCOMPARE(labelImage(makerLogo), resourceImage(":/halvex-logo.bmp"));
        QCOMPARE(header->itemAt(1)->widget(), f.titleLabel);
        QCOMPARE(header->itemAt(2)->widget(), f.interfaceLogo);
        QCOMPARE(f.titleLabel->styleSheet(),
                 QString("QLabel { background-color: #1a2c5e; color: #ffffff; font: bold 20px}"));
        QCOMPARE(f.titleLabel->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);

        QCOMPARE(body->spacing(), h);
        // Order is left, top, right, bottom. The body leaves its right margin at 0 because the
        // control column brings its own right margin of h2. At the bottom both apply, so with h2 =
        // 8 the column's contents end 16 pixels above the edge of the body.
        QCOMPARE(body->contentsMargins(), QMargins(h2, 0, 0, h2));
        QCOMPARE(body->count(), 2);
        QCOMPARE(body->itemAt(0)->widget(), f.contentArea);
        QCOMPARE(body->itemAt(1)->layout(), f.controlColumn);
        QCOMPARE(f.controlColumn->spacing(), h2);
        QCOMPARE(f.controlColumn->contentsMargins(), QMargins(0, 0, h2, h2));

        auto *lamps = qobject_cast<QGroupBox *>(f.controlColumn->itemAt(0)->widget());
        QVERIFY(lamps);
        QVERIFY(lamps->title().isEmpty());
        QCOMPARE(lamps->layout()->spacing(), h);
        QCOMPARE(lamps->layout()->count(), 3);
        QCOMPARE(lamps->layout()->itemAt(0)->widget(), f.activeLed);
        QCOMPARE(lamps->layout()->itemAt(1)->widget(), f.moduleInfo);
        QCOMPARE(lamps->layout()->itemAt(2)->widget(), f.cardInfo);

        // Maps widgets to short names so that the whole column can be compared as one list, and a
        // failure shows where the order differs. Capitalised names are the labels, lower-case ones
        // the buttons below them.
        const QList<QPair<QWidget *, QString>> names{
            {lamps, "lamps"},
            {f.autoscaleLabel, "Autoscale"},
            {f.autoscaleButton, "autoscale"},
            {f.identifyLabel, "Identify"},
            {f.identifyButton, "identify"},
            {f.singleButton, "single"},
            {f.contButton, "cont"},
            {f.resetButton, "reset"},
            {f.whatsThisButton, "help"},
            {f.aboutButton, "about"},
            {f.closeButton, "close"}};
        QStringList column;
        for (int i = 0; i < f.controlColumn->count(); ++i) {
            QLayoutItem *item = f.controlColumn->itemAt(i);
            // Stays "?" for an item that is neither a spacer nor a listed widget, so an unexpected
            // addition to the column fails the comparison.
            QString name = QStringLiteral("?");
            // A stretch expands vertically while fixed spacing does not, which is how the two
            // kinds of spacer are told apart.
            if (item->spacerItem())
                name = item->expandingDirections() & Qt::Vertical ? QStringLiteral("stretch") : QStringLiteral("space");
            for (const auto &n : names)
                if (item->widget() == n.first)
                    name = n.second;
            column << name;
        }
        QCOMPARE(column, QStringList({"lamps", "stretch", "Autoscale", "autoscale", "stretch", "Identify", "identify",
                                      "stretch", "single", "cont", "stretch", "reset", "stretch", "help", "about",
                                      "close"}));
        QCOMPARE(f.autoscaleLabel->text(), QString("Autoscale"));
        QCOMPARE(f.autoscaleLabel->alignment(), Qt::AlignCenter);
        QCOMPARE(f.identifyLabel->text(), QString("Identify"));
        QCOMPARE(f.identifyLabel->alignment(), Qt::AlignCenter);
    }

    // The first column is the object name used for the lookup, so renaming a widget's objectName
    // breaks its row. The last column says whether the tooltip repeats the help text; where it is
    // false the tooltip must be empty.
    void helpTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("whatsThis");
        QTest::addColumn<bool>("tooltip");
        QTest::newRow("autoscale") << "autoscaleButton" << "Enables/disables plot autorescale feature" << true;
        QTest::newRow("identify") << "identifyButton" << "Enables/disables visual identification mechanism" << true;
        // This is the text after construction. Once a run has been broken off the button shows a
        // differently capitalised version, which acquisitionButtons expects.
        QTest::newRow("single") << "singleButton" << "Starts the single-shot data acquisition" << true;
        QTest::newRow("cont") << "contButton" << repetitiveText << true;
        QTest::newRow("reset") << "resetButton" << "Reset the device to the default state" << true;
        QTest::newRow("help") << "whatsThisButton" << "Show on-line help for Instrument Soft Front Panel components"
                              << false;
        QTest::newRow("about") << "aboutButton" << "Displays \"About\" panel" << false;
        QTest::newRow("close") << "closeButton" << "Close main panel and terminates program" << false;
        QTest::newRow("lamp") << "activeLed"
                              << "Green light means that the Soft Front Panel works\nin Real (not Demo) mode." << false;
    }
    void helpTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, whatsThis);
        QFETCH(bool, tooltip);
        hx6500fp_app f;
        QWidget *w = f.findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->whatsThis(), whatsThis);
        QCOMPARE(w->toolTip(), tooltip ? whatsThis : QString());
    }

    // These pixmaps come from static functions and need no frame, only the running application.
    // The sizes matter to other tests: iconImage asks for 12x12, and construction expects an icon
    // size of 20x17 on the help button.
    void builtInImages()
    {
        QCOMPARE(hx6500fp_app::windowIconPixmap().size(), QSize(16, 16));
        QCOMPARE(hx6500fp_app::singleStartPixmap().size(), QSize(12, 12));
        QCOMPARE(hx6500fp_app::contStartPixmap().size(), QSize(12, 12));
        QCOMPARE(hx6500fp_app::stopPixmap().size(), QSize(12, 12));
        QCOMPARE(hx6500fp_app::whatsThisPixmap().size(), QSize(20, 17));
        QVERIFY(hasColour(hx6500fp_app::singleStartPixmap(), qRgb(0x00, 0x80, 0x00)));
        QVERIFY(hasColour(hx6500fp_app::contStartPixmap(), qRgb(0x00, 0x80, 0x00)));
        QVERIFY(hasColour(hx6500fp_app::stopPixmap(), qRgb(0x80, 0x00, 0x00)));
        QVERIFY(hasColour(hx6500fp_app::whatsThisPixmap(), qRgb(0, 0, 0)));
        QVERIFY(hasColour(hx6500fp_app::whatsThisPixmap(), qRgb(0xFF, 0xFF, 0xFF)));
        // The two start icons must differ, or the icon checks in userBreak and acquisitionButtons
        // could not notice that they had been swapped.
        QVERIFY(image(hx6500fp_app::singleStartPixmap()) != image(hx6500fp_app::contStartPixmap()));
    }

    void autoscaleAndIdentify()
    {
        hx6500fp_app f;
        QSignalSpy autoscale(&f, &hx6500fp_app::autoscaleToggled);
        QSignalSpy ident(&f, &hx6500fp_app::identToggled);
        // Autoscale starts as ON, so the first click reports false and the second true. Identify
        // starts as OFF, so its first click reports true.
        f.autoscaleButton->click();
        QCOMPARE(f.autoscaleButton->text(), QString("OFF"));
        f.autoscaleButton->click();
        QCOMPARE(f.autoscaleButton->text(), QString("ON"));
        QCOMPARE(autoscale.count(), 2);
        QCOMPARE(autoscale.at(0).at(0).toBool(), false);
        QCOMPARE(autoscale.at(1).at(0).toBool(), true);
        f.identifyButton->click();
        QCOMPARE(f.identifyButton->text(), QString("ON"));
        QCOMPARE(ident.count(), 1);
        QCOMPARE(ident.at(0).at(0).toBool(), true);
        // Still 2: clicking Identify must not raise the autoscale signal.
        QCOMPARE(autoscale.count(), 2);
    }

    // The acquisition buttons: start, break/stop, enableStart.
    void acquisitionButtons_data()
    {
        QTest::addColumn<bool>("single");
        QTest::newRow("single-shot") << true;
        QTest::newRow("repetitive") << false;
    }
    // Follows one button through a full cycle: idle, running, ended but locked, and idle again
    // after enableStart(). The row only swaps which button is run and which is other, so both
    // kinds of acquisition must obey the same rules.
    void acquisitionButtons()
    {
        QFETCH(bool, single);
        hx6500fp_app f;
        QPushButton *run = single ? f.singleButton : f.contButton;
        QPushButton *other = single ? f.contButton : f.singleButton;
        const QImage startIcon = image(single ? hx6500fp_app::singleStartPixmap() : hx6500fp_app::contStartPixmap());
        // Choosing the signal with ?: works because the signals of each pair have the same
        // signature.
        QSignalSpy started(&f, single ? &hx6500fp_app::startSingle : &hx6500fp_app::startCont);
        QSignalSpy ended(&f, single ? &hx6500fp_app::breakSingle : &hx6500fp_app::stopCont);
        QSignalSpy otherStarted(&f, single ? &hx6500fp_app::startCont : &hx6500fp_app::startSingle);

        QCOMPARE(iconImage(run), startIcon);
        run->click();
        QVERIFY(run->isChecked() && run->isEnabled());
        // While one kind of acquisition runs the other cannot be started, and the running button
        // itself serves as the stop button.
        QVERIFY(!other->isEnabled());
        QCOMPARE(iconImage(run), image(hx6500fp_app::stopPixmap()));
        const QString running = single ? QStringLiteral("Breaks the Single-Shot Data Acquisition")
                                       : QStringLiteral("Stops the Data Acquisition process");
        QCOMPARE(run->whatsThis(), running);
        QCOMPARE(run->toolTip(), running);
        QCOMPARE(started.count(), 1);
        QCOMPARE(ended.count(), 0);

        // The second click asks for the end of the run. The icon and texts go back to idle at
        // once, but both buttons are locked until enableStart() is called.
        run->click();
        QVERIFY(!run->isChecked());
        QVERIFY(!run->isEnabled() && !other->isEnabled());
        QCOMPARE(iconImage(run), startIcon);
        const QString idle = single ? QStringLiteral("Starts the Single-Shot Data Acquisition") : repetitiveText;
        QCOMPARE(run->whatsThis(), idle);
        QCOMPARE(run->toolTip(), idle);
        QCOMPARE(ended.count(), 1);

        // Disabled until the panel says the acquisition has really ended.
        run->click();
        // click() does nothing on a disabled button, so the start count stays at 1.
        QCOMPARE(started.count(), 1);
        f.enableStart();
        QVERIFY(run->isEnabled() && other->isEnabled());
        QVERIFY(!run->isChecked() && !other->isChecked());
        QCOMPARE(otherStarted.count(), 0);
    }

    void userBreak_data()
    {
        QTest::addColumn<int>("state"); // 0 idle, 1 single running, 2 repetitive running, 3 after a break
        QTest::addColumn<int>("breaks");
        QTest::addColumn<int>("stops");
        QTest::newRow("idle") << 0 << 0 << 0;
        QTest::newRow("single running") << 1 << 1 << 0;
        QTest::newRow("repetitive running") << 2 << 0 << 1;
        QTest::newRow("after break") << 3 << 0 << 0;
    }
    // userBreak() must leave both buttons released, enabled and with their start icons from every
    // state. It signals only when something is running: breakSingle for a single shot, stopCont
    // for a repetitive run. After a break that was already requested it unlocks the buttons
    // without signalling again.
    void userBreak()
    {
        QFETCH(int, state);
        QFETCH(int, breaks);
        QFETCH(int, stops);
        hx6500fp_app f;
        if (state == 1 || state == 3)
            f.singleButton->click();
        // The second click breaks the run off and leaves both buttons locked, which is state 3.
        if (state == 3)
            f.singleButton->click();
        if (state == 2)
            f.contButton->click();
        // The spies are created after the clicks, so the breakSingle raised on the way to state 3
        // is not counted and that row expects 0.
        QSignalSpy breakSpy(&f, &hx6500fp_app::breakSingle);
        QSignalSpy stopSpy(&f, &hx6500fp_app::stopCont);
        f.userBreak();
        QCOMPARE(breakSpy.count(), breaks);
        QCOMPARE(stopSpy.count(), stops);
        QVERIFY(!f.singleButton->isChecked() && !f.contButton->isChecked());
        QVERIFY(f.singleButton->isEnabled() && f.contButton->isEnabled());
        QCOMPARE(iconImage(f.singleButton), image(hx6500fp_app::singleStartPixmap()));
        QCOMPARE(iconImage(f.contButton), image(hx6500fp_app::contStartPixmap()));
    }

    void infoLines_data()
    {
        QTest::addColumn<bool>("card");
        QTest::newRow("module") << false;
        QTest::newRow("card") << true;
    }
    // The two arguments act separately. The text decides visibility: an empty one hides the line,
    // any other shows it. The help text is replaced only by a non-empty one, so "Carrier slot"
    // survives two calls with an empty second argument until "Other" replaces it, even though the
    // line is hidden by then.
    void infoLines()
    {
        QFETCH(bool, card);
        hx6500fp_app f;
        QLabel *line = card ? f.cardInfo : f.moduleInfo;
        QLabel *untouched = card ? f.moduleInfo : f.cardInfo;
        auto set = [&](const QString &t, const QString &w) { card ? f.setCardInfo(t, w) : f.setModuleInfo(t, w); };
        set(QStringLiteral("Slot 3"), QStringLiteral("Carrier slot"));
        QVERIFY(!line->isHidden());
        QCOMPARE(line->text(), QString("Slot 3"));
        QCOMPARE(line->whatsThis(), QString("Carrier slot"));
        set(QString(), QString());
        QVERIFY(line->isHidden());
        QCOMPARE(line->whatsThis(), QString("Carrier slot"));
        set(QStringLiteral("Slot 4"), QString());
        QVERIFY(!line->isHidden());
        QCOMPARE(line->text(), QString("Slot 4"));
        QCOMPARE(line->whatsThis(), QString("Carrier slot"));
        set(QString(), QStringLiteral("Other"));
        QVERIFY(line->isHidden());
        QCOMPARE(line->whatsThis(), QString("Other"));
        // Setting one line must leave the other as it was after construction, hidden and empty.
        QVERIFY(untouched->isHidden());
        QVERIFY(untouched->text().isEmpty());
    }

    void headerAndLamp()
    {
        hx6500fp_app f;
        f.setTitleText(QStringLiteral("<b>Korvid 6620</b> Soft Front Panel"));
        QCOMPARE(f.titleLabel->text(), QString("<b>Korvid 6620</b> Soft Front Panel"));
        f.setInterfaceLogo(false);
        QCOMPARE(labelImage(f.interfaceLogo), resourceImage(":/vxi-logo.bmp"));
        f.setInterfaceLogo(true);
        QCOMPARE(labelImage(f.interfaceLogo), resourceImage(":/lxi-logo.bmp"));
        // false is not a switch back: it leaves whatever logo is present, so the one set by the
        // call with true stays.
        f.setInterfaceLogo(false);
        QCOMPARE(labelImage(f.interfaceLogo), resourceImage(":/lxi-logo.bmp"));
        // Makes sure the two logos can be told apart; otherwise the comparisons above would prove
        // nothing.
        QVERIFY(resourceImage(":/lxi-logo.bmp") != resourceImage(":/vxi-logo.bmp"));

        f.setDemoMode(false);
        QCOMPARE(f.activeLed->value(), 1);
        f.setDemoMode(true);
        QCOMPARE(f.activeLed->value(), 0);
    }

    // Only showAutoscale(true) changes the frame size, to 800x600. Showing Identify keeps
    // 1000x900, and hiding autoscale keeps 900x700. The sizes set here differ from 800x600 so that
    // an unwanted resize would be noticed.
    void showAutoscaleAndIdentify()
    {
        hx6500fp_app f;
        f.resize(1000, 900);
        f.showIdentify(true);
        QVERIFY(!f.identifyLabel->isHidden() && !f.identifyButton->isHidden());
        QCOMPARE(f.size(), QSize(1000, 900));
        f.showAutoscale(true);
        QVERIFY(!f.autoscaleLabel->isHidden() && !f.autoscaleButton->isHidden());
        QCOMPARE(f.size(), QSize(800, 600));
        f.resize(900, 700);
        f.showAutoscale(false);
        QVERIFY(f.autoscaleLabel->isHidden() && f.autoscaleButton->isHidden());
        QCOMPARE(f.size(), QSize(900, 700));
        f.showIdentify(false);
        QVERIFY(f.identifyLabel->isHidden() && f.identifyButton->isHidden());
    }

    // The content layout belongs on contentArea, not on the frame, whose own layout holds the
    // header and control column. A widget added to a layout without a parent stays unparented
    // until that layout is installed; here this makes contentArea the parent, so the label is
    // deleted together with the frame.
    void contentLayoutAfterConstruction()
    {
        hx6500fp_app f;
        QLayout *frameLayout = f.layout();
        auto *content = new QHBoxLayout;
        auto *child = new QLabel(QStringLiteral("card controls"));
        content->addWidget(child);
        f.setContentLayout(content);
        QCOMPARE(f.contentArea->layout(), content);
        QCOMPARE(f.layout(), frameLayout);
        QCOMPARE(child->parentWidget(), f.contentArea);
    }

    void buttonsSignal()
    {
        hx6500fp_app f;
        QSignalSpy reset(&f, &hx6500fp_app::resetPressed);
        f.resetButton->click();
        QCOMPARE(reset.count(), 1);
        f.whatsThisButton->click();
        QVERIFY(QWhatsThis::inWhatsThisMode());
        // What's This mode applies to the whole application, so it is left here before later tests
        // send their clicks.
        QWhatsThis::leaveWhatsThisMode();
    }

    // Every way of closing asks; only Yes closes.
    void closeQuestion_data()
    {
        QTest::addColumn<int>("answer"); // 0 Yes, 1 No, 2 box closed without an answer
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<bool>("closed");
        QTest::newRow("yes") << 0 << false << true;
        QTest::newRow("no") << 1 << false << false;
        QTest::newRow("no answer") << 2 << false << false;
        QTest::newRow("yes, Close button") << 0 << true << true;
        QTest::newRow("no, Close button") << 1 << true << false;
    }
    // Closes the frame either directly or through its button, and expects the same question and
    // the same result from both. Dismissing the box without an answer counts as a refusal.
    void closeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, byButton);
        QFETCH(bool, closed);
        // Without this, an accepted close of the last window would ask the shared test application
        // to quit. The setting is static and stays in force for the rest of this process; the
        // child of the next test is a new process and keeps the default.
        QApplication::setQuitOnLastWindowClosed(false);
        hx6500fp_app f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        ModalAnswerer answerer;
        // The answer has to be prepared before the close request, because the question comes up
        // while that request is being handled.
        if (answer == 0)
            answerer.answer(QMessageBox::Yes);
        else if (answer == 1)
            answerer.answer(QMessageBox::No);
        else
            answerer.answerWith([](QWidget *w) { w->close(); });
        if (byButton)
            f.closeButton->click();
        else
            f.close();
        QVERIFY(answerer.waitDone());
        // Comparing with lists of one entry also proves that the question came up exactly once,
        // for the Close button as well.
        QCOMPARE(answerer.titles, QStringList{"Korvid 6620 SFP"});
        QCOMPARE(answerer.texts, QStringList{"Do you really want to exit?"});
        QCOMPARE(f.isVisible(), !closed);
    }

    // Needs a process of its own, because the quit-on-last-window setting and the event loop
    // belong to the whole application. The child is this same executable, started without
    // arguments and on the offscreen platform, so it needs no display.
    void acceptedCloseEndsEventLoop()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(childVariable, "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        // Waits 60 s, longer than the child's own limit of 30 s, so a hanging child normally ends
        // by itself and is reported through exit code 5 rather than as a timeout. The call also
        // returns false if the child could not be started.
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

int main(int argc, char **argv)
{
    // Decided before any QApplication exists, because a process may hold only one at a time and
    // childMain creates its own.
    if (qEnvironmentVariableIsSet(childVariable))
        return childMain(argc, argv);
    QApplication app(argc, argv);
    tst_app t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_app.moc"
