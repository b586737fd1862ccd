// A ProcessRunner that plays back canned replies (or answers from a function)
// and records every call, so the real query, shadow-copy and diskpart code
// runs without starting PowerShell or diskpart.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "os/process_runner.h"

namespace velmora::test {

struct RunCall {
    std::string program;
    std::vector<std::string> args;
    std::chrono::milliseconds limit{0};
};

class FakeRunner : public ProcessRunner {
  public:
    // Answers one call; may also throw, as a runner does.
    using Reply = std::function<ProcessResult(const RunCall&)>;

    FakeRunner() = default;
    explicit FakeRunner(std::string out, int exit_code = 0) { push(std::move(out), exit_code); }
    // Every call is answered by `reply`.
    explicit FakeRunner(Reply reply) { push(std::move(reply)); }

    // Replies are used in order; the last one repeats.
    FakeRunner& push(std::string out, int exit_code = 0) {
        replies_.push_back([out = std::move(out), exit_code](const RunCall&) {
            return ProcessResult{exit_code, out, "some noise on stderr"};
        });
        return *this;
    }
    FakeRunner& push(Reply reply) {
        replies_.push_back(std::move(reply));
        return *this;
    }

    ProcessResult run(const std::string& program, const std::vector<std::string>& args,
                      std::chrono::milliseconds limit) override {
        calls.push_back({program, args, limit});
        if (replies_.empty()) return {};
        Reply r = replies_.front();
        if (replies_.size() > 1) replies_.pop_front();
        return r(calls.back());
    }

    // The script part of the last call (the argument after "-Command").
    std::string last_script() const {
        if (calls.empty() || calls.back().args.size() < 4) return {};
        return calls.back().args[3];
    }

    std::vector<RunCall> calls;

  private:
    std::deque<Reply> replies_;
};

}  // namespace velmora::test
