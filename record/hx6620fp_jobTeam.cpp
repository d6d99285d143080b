#include "hx6620fp_jobTeam.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <sched.h>

struct hx6620fp_jobTeam::Batch::State {
    int n = 0;
    std::function<void(int)> job;
    std::atomic<int> next{0};
    std::unique_ptr<std::atomic<bool>[]> done;

    // Set while the caller sleeps until a job is done.
    std::atomic<bool> callerAsleep{false};

    // Runs the next job not yet taken; false when none is left.
    bool runOne()
    {
        const int j = next.fetch_add(1, std::memory_order_relaxed);
        if (j >= n)
            return false;
        job(j);
        done[j].store(true);
        return true;
    }
    bool isDone(int i) const { return done[i].load(); }
};

namespace {

using State = hx6620fp_jobTeam::Batch::State;

// How long a worker, and a caller waiting for a job on a worker, stay awake before sleeping.
const auto kWorkerAwake = std::chrono::microseconds(1000);
const auto kCallerAwake = std::chrono::microseconds(200);

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until done() or the time is up; true when done.
template <typename F>
bool spinUntil(F done, std::chrono::microseconds awake)
{
    const auto until = std::chrono::steady_clock::now() + awake;
    for (int k = 1;; ++k) {
        if (done())
            return true;
        if ((k & 127) == 0 && std::chrono::steady_clock::now() > until)
            return false;
        relax();
    }
}

class Team
{
public:
    static Team &instance()
    {
        static Team team;
        return team;
    }
    ~Team()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        stopping.store(true, std::memory_order_relaxed);
        work.notify_all();
        for (std::thread &t : threads)
            t.join();
    }

    // Hands the batch to the workers unless they serve another.
    bool serve(const std::shared_ptr<State> &s)
    {
        if (threads.empty() || !busy.try_lock())
            return false;
        bool wake;
        {
            std::lock_guard<std::mutex> lock(mutex);
            current = s;
            generation.fetch_add(1, std::memory_order_release);
            wake = sleeping > 0;
        }
        if (wake)
            work.notify_all();
        return true;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            current.reset();
        }
        busy.unlock();
    }
    void waitFor(State &s, int i)
    {
        if (spinUntil([&] { return s.isDone(i); }, kCallerAwake))
            return;
        std::unique_lock<std::mutex> lock(mutex);
        // A worker finishing a job after this store sees it and wakes the caller; one that
        // finished before has stored its job's end, which the wait's first check sees.
        s.callerAsleep.store(true);
        progress.wait(lock, [&] { return s.isDone(i); });
        s.callerAsleep.store(false);
    }

private:
    Team()
    {
        const int n = hx6620fp_jobTeam::helpers();
        try {
            for (int i = 0; i < n; ++i)
                threads.emplace_back([this] { serveBatches(); });
        } catch (const std::system_error &) {
            // No more threads to be had: the ones started serve, or the callers work alone.
        }
    }
    void serveBatches()
    {
        uint64_t seen = 0;
        for (;;) {
            spinUntil([&] { return generation.load(std::memory_order_acquire) != seen ||
                                   stopping.load(std::memory_order_relaxed); },
                      kWorkerAwake);
            std::shared_ptr<State> s;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++sleeping;
                work.wait(lock, [&] { return generation.load(std::memory_order_relaxed) != seen || stop; });
                --sleeping;
                if (stop)
                    return;
                seen = generation.load(std::memory_order_relaxed);
                s = current;
            }
            while (s && s->runOne()) {
                if (s->callerAsleep.load()) {
                    // Under the lock, so that the wake cannot fall between the caller's check
                    // and its sleep.
                    std::lock_guard<std::mutex> lock(mutex);
                    progress.notify_all();
                }
            }
        }
    }

    std::vector<std::thread> threads;
    // Held by the batch the workers serve.
    std::mutex busy;
    std::mutex mutex;
    std::condition_variable work, progress;
    // Under mutex.
    std::shared_ptr<State> current;
    int sleeping = 0;
    bool stop = false;
    // Changes with each batch served; read while spinning.
    std::atomic<uint64_t> generation{0};
    std::atomic<bool> stopping{false};
};

} // namespace

hx6620fp_jobTeam::Batch::Batch(int n, std::function<void(int)> job) : state(std::make_shared<State>())
{
    state->n = std::max(0, n);
    state->job = std::move(job);
    state->done = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(state->n));
    published = state->n > 1 && helpers() > 0 && Team::instance().serve(state);
}

hx6620fp_jobTeam::Batch::~Batch()
{
    for (int i = 0; i < state->n; ++i)
        waitFor(i);
    if (published)
        Team::instance().release();
}

void hx6620fp_jobTeam::Batch::waitFor(int i)
{
    while (!state->isDone(i)) {
        if (state->runOne())
            continue;
        // Job i is running on a worker.
        Team::instance().waitFor(*state, i);
    }
}

void hx6620fp_jobTeam::run(int n, const std::function<void(int)> &job)
{
    Batch batch(n, job);
}

int hx6620fp_jobTeam::helpers()
{
    static const int n = [] {
        int cpus = static_cast<int>(std::thread::hardware_concurrency());
#ifdef CPU_COUNT
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            cpus = cpus > 0 ? std::min(cpus, CPU_COUNT(&set)) : CPU_COUNT(&set);
#endif
        return std::max(0, cpus - 1);
    }();
    return n;
}
