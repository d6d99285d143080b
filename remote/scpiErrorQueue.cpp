/*
 * Collects errors for one client and formats them for reading. push() cleans and stores a detail,
 * pushText() builds on push() and marks the entry, and pop() turns the oldest entry into the
 * response text.
 */
#include "scpiErrorQueue.h"

const char *scpiErrorQueue::text(int code)
{
    switch (code) {
    case NoError: return "No error";
    case CommandError: return "Command error";
    case SyntaxError: return "Syntax error";
    case ParameterNotAllowed: return "Parameter not allowed";
    case MissingParameter: return "Missing parameter";
    case UndefinedHeader: return "Undefined header";
    case ExecutionError: return "Execution error";
    case SettingsConflict: return "Settings conflict";
    case DataOutOfRange: return "Data out of range";
    case QueueOverflow: return "Queue overflow";
    case QueryInterrupted: return "Query interrupted";
    default: return "Unknown error";
    }
}

QByteArray scpiErrorQueue::cleaned(const QByteArray &text)
{
    // The cut comes first, so at most maxDetail bytes are kept; the replacements swap one byte for
    // one and leave the length alone.
    QByteArray kept = text.left(maxDetail);
    // The text sits inside a quoted string: no quote or line end may close it early.
    kept.replace('"', '\'');
    for (char &c : kept)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return kept;
}

void scpiErrorQueue::push(int code, const QByteArray &detail)
{
    // With 20 entries held, the 21st error overwrites the newest one and is itself lost, so the
    // older entries keep their order.
    if (static_cast<int>(entries.size()) >= maxSize) {
        entries.back() = {QueueOverflow, QByteArray(), false};
        return;
    }
    entries.push_back({code, cleaned(detail), false});
}

void scpiErrorQueue::pushText(int code, const QByteArray &text)
{
    push(code, text);
    // On a full queue push() stored the overflow entry instead; marking that one would make pop()
    // print its empty detail in place of "Queue overflow".
    if (entries.back().code == code)
        entries.back().ownText = true;
}

QByteArray scpiErrorQueue::pop()
{
    Entry e{NoError, QByteArray(), false};
    if (!entries.empty()) {
        e = entries.front();
        entries.pop_front();
    }
    QByteArray out = QByteArray::number(e.code) + ",\"";
    if (e.ownText)
        return out + e.detail + '"';
    out += text(e.code);
    if (!e.detail.isEmpty())
        out += ';' + e.detail;
    return out + '"';
}
