// The command set: every header with its forms (set, query), the number of parameters each
// takes, whether the set form changes the instrument, and its handler. resolve() finds the
// entry of a parsed command; the handlers work on a remoteSession.
#pragma once

#include <QByteArray>
#include <vector>

#include "scpiParser.h"

class remoteSession;

class scpiCommandTable
{
public:
    // A handler's result besides an error code: wait until the acquisition ends, then run again.
    static constexpr int Wait = 1;

    struct Call {
        const scpiParser::Command &command;
        int suffix;          // numeric suffix of the header (1 when none)
        QByteArray &out;     // a query's response
        QByteArray &detail;  // an error's detail
    };
    using Handler = int (*)(remoteSession &, Call &);

    struct Form {
        Handler handler = nullptr;
        int minParams = 0;
        int maxParams = 0;
        // Changes the instrument: refused to a client that does not control it.
        bool changes = false;
    };
    struct Entry {
        // Nodes with the short form in capitals, '#' for a numeric suffix, "[:NODE]" optional.
        const char *pattern;
        Form set;
        Form query;
    };
    struct Resolved {
        const Entry *entry = nullptr;
        const Form *form = nullptr;
        int suffix = 1;
        scpiParser::Command command;
        // The header path, for a relative header after it in the same line.
        std::vector<QByteArray> path;
    };

    static const std::vector<Entry> &entries();
    // Finds the entry and form of c and checks its parameter count. previous: the path of the
    // command before it in the line (a header without ':' is first tried beside it). Returns 0,
    // or -113 / -108 / -109 with a detail.
    static int resolve(const scpiParser::Command &c, const std::vector<QByteArray> *previous,
                       Resolved &out, QByteArray *detail);

private:
    static bool matchNodes(const std::vector<QByteArray> &nodes, size_t entry, int &suffix);
};
