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
    // Worker thread: publish the engine of the job, before it runs. A cancel
    // requested for this job (request_cancel) reaches it at once.
    void set(std::shared_ptr<T> engine) {
        std::lock_guard<std::mutex> lock(mu_);
        engine_ = std::move(engine);
        if (engine_ && requested_.load()) engine_->cancel.store(true);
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

    // A cancel of the job whenever it comes, for a caller that cannot wait
    // for the engine (the console's Ctrl-C): it reaches the engine in the
    // slot and every engine set after it, and the job asks
    // cancel_requested() before its first write, so a cancel that came
    // while it prepared writes nothing. Cleared when a worker starts.
    void request_cancel() {
        std::lock_guard<std::mutex> lock(mu_);
        requested_.store(true);
        if (engine_) engine_->cancel.store(true);
    }
    bool cancel_requested() const { return requested_.load(); }

    // True from the moment a worker is started for this slot until that
    // worker has returned from its clean-up. Set and cleared by the
    // start_*_job functions around the worker's body.
    bool worker_running() const { return running_.load(); }
    void set_worker_running(bool running) {
        if (running) requested_.store(false);
        running_.store(running);
    }

  private:
    std::atomic<bool> running_{false};
    std::atomic<bool> requested_{false};
    mutable std::mutex mu_;
    std::shared_ptr<T> engine_;
};

}  // namespace velmora
