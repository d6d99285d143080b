// Remote control over loopback: *IDN? round trips per second, and FETCh? of a 65534 x 4 record
// as REAL,64 beside a plain socket transfer of the same number of bytes in the same run; the
// first MEASure queries of a connection on that record (the time the server's event loop is
// busy with them) beside the analysis alone. The server runs in this thread's event loop; each
// client is a plain blocking socket on a thread.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FakeRemoteBackend.h"
#include "recordFigures.h"
#include "remoteServer.h"

namespace {

const int kScans = 65534;
const int kRuns = 15;

int connectLoopback(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool sendAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t w = send(fd, p, n, 0);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool readExactly(int fd, char *p, size_t n)
{
    while (n > 0) {
        const ssize_t r = recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Reads a line ending in '\n' (responses here are short).
bool readLine(int fd, std::vector<char> &line)
{
    line.clear();
    char c = 0;
    while (readExactly(fd, &c, 1)) {
        if (c == '\n')
            return true;
        line.push_back(c);
    }
    return false;
}

// Each channel a sine of its own frequency with a little noise, as a card's record.
void fillRecord(hx6620fp_recordFile::Record &r)
{
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 1e-4);
    for (size_t i = 0; i < r.values.size(); ++i) {
        const size_t c = i / kScans, k = i % kScans;
        r.values[i] = (c + 1) * 0.5 * std::sin(2 * 3.141592653589793 * (c + 1) * 1000.0 * k / r.sampleRate)
                      + noise(random);
    }
}

// The analysis alone, in this thread: every channel's recordAnalysis and the further figures,
// and one channel's recordAnalysis; ms.
void bareAnalysis(const hx6620fp_recordFile::Record &r, double &all, double &one)
{
    std::vector<recordFigures::Input> inputs(4);
    QElapsedTimer t;
    t.start();
    for (size_t c = 0; c < 4; ++c) {
        inputs[c].channel = static_cast<int>(c);
        inputs[c].samples.assign(r.values.begin() + static_cast<std::ptrdiff_t>(c * kScans),
                                 r.values.begin() + static_cast<std::ptrdiff_t>((c + 1) * kScans));
        inputs[c].rate = r.sampleRate;
        inputs[c].fullScale = 10.24;
        inputs[c].analysis = recordAnalysis::run(inputs[c].samples.data(), kScans, r.sampleRate, 10.24,
                                                 spectralWindow::defaultKind);
        if (c == 0)
            one = t.nsecsElapsed() / 1e6;
    }
    const recordFigures f = recordFigures::run(inputs, recordFigures::Options());
    all = t.nsecsElapsed() / 1e6;
    if (f.channels.size() != 4)
        all = -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs client on a thread while the event loop serves; returns when it has finished.
// The server waits in its event loop as in the program.
template <typename F>
void withClient(F client)
{
    QEventLoop loop;
    std::thread t([&] {
        client();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    t.join();
}

// Reads one "#<d><length><bytes>\n" response into data.
bool readBlock(int fd, std::vector<char> &data)
{
    char head[2];
    if (!readExactly(fd, head, 2) || head[0] != '#')
        return false;
    char digits[10] = {};
    const int d = head[1] - '0';
    if (d < 1 || d > 9 || !readExactly(fd, digits, static_cast<size_t>(d)))
        return false;
    data.resize(static_cast<size_t>(std::atoi(digits)) + 1);
    return readExactly(fd, data.data(), data.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FakeRemoteBackend backend;
    backend.makeRecord(kScans, 0b1111);
    remoteServer server(&backend);
    QString error;
    if (!server.listen(QHostAddress::LocalHost, 0, &error)) {
        std::fprintf(stderr, "bench remote: %s\n", qPrintable(error));
        return 1;
    }
    const quint16 port = server.port();
    const size_t bytes = static_cast<size_t>(kScans) * 4 * 8;

    // *IDN? round trips.
    std::vector<double> rates;
    withClient([&] {
        const int fd = connectLoopback(port);
        std::vector<char> line;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            const int n = 2000;
            for (int i = 0; i < n; ++i)
                if (!sendAll(fd, "*IDN?\n", 6) || !readLine(fd, line))
                    return;
            rates.push_back(n / (t.nsecsElapsed() / 1e9));
        }
        close(fd);
    });

    // FETCh? as REAL,64.
    std::vector<double> fetchMs;
    withClient([&] {
        const int fd = connectLoopback(port);
        std::vector<char> line, data;
        sendAll(fd, "FORM REAL,64;*OPC?\n", 19);
        readLine(fd, line);
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            if (!sendAll(fd, "FETC?\n", 6) || !readBlock(fd, data) || data.size() != bytes + 1)
                return;
            fetchMs.push_back(t.nsecsElapsed() / 1e6);
        }
        close(fd);
    });

    // Reference: the same bytes from one plain socket to another, a request line first.
    std::vector<double> plainMs;
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
        std::vector<char> payload(bytes + 1, 'x');
        std::thread serverSide([&] {
            const int fd = accept(listener, nullptr, nullptr);
            char request[6];
            for (int run = 0; run < kRuns; ++run)
                if (!readExactly(fd, request, 6) || !sendAll(fd, payload.data(), payload.size()))
                    break;
            close(fd);
        });
        const int fd = connectLoopback(ntohs(a.sin_port));
        std::vector<char> data(bytes + 1);
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            if (!sendAll(fd, "FETC?\n", 6) || !readExactly(fd, data.data(), data.size()))
                break;
            plainMs.push_back(t.nsecsElapsed() / 1e6);
        }
        close(fd);
        serverSide.join();
        close(listener);
    }

    // The first MEASure queries of a connection: each connection measures the record anew.
    fillRecord(backend.record);
    std::vector<double> firstMean, firstAll, cached, bareAll, bareOne;
    for (int run = 0; run < 5; ++run) {
        withClient([&] {
            const int fd = connectLoopback(port);
            std::vector<char> line;
            const char *const queries[] = {"MEAS:MEAN? CH1\n", "MEAS:NOIS:RMS? CH1\n", "MEAS:PHAS? CH2,CH1\n"};
            std::vector<double> *times[] = {&firstMean, &firstAll, &cached};
            for (int q = 0; q < 3; ++q) {
                QElapsedTimer t;
                t.start();
                if (!sendAll(fd, queries[q], std::strlen(queries[q])) || !readLine(fd, line))
                    return;
                times[q]->push_back(t.nsecsElapsed() / 1e6);
            }
            close(fd);
        });
        double all = 0, one = 0;
        bareAnalysis(backend.record, all, one);
        bareAll.push_back(all);
        bareOne.push_back(one);
    }

    if (rates.empty() || fetchMs.empty() || plainMs.empty() || cached.empty()) {
        std::fprintf(stderr, "bench remote: a transfer failed\n");
        return 1;
    }
    const double fetch = median(fetchMs), plain = median(plainMs);
    std::printf("*IDN? round trips: %.0f per second (median of %zu runs of 2000)\n", median(rates), rates.size());
    std::printf("FETCh? %d x 4 REAL,64 (%zu bytes): %.2f ms = %.0f MB/s (median of %d)\n", kScans, bytes, fetch,
                bytes / fetch / 1e3, kRuns);
    std::printf("reference, plain socket, same bytes: %.2f ms = %.0f MB/s (median of %d)\n", plain,
                bytes / plain / 1e3, kRuns);
    std::printf("FETCh? reaches %.0f %% of the plain transfer (target >= 50 %%)\n", 100.0 * plain / fetch);
    std::printf("first MEAS:MEAN? CH1 of a connection (4 channels analysed, a thread each): %7.2f ms (median of %zu)\n",
                median(firstMean), firstMean.size());
    std::printf("then MEAS:NOIS:RMS? CH1 (the further figures of all 4):                 %7.2f ms\n", median(firstAll));
    std::printf("then MEAS:PHAS? CH2,CH1 (kept):                                         %7.2f ms\n", median(cached));
    std::printf("reference, one channel's recordAnalysis alone:                          %7.2f ms\n", median(bareOne));
    std::printf("reference, 4 x recordAnalysis + recordFigures on one thread:            %7.2f ms\n", median(bareAll));
    return 0;
}
