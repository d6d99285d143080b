// The SCPI socket: a TCP server (default port 5025, loopback unless another address is named)
// with one remoteSession per connection. The first client controls the instrument; the others
// may only ask until it leaves, then the longest connected takes over. A client that leaves
// mid-acquisition leaves it running: the record is completed and kept.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <vector>

class QTcpSocket;
class remoteBackend;
class remoteSession;

class remoteServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 5025;
    // Input taken from a socket at once, and responses waiting for a client that does not read
    // beyond which its session stops executing.
    static constexpr int readChunk = 64 * 1024;
    static constexpr qint64 maxUnsent = 16 * 1024 * 1024;

    explicit remoteServer(remoteBackend *backend, QObject *parent = nullptr);
    ~remoteServer() override;

    // "[ADDRESS:]PORT" (ADDRESS an IPv4 or IPv6 address, [IPv6]:PORT, or localhost; PORT
    // 0..65535, 0 any free one). Without an address, the loopback interface. False with a message.
    static bool parseEndpoint(const QString &text, QHostAddress &address, quint16 &port, QString *error);
    // The line a user gets when the socket is reachable from elsewhere; empty for loopback.
    static QString exposureWarning(const QHostAddress &address, quint16 port);

    // False with one clear message (the port in use, an address not of this machine).
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    // Whether listen() would succeed now (listens and closes again), for a program that
    // wants to tell before it builds what the server needs.
    static bool probe(const QHostAddress &address, quint16 port, QString *error);
    bool isListening() const { return server.isListening(); }
    quint16 port() const { return server.serverPort(); }
    QHostAddress address() const { return server.serverAddress(); }
    int clientCount() const { return static_cast<int>(clients.size()); }
    // Response bytes waiting in the server for clients that do not read.
    qint64 queuedBytes() const;

signals:
    void clientsChanged(int count);

private:
    struct Client {
        QTcpSocket *socket;
        remoteSession *session;
    };
    static bool listenOn(QTcpServer &server, const QHostAddress &address, quint16 port, QString *error);
    void acceptClients();
    void send(QTcpSocket *socket, const QByteArray &bytes);
    void pump(QTcpSocket *socket);
    void pumpAll();
    void sent(QTcpSocket *socket);
    void drop(QTcpSocket *socket);
    Client *find(QTcpSocket *socket);

    remoteBackend *backend;
    QTcpServer server;
    std::vector<Client> clients;
};
