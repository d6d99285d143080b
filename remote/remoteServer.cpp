/*
 * Moves bytes between TCP clients and their sessions and limits how much piles up for each. Input
 * goes from readyRead through pump() into the session, whose output comes back through send().
 * When too much is unsent, send() holds the session and pump() stops reading; sent() releases both
 * once the socket has drained. The clients list is kept in order of connection, which decides who
 * controls. Since a session's output can lead to a client being dropped, entries are looked up
 * again by socket after such calls.
 */
#include "remoteServer.h"

#include <QTcpSocket>
#include <sys/socket.h>

#include "remoteBackend.h"
#include "remoteSession.h"

// The queued connection matters: this slot is connected before any session's, so a direct call
// would find the sessions still waiting and pump() would read nothing.
remoteServer::remoteServer(remoteBackend *backend_, QObject *parent)
    : QObject(parent), backend(backend_)
{
    connect(&server, &QTcpServer::newConnection, this, &remoteServer::acceptClients);
    // A session that waited for the acquisition's end may have input left in its socket.
    connect(backend, &remoteBackend::finished, this, &remoteServer::pumpAll, Qt::QueuedConnection);
}

// Cuts the socket signals first, so that none of them reaches drop() or pump() while the members
// are being destroyed.
remoteServer::~remoteServer()
{
    for (Client &c : clients)
        c.socket->disconnect(this);
}

// Splits at the last colon, so "[::1]:5025" gives host "[::1]", then "::1", and port 5025. Plain
// "5025" means loopback, but ":5025" is refused, as a colon must follow an address. The port is
// assigned only on success.
bool remoteServer::parseEndpoint(const QString &text, QHostAddress &address, quint16 &port, QString *error)
{
    QString host;
    QString portText = text.trimmed();
    const int colon = portText.lastIndexOf(':');
    if (colon >= 0) {
        host = portText.left(colon);
        portText = portText.mid(colon + 1);
        if (host.startsWith('[') && host.endsWith(']'))
            host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const uint p = portText.toUInt(&ok);
    // toUInt() would accept a leading plus sign, hence the separate test.
    if (!ok || p > 65535 || portText.startsWith('+')) {
        *error = QStringLiteral("not a port number: \"%1\" (0..65535)").arg(portText);
        return false;
    }
    if (host.isEmpty() && colon < 0)
        address = QHostAddress(QHostAddress::LocalHost);
    else if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        address = QHostAddress(QHostAddress::LocalHost);
    else if ((!host.contains(':') && host.count('.') != 3) || !address.setAddress(host)) {
        *error = QStringLiteral("not an IP address: \"%1\"").arg(host);
        return false;
    }
    port = static_cast<quint16>(p);
    return true;
}

QString remoteServer::exposureWarning(const QHostAddress &address, quint16 port)
{
    if (address.isLoopback())
        return QString();
    return QStringLiteral("Warning: remote control listens on %1:%2 with no authentication: anyone who "
                          "reaches this port can control the card")
        .arg(address.toString())
        .arg(port);
}

bool remoteServer::probe(const QHostAddress &address, quint16 port, QString *error)
{
    // The trial server closes when it goes out of scope, which frees the port again.
    QTcpServer trial;
    return listenOn(trial, address, port, error);
}

bool remoteServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    return listenOn(server, address, port, error);
}

bool remoteServer::listenOn(QTcpServer &server, const QHostAddress &address, quint16 port, QString *error)
{
    if (server.listen(address, port))
        return true;
    const QString where = QStringLiteral("%1:%2").arg(address.toString()).arg(port);
    if (server.serverError() == QAbstractSocket::AddressInUseError)
        *error = QStringLiteral("cannot listen on %1: the port is in use").arg(where);
    else
        *error = QStringLiteral("cannot listen on %1: %2").arg(where, server.errorString());
    return false;
}

void remoteServer::acceptClients()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *session = new remoteSession(backend, socket);
        // Must be evaluated before the client is added, or nobody would find the list empty. The
        // session is a child of its socket and is deleted with it.
        session->controlling = clients.empty();
        clients.push_back({socket, session});
        connect(session, &remoteSession::output, socket,
                [this, socket](const QByteArray &bytes) { send(socket, bytes); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { pump(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { sent(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
        emit clientsChanged(clientCount());
    }
}

void remoteServer::send(QTcpSocket *socket, const QByteArray &bytes)
{
    qint64 done = 0;
    // Writing past the socket's buffer is allowed only while that buffer is empty; otherwise these
    // bytes would overtake earlier ones.
    if (socket->bytesToWrite() == 0) {
        // Nothing queued before it: as much as the system takes goes without a copy into the
        // socket's buffer (a large block costs the copy and the fresh pages otherwise).
        const ssize_t n = ::send(static_cast<int>(socket->socketDescriptor()), bytes.constData(),
                                 static_cast<size_t>(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        done = n > 0 ? n : 0;
    }
    if (done < bytes.size())
        socket->write(bytes.constData() + done, bytes.size() - done);
    Client *c = find(socket);
    // Nothing is discarded above the limit; the session merely stops executing, so a single large
    // answer may exceed it.
    if (c && socket->bytesToWrite() > maxUnsent)
        c->session->setHeld(true);
}

qint64 remoteServer::queuedBytes() const
{
    qint64 n = 0;
    for (const Client &c : clients)
        n += c.socket->bytesToWrite();
    return n;
}

remoteServer::Client *remoteServer::find(QTcpSocket *socket)
{
    for (Client &c : clients)
        if (c.socket == socket)
            return &c;
    return nullptr;
}

// Reads until the session waits, has enough input or has too much unsent output. What is left
// stays in the socket, and a later readyRead, sent() or pumpAll() goes on with it.
void remoteServer::pump(QTcpSocket *socket)
{
    Client *c = find(socket);
    if (!c)
        return;
    char buffer[16 * 1024];
    while (!c->session->waiting() && c->session->pendingInput() < readChunk
           && socket->bytesToWrite() <= maxUnsent && socket->bytesAvailable() > 0) {
        const qint64 n = socket->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        c->session->receive(buffer, static_cast<int>(n));
        c = find(socket);  // the session's output may have dropped the client
        if (!c)
            return;
    }
}

void remoteServer::pumpAll()
{
    // Works on a copy because pump() can end in drop(), which changes the list. A socket dropped
    // meanwhile is no longer found and is passed over.
    const std::vector<Client> now = clients;
    for (const Client &c : now)
        pump(c.socket);
}

// Released at half the limit, 8 MiB against 16 MiB for holding, so that a slow reader does not
// switch the session on and off with every packet.
void remoteServer::sent(QTcpSocket *socket)
{
    Client *c = find(socket);
    if (!c || socket->bytesToWrite() > maxUnsent / 2)
        return;
    // Releasing executes pending commands at once, and their output may hold the session again;
    // pump() therefore checks everything anew.
    c->session->setHeld(false);
    pump(socket);
}

// A second call for the same socket finds no entry and does nothing.
void remoteServer::drop(QTcpSocket *socket)
{
    for (size_t i = 0; i < clients.size(); ++i) {
        if (clients[i].socket != socket)
            continue;
        const bool controlled = clients[i].session->controlling;
        clients.erase(clients.begin() + static_cast<long>(i));
        // New clients are appended, so the front is the longest connected: when A of A, B, C
        // leaves, B takes over.
        if (controlled && !clients.empty())
            clients.front().session->controlling = true;
        // Deferred, since this runs inside a signal of that very socket.
        socket->deleteLater();
        emit clientsChanged(clientCount());
        return;
    }
}
