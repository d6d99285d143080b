// Draws the theme icons: DIR/NxN/apps/NAME.png for every size N given.
// Small sizes are the window icon enlarged pixel for pixel; from 48 px on the card picture
// fills the icon with the window icon as a badge in the lower right corner.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cstdio>

#include "hx6500fp_app.h"

namespace {

QImage drawIcon(int size, const QImage &windowIcon, const QImage &card)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    if (size < 48) {
        p.drawImage(QRect(0, 0, size, size), windowIcon);
        return icon;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage photo = card.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QRect photoRect(0, (size - photo.height()) / 3, photo.width(), photo.height());
    QPainterPath rounded;
    rounded.addRoundedRect(photoRect, size / 24.0, size / 24.0);
    p.setClipPath(rounded);
    p.drawImage(photoRect, photo);
    p.setClipping(false);

    // A whole multiple of the icon's 16 pixels keeps it crisp.
    const int badge = (size / 2 / windowIcon.width()) * windowIcon.width();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(size - badge, size - badge, badge, badge), windowIcon);
    return icon;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    Q_INIT_RESOURCE(card);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DIR NAME SIZE...\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QImage windowIcon = hx6500fp_app::windowIconPixmap().toImage();
    const QImage card(QStringLiteral(":/hx6620fp_splash.png"));
    if (windowIcon.isNull() || card.isNull()) {
        std::fprintf(stderr, "%s: the window icon or the card picture is missing\n", argv[0]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "%s: bad size %s\n", argv[0], argv[i]);
            return 2;
        }
        const QString sub = QStringLiteral("%1/%2x%2/apps").arg(dir).arg(size);
        const QString file = sub + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(sub) || !drawIcon(size, windowIcon, card).save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}
