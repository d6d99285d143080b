// A team of worker threads for short bursts of work (reading and writing record files): a
// batch of jobs 0..n-1 is run by its caller and the workers side by side. Workers wait a
// moment awake after a batch, so that the next one of the same burst starts without waking
// them. A batch started while another runs, from another thread, runs on its caller alone.
#pragma once

#include <functional>
#include <memory>

class hx6620fp_jobTeam
{
public:
    class Batch
    {
    public:
        Batch(int n, std::function<void(int)> job);
        // Waits until every job has run.
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
        // Returns once job i has run; the caller runs jobs not yet taken meanwhile.
        void waitFor(int i);
        // The jobs and what has become of them, shared with the workers.
        struct State;

    private:
        std::shared_ptr<State> state;
        bool published = false;
    };

    // Runs jobs 0..n-1 and returns when all have run.
    static void run(int n, const std::function<void(int)> &job);
    // Workers besides the caller: the processors this process may run on, less one.
    static int helpers();
};
