// Records what an engine reports through its callbacks, for the assertions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

struct CloneCall {
    std::uint64_t done, total;
    double speed;
};

struct WipeCall {
    std::uint64_t done, total;
    double speed;
    int pass_idx, n_passes;
};

struct Recorder {
    std::vector<CloneCall> clone_calls;
    std::vector<WipeCall> wipe_calls;
    std::vector<std::string> logs;
    // Every callback must come from the thread that called run().
    std::thread::id caller = std::this_thread::get_id();
    bool all_on_caller = true;
    // Runs after each recorded progress call (e.g. to set cancel).
    std::function<void()> after_progress;

    auto clone_progress() {
        return [this](std::uint64_t d, std::uint64_t t, double s) {
            all_on_caller &= std::this_thread::get_id() == caller;
            clone_calls.push_back({d, t, s});
            if (after_progress) after_progress();
        };
    }
    auto wipe_progress() {
        return [this](std::uint64_t d, std::uint64_t t, double s, int p, int n) {
            all_on_caller &= std::this_thread::get_id() == caller;
            wipe_calls.push_back({d, t, s, p, n});
            if (after_progress) after_progress();
        };
    }
    auto log() {
        return [this](const std::string& m) {
            all_on_caller &= std::this_thread::get_id() == caller;
            logs.push_back(m);
        };
    }

    std::vector<std::uint64_t> clone_dones() const {
        std::vector<std::uint64_t> v;
        for (const CloneCall& c : clone_calls) v.push_back(c.done);
        return v;
    }
};

}  // namespace velmora::test
