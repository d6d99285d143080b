/*
 * Shows What's This texts that contain line breaks as HTML tables, so that their tab-separated
 * fields line up. One filter object on the application sees the WhatsThis events of widgets,
 * converts the widget's text with richText() and shows the result itself. Other events, and texts
 * without a line break or already in rich text, go on to their normal handling.
 */
#include "hx6500fp_helpText.h"

#include <QApplication>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QStringList>
#include <QTextDocument>
#include <QVector>
#include <QWhatsThis>
#include <QWidget>

#include <algorithm>

namespace {

const char *const cellStyle = "white-space:pre";

} // namespace

QString hx6500fp_helpText::richText(const QString &plain)
{
    QStringList lines = plain.split(QLatin1Char('\n'));
    // Line breaks at the end of the text would otherwise become blank rows at the bottom of the
    // table.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    // A run of tabs is one separator, so "a\t\tb" gives two cells, not three.
    static const QRegularExpression tabs(QStringLiteral("\t+"));
    QVector<QStringList> rows;
    int columns = 1;
    for (const QString &line : lines) {
        rows.append(line.split(tabs));
        columns = std::max(columns, int(rows.last().size()));
    }

    QString html = QStringLiteral("<table cellspacing='0' cellpadding='0'>");
    for (const QStringList &cells : rows) {
        html += QStringLiteral("<tr>");
        for (int i = 0; i < cells.size(); ++i) {
            const bool last = i == cells.size() - 1;
            // The last cell of a short row takes the remaining columns: with columns = 3, a line
            // of one field gets colspan 3, so a long sentence does not widen the first column.
            const int span = last ? columns - i : 1;
            html += QStringLiteral("<td");
            if (span > 1)
                html += QStringLiteral(" colspan='%1'").arg(span);
            // A gap after a field that a tab ends, so the next column never touches it.
            html += QStringLiteral(" style='%1%2'>").arg(QLatin1String(cellStyle),
                                                         last ? QString() : QStringLiteral("; padding-right:6px"));
            html += cells[i].toHtmlEscaped();
            html += QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    return html;
}

void hx6500fp_helpText::install()
{
    QCoreApplication *app = QCoreApplication::instance();
    // The application is the filter's parent, which ends its life and also lets a later call find
    // it.
    if (!app || app->findChild<hx6500fp_helpText *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new hx6500fp_helpText(app));
}

bool hx6500fp_helpText::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::WhatsThis || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    const QString text = widget->whatsThis();
    if (!text.contains(QLatin1Char('\n')) || Qt::mightBeRichText(text))
        return false;
    QWhatsThis::showText(static_cast<QHelpEvent *>(event)->globalPos(), richText(text), widget);
    return true;
}
