/*
 * Checks the lamp widget hx6500fp_led by rendering it into images, reading single pixels and
 * counting paint events. The helpers work out the lamp's place from the font metrics and so repeat
 * the widget's layout arithmetic; a change of layout has to be made in both. Most pixel tests fix
 * the font, resize the led to its size hint and then look at the lamp's centre. Only the repaint
 * test shows the widget, because it needs real paint events.
 */
#include <QtTest>

#include <QFontMetrics>
#include <QImage>

#include <functional>

#include "hx6500fp_led.h"

namespace {

// Event filter that counts the Paint events on their way to the watched widget. Paints before its
// installation are not in the count.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the widget still paints while it is being counted.
        return false;
    }
};

// A pixel font size whose metrics height is exactly h, or 0.
int pixelSizeForHeight(int h)
{
    // The smallest matching size wins. Font heights can jump over a value between two sizes; the
    // result is then 0 and the caller has to skip its case.
    for (int px = 4; px < 40; ++px) {
        QFont f;
        f.setPixelSize(px);
        if (QFontMetrics(f).height() == h)
            return px;
    }
    return 0;
}

// Lamp centre in widget coordinates, from the font height h and the spare width d. With h = 28 and
// d = 41 the origin is 20 + 2 = 22 and the centre (36, 14). Spare height is not considered, so
// callers keep the height of the size hint.
QPoint lampCentre(const hx6500fp_led &led)
{
    const int h = QFontMetrics(led.font()).height();
    const int d = led.width() - led.minimumSizeHint().width();
    // Integer division cuts towards zero, so a negative d is rounded down by hand: -11 gives -(12
    // / 2) = -6, where -11 / 2 would give -5.
    const int x0 = (d >= 0 ? d / 2 : -((1 - d) / 2)) + 2;
    return QPoint(x0 + h / 2, h / 2);
}

// grab() renders the widget even while it is hidden, so each call sees the current state without a
// window.
QColor pixel(hx6500fp_led &led, QPoint p)
{
    return led.grab().toImage().pixelColor(p);
}

// All three channels must exceed c by more than 6. The pure green of the lamp has no red or blue
// and cannot count as lighter; a whitish highlight can.
bool hasPixelLighterThan(const QImage &img, const QColor &c)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (p.red() > c.red() + 6 && p.green() > c.green() + 6 && p.blue() > c.blue() + 6)
                return true;
        }
    return false;
}

} // namespace

class tst_led : public QObject
{
    Q_OBJECT
private slots:
    void constructorColours()
    {
        const QColor window = hx6500fp_led(QStringLiteral("x"), QColor(Qt::green)).palette().color(QPalette::Window);
        hx6500fp_led marker(QStringLiteral("Active"), QColor(Qt::green));
        QCOMPARE(marker.offColor(), window);
        QCOMPARE(marker.onColor(), QColor(Qt::green));
        // Exact magenta as the off colour stands for the window colour. One step away, with red
        // 254 instead of 255, the colour is taken as given.
        hx6500fp_led explicitMagenta(QStringLiteral("a"), QColor(Qt::green), QColor(Qt::magenta));
        QCOMPARE(explicitMagenta.offColor(), window);
        hx6500fp_led nearMagenta(QStringLiteral("a"), QColor(Qt::green), QColor(254, 0, 255));
        QCOMPARE(nearMagenta.offColor(), QColor(254, 0, 255));

        hx6500fp_led byNullName(QStringLiteral("a"));
        QCOMPARE(byNullName.onColor(), QColor(0xFF, 0, 0));
        QCOMPARE(byNullName.offColor(), window);
        QCOMPARE(hx6500fp_led(QStringLiteral("a"), "#00ff00").onColor(), QColor(0, 0xFF, 0));
        QCOMPARE(hx6500fp_led(QStringLiteral("a"), "navy").onColor(), QColor(0, 0, 0x80));

        QCOMPARE(marker.value(), 0);
        QCOMPARE(marker.altColor(), QColor(Qt::black));
        QVERIFY(!marker.altColorEnabled());
        QCOMPARE(marker.sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
        QCOMPARE(marker.sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    }

    // Equal values and texts cause no repaint; the colour setters always repaint, at once.
    void repaints_data()
    {
        // The step is the case number in repaints(), so rows and cases must be renumbered
        // together.
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("paints");
        QTest::newRow("same value") << 0 << 0;
        QTest::newRow("new value") << 1 << 1;
        QTest::newRow("same text") << 2 << 0;
        QTest::newRow("new text") << 3 << 1;
        QTest::newRow("on colour unchanged") << 4 << 1;
        QTest::newRow("off colour unchanged") << 5 << 1;
        QTest::newRow("alt colour") << 6 << 1;
        QTest::newRow("toggle") << 7 << 1;
    }
    void repaints()
    {
        QFETCH(int, step);
        QFETCH(int, paints);
        hx6500fp_led led(QStringLiteral("   Idle"), QColor(Qt::green));
        led.show();
        QVERIFY(QTest::qWaitForWindowExposed(&led));
        // Works off paints still queued from showing the window, which would otherwise be counted
        // with the step's own.
        QCoreApplication::processEvents();
        PaintCounter counter;
        led.installEventFilter(&counter);
        switch (step) {
        case 0: led.setValue(0); break;
        case 1: led.setValue(1); break;
        case 2: led.setText(QStringLiteral("   Idle")); break;
        case 3: led.setText(QStringLiteral("  Armed")); break;
        case 4: led.setOnColor(led.onColor()); break;
        case 5: led.setOffColor(led.offColor()); break;
        case 6: led.setAltColor(QColor(Qt::blue)); break;
        case 7: led.toggleValue(); break;
        }
        // Synchronous: counted before any event is processed.
        QCOMPARE(counter.paints, paints);
    }

    // Walks one led through its values: 0 shows the off colour, 1 and 7 the on colour. 2 shows the
    // on colour too until setAltColor() is called, and the alternative colour from then on.
    void fillColour()
    {
        QFont f;
        f.setPixelSize(24);
        hx6500fp_led led(QStringLiteral("Active"), QColor(Qt::green));
        led.setFont(f);
        led.resize(led.minimumSizeHint());
        const QPoint c = lampCentre(led);
        QCOMPARE(pixel(led, c), led.offColor());
        led.setValue(2);
        QCOMPARE(led.fillColor(), QColor(Qt::green));
        QCOMPARE(pixel(led, c), QColor(Qt::green));
        led.setAltColor(QColor(Qt::blue));
        QCOMPARE(pixel(led, c), QColor(Qt::blue));
        led.setValue(1);
        QCOMPARE(pixel(led, c), QColor(Qt::green));
        led.setValue(7);
        QCOMPARE(pixel(led, c), QColor(Qt::green));
        led.setValue(2);
        QCOMPARE(pixel(led, c), QColor(Qt::blue));
    }

    void toggle_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("2") << 2 << 0;
        QTest::newRow("-1") << -1 << 0;
    }
    void toggle()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        hx6500fp_led led(QStringLiteral("a"), QColor(Qt::green));
        led.setValue(from);
        // Created after the starting value is set, so the one signal expected comes from
        // toggleValue().
        QSignalSpy spy(&led, &hx6500fp_led::valueToggled);
        led.toggleValue();
        QCOMPARE(led.value(), to);
        QCOMPARE(spy.count(), 1);
        led.setValue(led.value()); // no signal from setValue
        led.setValue(5);
        QCOMPARE(spy.count(), 1);
    }

    void minimumSizeHint_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<QString>("label");
        QTest::newRow("small, empty") << 9 << "";
        QTest::newRow("normal") << 13 << "Active";
        QTest::newRow("large, blanks") << 31 << "   Idle";
    }
    void minimumSizeHint()
    {
        QFETCH(int, pixelSize);
        QFETCH(QString, label);
        QFont f;
        f.setPixelSize(pixelSize);
        hx6500fp_led led(label, QColor(Qt::green));
        led.setFont(f);
        const QFontMetrics fm(f);
        const int h = fm.height();
        // Lamp, text, one pixel and half the height rounded up: h = 15 and a text 40 wide give 15
        // + 40 + 1 + 8 = 64 by 17.
        QCOMPARE(led.minimumSizeHint(), QSize(h + fm.horizontalAdvance(label) + 1 + (h + 1) / 2, h + 2));
        const QSize before = led.minimumSizeHint();
        led.setText(label + QStringLiteral("WWW"));
        QCOMPARE(led.minimumSizeHint().width(), before.width() + fm.horizontalAdvance(QStringLiteral("WWW")));
    }

    // The lamp and its text are centred as a group; narrower widgets shift them left of 2.
    void horizontalOrigin_data()
    {
        QTest::addColumn<int>("extra");
        QTest::newRow("exact") << 0;
        QTest::newRow("wider") << 40;
        QTest::newRow("wider odd") << 41;
        QTest::newRow("narrower") << -10;
    }
    void horizontalOrigin()
    {
        QFETCH(int, extra);
        QFont f;
        f.setPixelSize(24);
        hx6500fp_led led(QStringLiteral("Active"), QColor(Qt::green));
        led.setFont(f);
        led.setValue(1);
        // extra becomes d in lampCentre(): 41 puts the lamp's origin at 22, -10 puts it at -3,
        // partly outside the widget.
        led.resize(led.minimumSizeHint().width() + extra, led.minimumSizeHint().height());
        const QPoint c = lampCentre(led);
        QCOMPARE(pixel(led, c), QColor(Qt::green));
        // Left of the outer ring there is only the window colour.
        if (c.x() - 16 >= 0)
            QCOMPARE(pixel(led, QPoint(c.x() - 16, c.y())), led.palette().color(QPalette::Window));
    }

    // Below 10 pixels of font height a plain circle, from 10 the bevelled lamp with its light arc.
    void plainOrBevelled_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("bevelled");
        QTest::newRow("9") << 9 << false;
        QTest::newRow("10") << 10 << true;
        QTest::newRow("24") << 24 << true;
    }
    void plainOrBevelled()
    {
        QFETCH(int, height);
        QFETCH(bool, bevelled);
        const int px = pixelSizeForHeight(height);
        if (px == 0)
            QSKIP("no font of that height on this machine");
        QFont f;
        f.setPixelSize(px);
        // Without text no glyph edge can be mistaken for the light arc.
        hx6500fp_led led(QString{}, QColor(Qt::green));
        led.setFont(f);
        led.setValue(1);
        led.resize(led.minimumSizeHint());
        const QColor window = led.palette().color(QPalette::Window);
        if (window.red() > 240 || window.green() > 240 || window.blue() > 240)
            QSKIP("window colour too light to see the light arc");
        const QImage img = led.grab().toImage();
        QCOMPARE(hasPixelLighterThan(img, window), bevelled);
        QCOMPARE(img.pixelColor(lampCentre(led)), QColor(Qt::green));
        if (!bevelled)
            return;
        // The rim is light on its upper-left half and dark on its lower-right half.
        const QPoint c = lampCentre(led);
        // The circle covers h pixels from row 0, so its far edge is one pixel nearer to the
        // centre: for height 10 the centre is row 5, the light point row 0 and the dark one row 9.
        // Hence r on one side and r - 1 on the other.
        const int r = height / 2;
        const auto grey = [&](QPoint p) { return img.pixelColor(p).lightness(); };
        for (const QPoint light : {QPoint(c.x(), c.y() - r), QPoint(c.x() - r, c.y())})
            QVERIFY2(grey(light) > window.lightness(), qPrintable(QString("%1,%2").arg(light.x()).arg(light.y())));
        for (const QPoint dark : {QPoint(c.x(), c.y() + r - 1), QPoint(c.x() + r - 1, c.y())})
            QVERIFY2(grey(dark) < window.lightness() - 20, qPrintable(QString("%1,%2").arg(dark.x()).arg(dark.y())));
    }
};

QTEST_MAIN(tst_led)
#include "tst_led.moc"
