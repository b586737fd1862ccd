// EngineSlot: the running engine of a job, handed from the worker thread to
// the UI thread's cancel button, and whether a worker is still busy with the
// job (the window may not close before its clean-up has run). It keeps the
// last engine after the job ends.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace velmora {

// T is CloneEngine or WipeEngine (anything with an atomic<bool> `cancel`).
template <class T>
class EngineSlot {
  public:
    // Worker thread: publish the engine of the job, before it runs.
    void set(std::shared_ptr<T> engine) {
        std::lock_guard<std::mutex> lock(mu_);
        engine_ = std::move(engine);
    }

    // The engine most recently set, or null.
    std::shared_ptr<T> get() const {
        std::lock_guard<std::mutex> lock(mu_);
        return engine_;
    }

    // UI thread: sets the cancel flag of the engine in the slot, if there is
    // one; returns whether there was. Before a job's engine exists this
    // reaches nothing, or an earlier job's engine, to no effect.
    bool cancel() const {
        std::shared_ptr<T> engine = get();
        if (!engine) return false;
        engine->cancel.store(true);
        return true;
    }

    // True from the moment a worker is started for this slot until that
    // worker has returned from its clean-up. Set and cleared by the
    // start_*_job functions around the worker's body.
    bool worker_running() const { return running_.load(); }
    void set_worker_running(bool running) { running_.store(running); }

  private:
    std::atomic<bool> running_{false};
    mutable std::mutex mu_;
    std::shared_ptr<T> engine_;
};

}  // namespace velmora
