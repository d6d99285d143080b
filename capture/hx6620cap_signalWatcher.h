// Turns SIGINT and SIGTERM into a Qt signal on the thread of the event loop: the handler only
// writes the signal's number to a pipe, which a socket notifier reads.
#pragma once

#include <QObject>

class QSocketNotifier;

class hx6620cap_signalWatcher : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; one watcher per process.
    explicit hx6620cap_signalWatcher(QObject *parent = nullptr);
    // Restores the default handlers.
    ~hx6620cap_signalWatcher() override;

signals:
    // Once per signal received.
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier *notifier = nullptr;
};
