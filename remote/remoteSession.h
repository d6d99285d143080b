// One client's SCPI interpreter: its input lines, error queue, status registers, data format
// and measurement window. Lines are executed in order; *WAI and *OPC? hold the rest until the
// acquisition ends. The server decides whether the client controls the instrument.
#pragma once

#include <QByteArray>
#include <QObject>
#include <vector>

#include "remoteBackend.h"
#include "remoteFigures.h"
#include "scpiBlock.h"
#include "scpiCommandTable.h"
#include "scpiErrorQueue.h"
#include "scpiLineSplitter.h"
#include "scpiStatus.h"
#include "spectralWindow.h"

class remoteSession : public QObject
{
    Q_OBJECT
public:
    explicit remoteSession(remoteBackend *backend, QObject *parent = nullptr);

    // Takes received bytes and executes the complete lines, unless held or waiting.
    void receive(const char *data, int size);
    // Bytes received and not yet executed; the server reads no more while it is large.
    int pendingInput() const { return splitter.pending(); }
    // Held: execute nothing (the client does not read its responses). Releasing goes on.
    void setHeld(bool held);
    // Waiting for the acquisition's end (*WAI, *OPC?).
    bool waiting() const { return waitingForEnd; }
    // Sets the ESR's operation-complete bit when an *OPC was given before.
    void setOperationComplete();

    remoteBackend *const backend;
    bool controlling = true;
    scpiErrorQueue errors;
    scpiStatus status;
    scpiBlock::Format format = scpiBlock::Ascii;
    scpiBlock::ByteOrder byteOrder = scpiBlock::Swapped;
    spectralWindow::Kind window = spectralWindow::defaultKind;
    // The last record's figures in this session's window.
    remoteFigures figures;
    // *OPC given: set the OPC bit when the acquisition ends.
    bool opcArmed = false;
    // The acquisition waited for ended without a record.
    bool interrupted = false;

    // Where data blocks are formatted: kept from response to response, so that a large block
    // reuses its memory once the previous one has been sent.
    QByteArray blockBuffer;

    // Adds an error to the queue and its bit to the ESR.
    void error(int code, const QByteArray &detail = QByteArray());
    // Settings back to their defaults (part of *RST).
    void resetFormats();

signals:
    // Bytes of a response for the client, in order; a response ends with a newline.
    void output(const QByteArray &bytes);

private:
    void acquisitionFinished(bool recordKept);
    void run();
    void startLine(const QByteArray &line);
    // Executes the commands of the line from nextCommand on; false when it must wait.
    bool continueLine();
    bool runOne(scpiCommandTable::Resolved &r);
    // Adds a query's answer to the line's response.
    void respond(const QByteArray &out);
    void flush();
    static constexpr int flushSize = 64 * 1024;

    scpiLineSplitter splitter;
    std::vector<scpiCommandTable::Resolved> line;
    size_t nextCommand = 0;
    // The line's answers not yet handed out, and whether the line has answered at all.
    QByteArray pending;
    bool answered = false;
    bool held = false;
    bool waitingForEnd = false;
    // run() is on the stack: a response handed out must not start it again.
    bool running = false;
};
