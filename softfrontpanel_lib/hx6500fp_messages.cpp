/*
 * Shows information, warning and error boxes under a common title, turns status codes into such
 * boxes, and sizes and places windows. Both status checks take the same path: VI_SUCCESS returns
 * silently, a negative status goes to showError(), which can end the process, and a positive one
 * to showWarning(). The model text and the before-exit work are process-wide values, so they have
 * to be set before the first box that needs them.
 */
#include "hx6500fp_messages.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hx_api.h"

namespace {

// A function-local static is built on first use, so the text exists even if it is needed while
// other static objects are still being initialised.
QString &modelTextStore()
{
    static QString text;
    return text;
}

std::function<void()> &beforeExitStore()
{
    static std::function<void()> work;
    return work;
}

QString title(const char *kind)
{
    return QStringLiteral("Korvid ") + modelTextStore() + QStringLiteral(" SFP ") + QLatin1String(kind);
}

} // namespace

void hx6500fp_setBeforeExit(std::function<void()> work)
{
    beforeExitStore() = std::move(work);
}

void hx6500fp_setModelText(const QString &text)
{
    modelTextStore() = text;
}

QString hx6500fp_modelText()
{
    return modelTextStore();
}

void showInfo(const QString &text)
{
    QMessageBox::information(QApplication::activeWindow(), title("Info message"), text, QMessageBox::Ok);
}

void showWarning(const QString &text)
{
    QMessageBox::warning(QApplication::activeWindow(), title("Warning message"), text, QMessageBox::Ok);
}

void showError(const QString &text)
{
    const QMessageBox::StandardButton answer =
        QMessageBox::critical(QApplication::activeWindow(), title("Error message"),
                              text + QStringLiteral("\nDo you want to exit?"), QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        // Calling an empty std::function would throw, hence the test.
        if (beforeExitStore())
            beforeExitStore()();
        // _Exit() runs no destructors or atexit handlers and may leave stdio buffers unwritten, so
        // pending output has to be flushed first.
        std::fflush(stdout);
        std::_Exit(0);
    }
}

void checkDriverStatus(ViStatus status, const char *callText)
{
    if (status == VI_SUCCESS)
        return;
    char buffer[hx6620_ERROR_MESSAGE_LEN];
    std::memset(buffer, 0, sizeof buffer);
    hx6620_error_message(VI_NULL, status, buffer);
    // Forces a terminator, so that a message filling the whole buffer still ends for snprintf().
    buffer[sizeof buffer - 1] = '\0';
    char text[2 * hx6620_ERROR_MESSAGE_LEN + 64];
    if (status < 0) {
        // A null callText is replaced because "%s" must not be given a null pointer; a very long
        // one is cut at the end of text.
        std::snprintf(text, sizeof text, "%s failed due to [%s]", callText ? callText : "", buffer);
        showError(QString::fromLocal8Bit(text));
    } else {
        std::snprintf(text, sizeof text, "Warning: [%s]", buffer);
        showWarning(QString::fromLocal8Bit(text));
    }
}

void checkLibraryStatus(ViStatus status)
{
    if (status == VI_SUCCESS)
        return;
    char buffer[hx6500_ERROR_MESSAGE_LEN];
    std::memset(buffer, 0, sizeof buffer);
    // Same steps as checkDriverStatus(), but the text comes from the library's own lookup, which
    // takes no session.
    hx6500_errorMessage(status, buffer);
    buffer[sizeof buffer - 1] = '\0';
    char text[hx6500_ERROR_MESSAGE_LEN + 64];
    if (status < 0) {
        std::snprintf(text, sizeof text, "Function Call failed due to [%s]", buffer);
        showError(QString::fromLocal8Bit(text));
    } else {
        std::snprintf(text, sizeof text, "Warning [%s]", buffer);
        showWarning(QString::fromLocal8Bit(text));
    }
}

void centerOnScreen(QWidget *widget)
{
    if (!widget)
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    widget->setGeometry(centeredGeometry(screen->availableGeometry(), widget->geometry()));
}

void fitWindowTitle(QWidget *window)
{
    if (!window)
        return;
    // Title bars usually draw in bold; room for the icon and three buttons, each about a bar high.
    QFont bold = window->font();
    bold.setBold(true);
    const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    // A title 200 pixels wide with a bar height of 24 needs 200 + 4 * 24 = 296; a style reporting
    // less than 16 is counted as 16.
    const int needed = QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + 4 * std::max(bar, 16);
    window->setMinimumWidth(std::max(window->minimumWidth(), needed));
    if (window->width() < needed)
        window->resize(needed, window->height());
}

QRect centeredGeometry(const QRect &available, const QRect &geometry)
{
    const int w = geometry.width();
    const int h = geometry.height();
    // An area at (0, 30) of 1920 x 1050 puts a 400 x 300 widget at (760, 405). A widget larger
    // than the area sticks out on both sides.
    return QRect(available.x() + (available.width() - w) / 2, available.y() + (available.height() - h) / 2, w, h);
}
