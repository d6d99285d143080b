/*
 * Checks the start-up splash picture pixel by pixel, along with the helper functions that prepare
 * its texts and geometry. Most picture tests build a splash through one helper, which records what
 * the constructor prints and returns the rendered image. They then compare that image with the
 * plain background resource, so a differing pixel marks something drawn on top. Slots ending in
 * _data supply the rows for the slot of the same name. Expected positions come partly from fixed
 * numbers and partly from the splash class's own layout function, which has a test of its own.
 */
#include <QtTest>

#include <QFontMetrics>
#include <QImage>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

#include "hx6500fp_splashLabel.h"
#include "hx6620_fc.h"

namespace {

// Compared with the entire captured output, newline included, so the message has to appear exactly
// once and with nothing else around it.
const QByteArray sizeLine =
    "The size of the image of the device, that is to be used in the splash screen, is not as required!!!\n";

// Collects what is written to standard output (file descriptor 1) while it lives.
class StdoutCapture
{
public:
    // Flushing before the switch sends text already buffered to the real output; otherwise it
    // would end up in the capture. The duplicate in saved keeps the original target reachable
    // after descriptor 1 is redirected.
    StdoutCapture()
    {
        file.open();
        std::fflush(stdout);
        saved = dup(1);
        dup2(file.handle(), 1);
    }
    // Restores standard output even when a failed QCOMPARE leaves the test function early.
    ~StdoutCapture() { stop(); }
    // May be called repeatedly: the first call restores descriptor 1 and stores the text, later
    // ones, including the destructor's, find saved at -1 and just return that text. The flush must
    // precede dup2, or buffered output would go to the real stdout instead of the file.
    QByteArray stop()
    {
        if (saved >= 0) {
            std::fflush(stdout);
            dup2(saved, 1);
            close(saved);
            saved = -1;
            // The redirected descriptor shares its file position with this file, so after writing
            // it stands at the end and reading needs a rewind.
            file.seek(0);
            text = file.readAll();
        }
        return text;
    }

private:
    QTemporaryFile file;
    // Descriptor of the original stdout; -1 means there is nothing to restore.
    int saved = -1;
    QByteArray text;
};

// Scale 1.0 and margin 20 are fixed here, so tests that look up bands must pass the same two
// values to layout(). Only output printed during construction reaches out, because the capture
// ends before toImage() runs. The out pointer must not be null.
QImage compose(unsigned code, bool hex, QByteArray *out, const QString &description = QStringLiteral("Card"))
{
    StdoutCapture capture;
    const hx6500fp_splashLabel splash(1.0f, 20, code, hex, QStringLiteral("Notice"), description);
    *out = capture.stop();
    return splash.toImage();
}

// RGB32 has no transparency, so every pixel reads as opaque and can be compared directly with the
// composed image.
QImage background()
{
    return QImage(QStringLiteral(":/fp_splash.png")).convertToFormat(QImage::Format_RGB32);
}

} // namespace

class tst_splash : public QObject
{
    Q_OBJECT
private slots:
    void shippedResources()
    {
        QCOMPARE(QImage(QStringLiteral(":/fp_splash.png")).size(), QSize(520, 400));
        QCOMPARE(QImage(QStringLiteral(":/hx6620fp_splash.png")).size(), QSize(452, 194));
        QVERIFY(!QFile::exists(QStringLiteral(":/hx6620fp_splash.bmp")));
        // As the start-up composes it.
        hx6620_fc fc;
        StdoutCapture capture;
        const hx6500fp_splashLabel splash(1.0f, 20, fc.modelCode, true, fc.legalNotice(),
                                          hx6500fp_splashLabel::splashText(fc.description()));
        // stop() runs while the arguments are evaluated, so a failure message is already printed
        // to the real output.
        QCOMPARE(capture.stop(), QByteArray());
        const QImage img = splash.toImage();
        QCOMPARE(img.size(), QSize(520, 400));
        // The photograph covers (67, 43) to (518, 236), unscaled.
        const QImage photo = QImage(QStringLiteral(":/hx6620fp_splash.png")).convertToFormat(QImage::Format_RGB32);
        // Two opposite corners and two inner points: a shifted or scaled photograph would be
        // expected to disagree at one of them.
        for (const QPoint p : {QPoint(0, 0), QPoint(451, 193), QPoint(200, 100), QPoint(10, 150)})
            QCOMPARE(img.pixelColor(p + QPoint(67, 43)), photo.pixelColor(p));
    }

    // Which card picture is used, by the resources compiled into this suite.
    void cardPicture_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QColor>("inside"); // at (100, 100); invalid: the background's colour
        QTest::newRow("photo 453 x 194") << 0x7001u << true << true << QColor();
        QTest::newRow("photo 452 x 195") << 0x7002u << true << true << QColor();
        QTest::newRow("full picture 520 x 400") << 0x7003u << true << false << QColor(0, 0, 255);
        QTest::newRow("full picture 520 x 401, photo") << 0x7004u << true << false << QColor(255, 0, 0);
        // 0x6620 is 26144 in decimal. The same code has a photograph when written in hex, so this
        // row shows that the picture lookup follows the hex flag.
        QTest::newRow("decimal 26144 finds nothing") << 0x6620u << false << true << QColor();
        QTest::newRow("no picture at all") << 0x1234u << true << true << QColor();
    }
    void cardPicture()
    {
        QFETCH(uint, code);
        QFETCH(bool, hex);
        QFETCH(bool, reported);
        QFETCH(QColor, inside);
        QByteArray out;
        const QImage img = compose(code, hex, &out);
        QCOMPARE(out, reported ? sizeLine : QByteArray());
        const QImage bg = background();
        QCOMPARE(img.pixelColor(100, 100), inside.isValid() ? inside : bg.pixelColor(100, 100));
        // The full picture is cut to (67, 38, 453, 199): outside it the background stays.
        QCOMPARE(img.pixelColor(66, 100), bg.pixelColor(66, 100));
        QCOMPARE(img.pixelColor(100, 37), bg.pixelColor(100, 37));
        // The area's last pixel: 67 + 453 - 1 = 519 and 38 + 199 - 1 = 236. A 452 pixel wide
        // photograph ends at column 518, so only a full picture reaches it.
        if (code == 0x7003)
            QCOMPARE(img.pixelColor(519, 236), QColor(0, 0, 255));
    }

    void modelNumber_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("text");
        QTest::newRow("hex") << 0x6620u << true << "6620";
        QTest::newRow("decimal") << 0x6620u << false << "26144";
        // Numbers shorter than four characters are padded on the left with blanks, not zeros.
        QTest::newRow("short hex") << 0x620u << true << " 620";
        QTest::newRow("short decimal") << 7u << false << "   7";
    }
    void modelNumber()
    {
        QFETCH(uint, code);
        QFETCH(bool, hex);
        QFETCH(QString, text);
        QCOMPARE(hx6500fp_splashLabel::modelNumber(code, hex), text);
    }

    void splashText_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("text");
        QTest::newRow("6620") << "4-Channel, Sigma-Delta ADC Function Card" << "4-Channel, Sigma-Delta ADC Function Card";
        // Every "FC" that follows a blank is expanded, not just the first. The match is
        // case-sensitive and ignores what comes after, as the following rows show.
        QTest::newRow("twice") << "ADC FC and DAC FC" << "ADC Function Card and DAC Function Card";
        QTest::newRow("no blank") << "FC-ADC ADCFC" << "FC-ADC ADCFC";
        QTest::newRow("case") << "ADC fc ADC Fc" << "ADC fc ADC Fc";
        QTest::newRow("inside a word") << "ADC FCX" << "ADC Function CardX";
    }
    void splashText()
    {
        QFETCH(QString, description);
        QFETCH(QString, text);
        QCOMPARE(hx6500fp_splashLabel::splashText(description), text);
    }

    void layout_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("caption");
        QTest::addColumn<int>("description");
        QTest::newRow("1.0, 20") << 1.0f << 20 << 18 << 12;
        QTest::newRow("1.5, 20") << 1.5f << 20 << 27 << 18;
        // Scaled sizes are cut, not rounded: 18 * 1.1 = 19.8 gives 19, and 12 * 1.1 = 13.2 gives
        // 13. The notice stays at 8 points for every scale.
        QTest::newRow("1.1, 0") << 1.1f << 0 << 19 << 13;
    }
    void layout()
    {
        QFETCH(float, scale);
        QFETCH(int, margin);
        QFETCH(int, caption);
        QFETCH(int, description);
        const hx6500fp_splashLabel::Layout l = hx6500fp_splashLabel::layout(scale, margin, QFont());
        QCOMPARE(l.captionFont.pointSize(), caption);
        QCOMPARE(l.descriptionFont.pointSize(), description);
        QCOMPARE(l.noticeFont.pointSize(), 8);
        for (const QFont &f : {l.captionFont, l.descriptionFont, l.noticeFont})
            QCOMPARE(f.weight(), 75);
        // Heights are measured from the returned fonts, so the expected rectangles hold whatever
        // font the machine supplies.
        const int h1 = QFontMetrics(l.captionFont).height();
        const int h3 = QFontMetrics(l.noticeFont).height();
        const int x = 67 + margin;
        const int w = 453 - 2 * margin;
        QCOMPARE(l.captionRect, QRect(x, 236 + h1 / 2, w, h1));
        QCOMPARE(l.descriptionRect.topLeft(), QPoint(x, 236 + 2 * h1));
        QCOMPARE(l.descriptionRect.width(), w);
        // QRect::bottom() is the last row inside the rectangle. With the notice starting at 400 -
        // 2 * h3, exactly h3 rows stay free between the two bands.
        QCOMPARE(l.descriptionRect.bottom(), 399 - 3 * h3);
        QCOMPARE(l.noticeRect, QRect(x, 400 - 2 * h3, w, h3));
    }

    // Caption, description and notice each land in their own band, and nowhere else.
    void textsInTheirBands()
    {
        QByteArray out;
        // Code 0x1234 has no card picture, so the texts alone can make the image differ from the
        // background.
        const QImage img = compose(0x1234, true, &out, QStringLiteral("4-Channel, Sigma-Delta ADC Function Card"));
        const QImage bg = background();
        const hx6500fp_splashLabel::Layout l = hx6500fp_splashLabel::layout(1.0f, 20, QFont());
        const QRect bands[] = {l.captionRect, l.descriptionRect, l.noticeRect};
        int changed[3] = {0, 0, 0};
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 520; ++x) {
                if (img.pixel(x, y) == bg.pixel(x, y))
                    continue;
                int band = -1;
                for (int b = 0; b < 3; ++b)
                    if (bands[b].contains(x, y))
                        band = b;
                QVERIFY2(band >= 0, qPrintable(QString("drawn outside the bands at %1,%2").arg(x).arg(y)));
                ++changed[band];
            }
        // Without this check a splash that draws no text would pass the loop above.
        for (int b = 0; b < 3; ++b)
            QVERIFY2(changed[b] > 0, qPrintable(QString("band %1 empty").arg(b)));
        // Centred: the caption's ink is as far from the band's left edge as from its right edge.
        int left = 520, right = -1;
        for (int y = l.captionRect.top(); y <= l.captionRect.bottom(); ++y)
            for (int x = l.captionRect.left(); x <= l.captionRect.right(); ++x)
                if (img.pixel(x, y) != bg.pixel(x, y)) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
        QVERIFY(qAbs((left - l.captionRect.left()) - (l.captionRect.right() - right)) <= 2);
    }

    // Texts are drawn inside their bands: a very long description is clipped at its band's bottom.
    void longDescriptionIsClipped()
    {
        QByteArray out;
        // 12 characters repeated 200 times make 2400, meant to be far more than the band can hold.
        const QString longText = QString(QStringLiteral("Sigma-Delta ")).repeated(200);
        const QImage img = compose(0x6620, true, &out, longText);
        const QImage bg = background();
        const hx6500fp_splashLabel::Layout l = hx6500fp_splashLabel::layout(1.0f, 20, QFont());
        int changedInBand = 0;
        for (int y = l.descriptionRect.top(); y <= l.descriptionRect.bottom(); ++y)
            for (int x = l.descriptionRect.left(); x <= l.descriptionRect.right(); ++x)
                changedInBand += img.pixel(x, y) != bg.pixel(x, y);
        // Proves that the text was drawn at all; an empty band would make the clipping check below
        // meaningless.
        QVERIFY(changedInBand > 0);
        // Checks the free rows between description and notice over the full image width, so text
        // spilling out of the band sideways is noticed there too.
        for (int y = l.descriptionRect.bottom() + 1; y < l.noticeRect.top(); ++y)
            for (int x = 0; x < 520; ++x)
                QCOMPARE(img.pixel(x, y), bg.pixel(x, y));
    }
};

// Supplies main() with the application object that fonts need. The moc file is included at the end
// because the Q_OBJECT class is defined in this source file and must be complete first.
QTEST_MAIN(tst_splash)
#include "tst_splash.moc"
