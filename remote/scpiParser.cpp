/*
 * Turns a line of text into commands and parameter texts into values. parse() cuts the line at ';'
 * and hands each trimmed piece to parseCommand(), which reads the header and passes what follows
 * the blank to parseParams(). Quotes are respected at both cuts, so a ';' or ',' inside a string
 * does not separate. Failures go through fail(), which gives one code and a differing detail. The
 * conversions work later on single parameters and keep no state.
 */
#include "scpiParser.h"

#include <cmath>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }
bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Splits at separator outside quotes; false for an unterminated quote.
bool splitOutsideQuotes(const QByteArray &text, int from, char separator, std::vector<QByteArray> &parts)
{
    // Holds the quote character that opened the string, so the other kind is plain text inside it:
    // "it's" is one string.
    char quote = 0;
    int start = from;
    for (int i = from; i < text.size(); ++i) {
        const char c = text.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;  // a doubled quote closes and reopens: the same result
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == separator) {
            parts.push_back(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // The last part is added even when empty, so "A;" gives "A" and "", and an empty text gives
    // one empty part.
    parts.push_back(text.mid(start));
    return quote == 0;
}

QByteArray trimmed(const QByteArray &s)
{
    int a = 0, b = s.size();
    while (a < b && isSpace(s.at(a)))
        ++a;
    while (b > a && isSpace(s.at(b - 1)))
        --b;
    return s.mid(a, b - a);
}

int fail(QByteArray *detail, const char *what)
{
    if (detail)
        *detail = what;
    return -102;
}

} // namespace

int scpiParser::parse(const QByteArray &line, std::vector<Command> &commands, QByteArray *detail)
{
    commands.clear();
    std::vector<QByteArray> pieces;
    if (!splitOutsideQuotes(line, 0, ';', pieces))
        return fail(detail, "Unterminated string");
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QByteArray piece = trimmed(pieces[i]);
        // "*CLS;" passes, while ";*CLS" and "*CLS;;" fail, as their empty piece is not the last
        // one.
        if (piece.isEmpty()) {
            // A blank line, or one ';' at the end.
            if (pieces.size() == 1 || (i + 1 == pieces.size() && i > 0))
                continue;
            commands.clear();
            return fail(detail, "Empty command");
        }
        Command c;
        const int err = parseCommand(piece, c, detail);
        if (err) {
            commands.clear();
            return err;
        }
        commands.push_back(std::move(c));
    }
    return 0;
}

int scpiParser::parseCommand(const QByteArray &text, Command &c, QByteArray *detail)
{
    int i = 0;
    const int n = text.size();
    // Needs a text that is trimmed and not empty, as parse() gives it; at(0) relies on that.
    if (text.at(0) == '*') {
        c.common = true;
        i = 1;
    } else if (text.at(0) == ':') {
        c.absolute = true;
        i = 1;
    }
    // One node per round. ":CONF:CHAN2:GAIN 10" sets absolute and gives CONF, CHAN2 and GAIN; a
    // ':' with no letter after it fails at the top of the next round. A common command stops after
    // one node, so "*IDN:X" is refused below for its ':'.
    for (;;) {
        const int start = i;
        if (i >= n || !isAlpha(text.at(i)))
            return fail(detail, "Header expected");
        while (i < n && (isAlpha(text.at(i)) || isDigit(text.at(i)) || text.at(i) == '_'))
            ++i;
        c.nodes.push_back(text.mid(start, i - start).toUpper());
        if (c.common || i >= n || text.at(i) != ':')
            break;
        ++i;
    }
    if (i < n && text.at(i) == '?') {
        c.query = true;
        ++i;
    }
    if (i == n)
        return 0;
    if (!isSpace(text.at(i)))
        return fail(detail, "Invalid character in header");
    return parseParams(text, i, c, detail);
}

int scpiParser::parseParams(const QByteArray &text, int pos, Command &c, QByteArray *detail)
{
    std::vector<QByteArray> parts;
    // The result can be ignored: parse() has already refused a line with an open quote, and the
    // header before pos holds no quotes.
    splitOutsideQuotes(text, pos, ',', parts);
    for (const QByteArray &raw : parts) {
        const QByteArray t = trimmed(raw);
        if (t.isEmpty())
            return fail(detail, "Empty parameter");
        Param p;
        const char q = t.at(0);
        if (q == '"' || q == '\'') {
            p.quoted = true;
            // k starts behind the opening quote and stops on the closing one. "a""b" in double
            // quotes gives a"b: the doubled quote adds one character and skips two.
            int k = 1;
            for (;; ++k) {
                if (k >= t.size())
                    return fail(detail, "Unterminated string");
                if (t.at(k) != q) {
                    p.text += t.at(k);
                } else if (k + 1 < t.size() && t.at(k + 1) == q) {
                    p.text += q;
                    ++k;
                } else {
                    break;
                }
            }
            // The closing quote has to be the last character, so "a"b is refused.
            if (k + 1 != t.size())
                return fail(detail, "Characters after a string");
        } else {
            for (char ch : t)
                if (static_cast<unsigned char>(ch) <= 0x20 || static_cast<unsigned char>(ch) >= 0x7F)
                    return fail(detail, "Invalid character in parameter");
            p.text = t;
        }
        c.params.push_back(std::move(p));
    }
    return 0;
}

bool scpiParser::toNumber(const Param &p, double &out)
{
    if (p.quoted)
        return false;
    const QByteArray &s = p.text;
    int i = 0;
    const int n = s.size();
    if (i < n && (s.at(i) == '+' || s.at(i) == '-'))
        ++i;
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "+"
    // do not.
    int digits = 0;
    while (i < n && isDigit(s.at(i)))
        ++i, ++digits;
    if (i < n && s.at(i) == '.') {
        ++i;
        while (i < n && isDigit(s.at(i)))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (s.at(i) == 'e' || s.at(i) == 'E')) {
        ++i;
        if (i < n && (s.at(i) == '+' || s.at(i) == '-'))
            ++i;
        int expDigits = 0;
        while (i < n && isDigit(s.at(i)))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    out = s.toDouble(&ok);  // C locale whatever the process's
    return ok && std::isfinite(out);
}

bool scpiParser::matches(const QByteArray &word, const char *mnemonic)
{
    const QByteArray longForm = QByteArray(mnemonic).toUpper();
    // Drops the lower-case letters and keeps the rest, digits included. Just the two full forms
    // match: for "EXTernal", "EXTE" is refused.
    QByteArray shortForm;
    for (const char *m = mnemonic; *m; ++m)
        if (!(*m >= 'a' && *m <= 'z'))
            shortForm += *m;
    const QByteArray w = word.toUpper();
    return w == longForm || w == shortForm;
}

bool scpiParser::toBool(const Param &p, bool &out)
{
    if (p.quoted)
        return false;
    // The digit is compared as text, so "1.0" or "01" is not a boolean.
    if (matches(p.text, "ON") || p.text == "1") {
        out = true;
        return true;
    }
    if (matches(p.text, "OFF") || p.text == "0") {
        out = false;
        return true;
    }
    return false;
}
