// The splash picture: background, card photograph, caption, description and rights notice.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

class hx6500fp_splashLabel : public QPixmap
{
public:
    hx6500fp_splashLabel(float scale, int margin, unsigned modelCode, bool hexModelNumber, const QString &notice,
                         const QString &description);

    // Fonts and text bands of the splash, from the painter's default font.
    struct Layout {
        QFont captionFont;
        QFont descriptionFont;
        QFont noticeFont;
        QRect captionRect;
        QRect descriptionRect;
        QRect noticeRect;
    };
    static Layout layout(float scale, int margin, const QFont &base);
    // "6620" (base 16) or "26144" (base 10), width 4, blank-padded.
    static QString modelNumber(unsigned modelCode, bool hex);
    // The description as the splash shows it: every " FC" spelled out as " Function Card".
    static QString splashText(const QString &description);
};
