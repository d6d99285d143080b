// Per-client SCPI error queue: first in, first out, at most maxSize entries. When it is full the
// newest entry becomes -350 "Queue overflow" and further errors are dropped until it is read.
#pragma once

#include <QByteArray>
#include <deque>

class scpiErrorQueue
{
public:
    enum Code {
        NoError = 0,
        CommandError = -100,
        SyntaxError = -102,
        ParameterNotAllowed = -108,
        MissingParameter = -109,
        UndefinedHeader = -113,
        ExecutionError = -200,
        SettingsConflict = -221,
        DataOutOfRange = -222,
        QueueOverflow = -350,
        QueryInterrupted = -410,
    };
    static constexpr int maxSize = 20;
    // Longest detail kept after the standard text.
    static constexpr int maxDetail = 200;

    // The standard text of a code ("Syntax error"); "Unknown error" for others.
    static const char *text(int code);

    // Adds code with an optional detail: <code>,"<text>;<detail>".
    void push(int code, const QByteArray &detail = QByteArray());
    // Adds code with a text of its own in place of the standard one: <code>,"<text>".
    void pushText(int code, const QByteArray &text);
    // The oldest entry as the response of SYSTem:ERRor?, and removes it; 0,"No error" when empty.
    QByteArray pop();
    int count() const { return static_cast<int>(entries.size()); }
    bool isEmpty() const { return entries.empty(); }
    void clear() { entries.clear(); }
    // The code of the oldest entry (0 when empty).
    int firstCode() const { return entries.empty() ? 0 : entries.front().code; }

private:
    struct Entry {
        int code;
        QByteArray detail;
        bool ownText = false;
    };
    static QByteArray cleaned(const QByteArray &text);
    std::deque<Entry> entries;
};
