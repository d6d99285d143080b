/*
 * Paints the splash picture into the pixmap itself: the background from the resources, then
 * caption, description and notice, and last the card's photograph. layout() supplies the fonts and
 * text bands; modelNumber() gives both the number in the caption and the names of the photograph
 * resources. If the background cannot be loaded, nothing is drawn and the pixmap stays null.
 */
#include "hx6500fp_splashLabel.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstdio>

hx6500fp_splashLabel::Layout hx6500fp_splashLabel::layout(float scale, int margin, const QFont &base)
{
    Layout l;
    l.captionFont = base;
    l.captionFont.setWeight(75);
    // Copied after the weight is set, so that all three fonts share it; only the sizes differ.
    l.descriptionFont = l.captionFont;
    l.noticeFont = l.captionFont;
    l.captionFont.setPointSize(int(scale * 18));
    l.descriptionFont.setPointSize(int(scale * 12));
    l.noticeFont.setPointSize(8);

    const int x = 67 + margin;
    const int w = 453 - 2 * margin;
    const int h1 = QFontMetrics(l.captionFont).height();
    const int h3 = QFontMetrics(l.noticeFont).height();
    // The bands fill the space from y = 236 to 400. With h1 = 30 and h3 = 12 the caption takes 251
    // to 281, the description 296 to 364, and the notice starts at 376.
    l.captionRect = QRect(x, 236 + h1 / 2, w, h1);
    l.descriptionRect = QRect(x, 236 + 2 * h1, w, 164 - 2 * h1 - 3 * h3);
    l.noticeRect = QRect(x, 400 - 2 * h3, w, h3);
    return l;
}

QString hx6500fp_splashLabel::modelNumber(unsigned modelCode, bool hex)
{
    return QStringLiteral("%1").arg(modelCode, 4, hex ? 16 : 10, QChar(' '));
}

QString hx6500fp_splashLabel::splashText(const QString &description)
{
    QString text = description;
    return text.replace(QStringLiteral(" FC"), QStringLiteral(" Function Card"), Qt::CaseSensitive);
}

hx6500fp_splashLabel::hx6500fp_splashLabel(float scale, int margin, unsigned modelCode, bool hexModelNumber,
                                           const QString &notice, const QString &description)
{
    load(QStringLiteral(":/fp_splash.png"));
    if (isNull())
        return;

    QPainter p(this);
    const Layout l = layout(scale, margin, p.font());
    const QString number = modelNumber(modelCode, hexModelNumber);

    p.setFont(l.captionFont);
    p.drawText(l.captionRect, Qt::AlignCenter, QStringLiteral("Korvid %1").arg(number));
    p.setFont(l.descriptionFont);
    // Drawn as passed in; splashText() is not applied here.
    p.drawText(l.descriptionRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, description);
    p.setFont(l.noticeFont);
    p.drawText(l.noticeRect, Qt::AlignCenter, notice);

    const QPixmap full(QStringLiteral(":/hx%1fp_splash.bmp").arg(number));
    // Only the photograph's area is copied from a full-size picture, so the texts already painted
    // below it stay. A missing resource has width 0 and falls through to the smaller picture.
    if (full.width() == 520 && full.height() == 400) {
        const QRect r(67, 38, 453, 199);
        p.drawPixmap(r, full, r);
        return;
    }
    const QPixmap photo(QStringLiteral(":/hx%1fp_splash.png").arg(number));
    if (photo.width() == 452 && photo.height() == 194) {
        p.drawPixmap(67, 43, photo);
        return;
    }
    std::fputs("The size of the image of the device, that is to be used in the splash screen, is not as required!!!\n",
               stdout);
    std::fflush(stdout);
}
