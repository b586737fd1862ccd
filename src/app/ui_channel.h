// UiChannel: the one way a background thread hands work to the UI thread.
// Closures are posted to a target object's event queue, in posting order; once
// the target is gone (the window closed), posting silently does nothing.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace velmora {

class UiChannel {
  public:
    // `target` lives on the UI thread; the owner calls close() before it dies.
    explicit UiChannel(QObject* target);
    UiChannel(const UiChannel&) = delete;
    UiChannel& operator=(const UiChannel&) = delete;

    // Any thread: queues `fn` to run on the target's thread. Returns false
    // (and drops `fn`) once the channel is closed.
    bool post(std::function<void()> fn);

    // UI thread, from the target's destructor: no closure is queued after
    // this returns, and none queued before it runs (Qt drops the events of a
    // deleted receiver).
    void close();

  private:
    std::mutex mu_;  // held while posting, so close() waits for a post in flight
    QObject* target_;
};

}  // namespace velmora
