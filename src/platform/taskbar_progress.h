// The job's progress on the window's taskbar button (Windows' ITaskbarList3):
// normal while running, the error state on failure, cleared at the end.
// Elsewhere every call does nothing.
#pragma once

#include <cstdint>
#include <memory>

namespace velmora {

class TaskbarProgress {
  public:
    // `window` is the top-level window's native handle (an HWND). Joins the
    // calling thread to COM for the object's life; use the object on that
    // thread only (the UI thread). A failure leaves an unavailable object.
    explicit TaskbarProgress(std::uintptr_t window);
    ~TaskbarProgress();  // clears the button's progress
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    bool available() const;  // the taskbar object exists

    // Normal (green) state showing done / total; total 0 shows nothing yet.
    void running(std::uint64_t done, std::uint64_t total);
    void failed();  // error (red) state, the last value kept
    void clear();   // no progress on the button

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora
