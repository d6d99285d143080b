/*
 * Carries SIGINT and SIGTERM from the signal handler to the event loop through a socket pair. The
 * handler writes one byte to end 1, the notifier on end 0 wakes readPipe(), and that emits
 * received() for each byte. The pair is global because a plain handler gets no object pointer.
 */
#include "hx6620cap_signalWatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};

extern "C" void onSignal(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    // Nothing to do when the pipe is full: the signals already waiting end the run anyway.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
}

void setHandler(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

} // namespace

hx6620cap_signalWatcher::hx6620cap_signalWatcher(QObject *parent) : QObject(parent)
{
    // On failure no handler is installed, so both signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pipeEnds) != 0)
        return;
    // Non-blocking ends keep the handler from hanging on a full buffer and let the loop in
    // readPipe() stop once it is empty.
    for (int end : pipeEnds)
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &hx6620cap_signalWatcher::readPipe);
    setHandler(SIGINT, onSignal);
    setHandler(SIGTERM, onSignal);
}

hx6620cap_signalWatcher::~hx6620cap_signalWatcher()
{
    // The handlers go before the descriptors, so a late signal cannot write to a closed or reused
    // one.
    setHandler(SIGINT, SIG_DFL);
    setHandler(SIGTERM, SIG_DFL);
    for (int &end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void hx6620cap_signalWatcher::readPipe()
{
    unsigned char number = 0;
    while (::read(pipeEnds[0], &number, 1) == 1)
        emit received(number);
}
