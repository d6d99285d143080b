// Parses one SCPI command line: commands separated by ';', each a header (common "*IDN?" or a
// ':'-separated path "CONF:CHAN2:GAIN", '?' for a query) and ','-separated parameters
// (numbers, words, strings in "" or '' with doubled quotes inside). Also the conversions of
// parameters to values. Knows no command; the command table resolves headers.
#pragma once

#include <QByteArray>
#include <vector>

class scpiParser
{
public:
    struct Param {
        QByteArray text;   // unquoted for strings
        bool quoted = false;
    };
    struct Command {
        bool common = false;     // "*XXX"
        bool absolute = false;   // began with ':'
        bool query = false;
        std::vector<QByteArray> nodes;  // upper case, numeric suffixes still attached
        std::vector<Param> params;
    };

    // Fills commands from line. Returns 0, or the error code (-102) with a detail in *detail;
    // commands is then empty. A blank line gives no command.
    static int parse(const QByteArray &line, std::vector<Command> &commands, QByteArray *detail);

    // A decimal number ("10", "-1.5e3", "+.5"); false for anything else.
    static bool toNumber(const Param &p, double &out);
    // A word matching a mnemonic given with its short form in capitals ("EXTernal" takes
    // "EXT" and "EXTERNAL", any case).
    static bool matches(const QByteArray &word, const char *mnemonic);
    // ON/OFF/1/0.
    static bool toBool(const Param &p, bool &out);

private:
    static int parseCommand(const QByteArray &text, Command &c, QByteArray *detail);
    static int parseParams(const QByteArray &text, int pos, Command &c, QByteArray *detail);
};
