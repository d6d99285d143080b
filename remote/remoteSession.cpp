/*
 * Turns a client's bytes into executed commands and ordered answers. receive() fills the splitter
 * and run() takes lines from it: startLine() parses and resolves a whole line, continueLine()
 * executes it command by command, and respond() gathers the answers for output(). Execution can
 * pause between commands, either held by the server or waiting for the acquisition's end, and
 * nextCommand marks where run() resumes.
 */
#include "remoteSession.h"

remoteSession::remoteSession(remoteBackend *backend_, QObject *parent)
    : QObject(parent), backend(backend_)
{
    connect(backend, &remoteBackend::finished, this, &remoteSession::acquisitionFinished);
}

void remoteSession::receive(const char *data, int size)
{
    splitter.append(data, size);
    run();
}

void remoteSession::setHeld(bool h)
{
    held = h;
    if (!held)
        run();
}

// Disarms itself, so one *OPC sets the bit once.
void remoteSession::setOperationComplete()
{
    if (!opcArmed)
        return;
    opcArmed = false;
    status.esr |= scpiStatus::OperationComplete;
}

void remoteSession::error(int code, const QByteArray &detail)
{
    errors.push(code, detail);
    status.esr |= scpiStatus::eventOf(code);
}

void remoteSession::resetFormats()
{
    format = scpiBlock::Ascii;
    byteOrder = scpiBlock::Swapped;
    window = spectralWindow::defaultKind;
}

// The completion bit is set even if nothing waits. The interrupted flag must be set before run(),
// which executes the waiting command again.
void remoteSession::acquisitionFinished(bool recordKept)
{
    setOperationComplete();
    if (!waitingForEnd)
        return;
    if (!recordKept)
        interrupted = true;
    run();
}

// The loop first settles a wait, then finishes the current line, and only then takes a new one,
// which keeps commands in order. A nested call returns at once and leaves the work to the outer
// loop.
void remoteSession::run()
{
    if (running)
        return;
    running = true;
    while (!held) {
        if (waitingForEnd) {
            if (backend->busy())
                break;
            waitingForEnd = false;
        }
        if (nextCommand < line.size()) {
            if (!continueLine())
                break;
            continue;
        }
        QByteArray text;
        bool overflowed = false;
        if (!splitter.next(text, overflowed))
            break;
        if (overflowed)
            error(scpiErrorQueue::CommandError, "Line longer than 65536 bytes");
        else
            startLine(text);
    }
    running = false;
}

void remoteSession::startLine(const QByteArray &text)
{
    std::vector<scpiParser::Command> commands;
    QByteArray detail;
    int err = scpiParser::parse(text, commands, &detail);
    if (err) {
        error(err, detail);
        return;
    }
    // Every header is resolved before any command runs: a bad one leaves the whole line undone.
    std::vector<scpiCommandTable::Resolved> resolved(commands.size());
    const std::vector<QByteArray> *previous = nullptr;
    for (size_t i = 0; i < commands.size(); ++i) {
        err = scpiCommandTable::resolve(commands[i], previous, resolved[i], &detail);
        if (err) {
            error(err, detail);
            return;
        }
        // Common commands do not change the path: in "A:B;*WAI;C", C is resolved relative to A:B.
        // The pointer stays valid because resolved got its full size beforehand.
        if (!commands[i].common)
            previous = &resolved[i].path;
    }
    line = std::move(resolved);
    nextCommand = 0;
}

bool remoteSession::continueLine()
{
    while (nextCommand < line.size()) {
        // A client that does not read its responses holds the rest of the line too.
        if (held)
            return false;
        // On a wait nextCommand is not advanced, so the same handler is called again after the
        // acquisition has ended.
        if (!runOne(line[nextCommand])) {
            waitingForEnd = true;
            return false;
        }
        ++nextCommand;
    }
    line.clear();
    nextCommand = 0;
    // Tested instead of pending, which is empty after a large answer although the newline is still
    // due.
    if (answered) {
        answered = false;
        pending += '\n';
        flush();
    }
    return true;
}

void remoteSession::flush()
{
    if (pending.isEmpty())
        return;
    QByteArray out;
    // Emptied before the signal, so that the bytes cannot go out twice.
    out.swap(pending);
    emit output(out);
}

void remoteSession::respond(const QByteArray &out)
{
    if (answered)
        pending += ';';
    answered = true;
    // Small answers of a line go out together; a large one is handed on as it is (no copy).
    if (pending.size() + out.size() <= flushSize) {
        pending += out;
        return;
    }
    // Earlier answers go first to keep the order: with 10 bytes pending and an answer of 70000,
    // the 10 are sent, then the 70000.
    flush();
    emit output(out);
}

// Returns false only for a wait. A refused or failed command is reported and the line goes on,
// unlike a bad header, which stops the line in startLine().
bool remoteSession::runOne(scpiCommandTable::Resolved &r)
{
    if (r.form->changes && !controlling) {
        errors.pushText(scpiErrorQueue::ExecutionError, "Controlled by another client");
        status.esr |= scpiStatus::ExecutionErr;
        return true;
    }
    QByteArray out;
    QByteArray detail;
    scpiCommandTable::Call call{r.command, r.suffix, out, detail};
    const int rc = r.form->handler(*this, call);
    if (rc == scpiCommandTable::Wait)
        return false;
    if (rc < 0) {
        error(rc, detail);
        return true;
    }
    if (r.command.query && !out.isEmpty())
        respond(out);
    return true;
}
