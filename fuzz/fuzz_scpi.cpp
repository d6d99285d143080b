// The SCPI interpreter of one client: arbitrary bytes as received lines, against a stand-in
// instrument. No crash; the input held stays bounded; the error queue never exceeds its size;
// every response is a line; no file is written; and after any input, once the acquisition it may have started has
// ended, a last "*IDN?" is answered (nothing hangs).
#include <QByteArray>
#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FakeRemoteBackend.h"
#include "remoteSession.h"

namespace {

// Writes no file: a path the input names is the input's, not a place on this machine.
class FuzzBackend : public FakeRemoteBackend
{
public:
    bool saveRecord(const QString &, const hx6620fp_recordFile::Record &, QString *) override { return true; }
};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "scpi: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_scpi";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    FuzzBackend backend;
    remoteSession session(&backend);
    QByteArray last;
    QObject::connect(&session, &remoteSession::output, [&](const QByteArray &out) {
        if (!out.endsWith('\n'))
            fail("a response without its line end");
        last = out;
    });
    // Fed in pieces whose sizes the input's first byte chooses, as a socket delivers them.
    const int piece = size > 0 ? 1 + data[0] % 64 : 1;
    const char *bytes = reinterpret_cast<const char *>(data);
    for (size_t at = 0; at < size; at += static_cast<size_t>(piece)) {
        const int n = static_cast<int>(std::min(size - at, static_cast<size_t>(piece)));
        session.receive(bytes + at, n);
        if (session.pendingInput() > scpiLineSplitter::maxLine + piece)
            fail("input held beyond the line limit");
        if (session.errors.count() > scpiErrorQueue::maxSize)
            fail("error queue beyond its size");
    }
    if (backend.running)
        backend.finish();
    last.clear();
    session.receive("\n*IDN?\n", 7);
    // Each end lets the held line go on by one acquisition at most.
    while (backend.running)
        backend.finish();
    if (!last.startsWith("Halvex,Korvid 6620,"))
        fail("the last *IDN? was not answered");
    return 0;
}
