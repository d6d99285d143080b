// The job team: every job of a batch runs once, waitFor returns only after its job, batches
// from several threads at once and from inside a job finish, and the workers take part.
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "hx6620fp_jobTeam.h"

namespace {

// Runs a batch of n jobs and tells whether each ran exactly once.
bool eachRanOnce(int n)
{
    std::vector<std::atomic<int>> runs(static_cast<size_t>(n));
    hx6620fp_jobTeam::run(n, [&](int j) { runs[static_cast<size_t>(j)].fetch_add(1); });
    for (const auto &r : runs)
        if (r.load() != 1)
            return false;
    return true;
}

} // namespace

class tst_jobTeam : public QObject
{
    Q_OBJECT

private slots:
    void everyJobRunsOnce_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("one per thread and one more") << hx6620fp_jobTeam::helpers() + 2;
        QTest::newRow("many small") << 5000;
    }
    void everyJobRunsOnce()
    {
        QFETCH(int, jobs);
        // Again and again, so that batches meet workers awake and workers asleep.
        for (int round = 0; round < 50; ++round)
            QVERIFY2(eachRanOnce(jobs), qPrintable(QString::number(round)));
    }

    void waitForReturnsAfterItsJob()
    {
        const int n = 200;
        std::vector<std::atomic<bool>> finished(n);
        hx6620fp_jobTeam::Batch batch(n, [&](int j) {
            // Uneven work, so that later jobs often finish first.
            volatile double x = 0;
            for (int k = 0; k < (j % 7) * 2000; ++k)
                x = x + k;
            finished[static_cast<size_t>(j)].store(true);
        });
        for (int i = 0; i < n; ++i) {
            batch.waitFor(i);
            QVERIFY2(finished[static_cast<size_t>(i)].load(), qPrintable(QString::number(i)));
        }
    }

    void workersTakePart()
    {
        if (hx6620fp_jobTeam::helpers() == 0)
            QSKIP("one processor: the caller runs every job");
        // Each of the first two jobs waits until the other has started: only two threads at
        // once get both done.
        std::mutex m;
        std::condition_variable cv;
        int started = 0;
        std::set<std::thread::id> threads;
        bool bothSeen = true;
        hx6620fp_jobTeam::run(2, [&](int) {
            std::unique_lock<std::mutex> lock(m);
            ++started;
            threads.insert(std::this_thread::get_id());
            cv.notify_all();
            if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return started == 2; }))
                bothSeen = false;
        });
        QVERIFY(bothSeen);
        QCOMPARE(int(threads.size()), 2);
    }

    void batchesFromSeveralThreads()
    {
        // While one thread's batch has the workers, the others run theirs alone; all finish.
        std::atomic<int> failures{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < 4; ++t)
            callers.emplace_back([&] {
                for (int round = 0; round < 200; ++round)
                    if (!eachRanOnce(37))
                        failures.fetch_add(1);
            });
        for (std::thread &t : callers)
            t.join();
        QCOMPARE(failures.load(), 0);
    }

    void batchInsideAJob()
    {
        std::atomic<int> inner{0};
        hx6620fp_jobTeam::run(8, [&](int) { hx6620fp_jobTeam::run(5, [&](int) { inner.fetch_add(1); }); });
        QCOMPARE(inner.load(), 40);
    }
};

QTEST_GUILESS_MAIN(tst_jobTeam)
#include "tst_jobTeam.moc"
