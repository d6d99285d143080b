// What's This texts that carry their own line breaks: shown as written, one table row per
// line and one column per tab-separated field, so lines neither wrap nor lose their alignment.
#pragma once

#include <QObject>
#include <QString>

class hx6500fp_helpText : public QObject
{
    Q_OBJECT
public:
    // Rich text for a plain text with line breaks and tabs: each line one row, never wrapped;
    // the fields between runs of tabs start in common columns.
    static QString richText(const QString &plain);

    // Installs the application-wide handler once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
