// The lock-and-dismount sequence: which calls are made, in which order, and
// what the caller learns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/volume_lock.h"

namespace velmora {
namespace {

constexpr std::uint32_t IN_USE = 32;     // ERROR_SHARING_VIOLATION
constexpr std::uint32_t DENIED = 5;      // ERROR_ACCESS_DENIED
constexpr std::uint32_t NOT_READY = 21;  // ERROR_NOT_READY

TEST(VolumeLock, RefusedLockIsAskedAgainAfterTheDismount) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> answers;  // to the calls, in order
        std::vector<std::string> calls;
        bool dismounted, locked;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"lock granted at once", {0, 0}, {"lock", "dismount"}, true, true, 0},
        // Files were open: the forced dismount closed them, the lock now holds
        // the volume so that nothing mounts it again during the copy.
        {"lock granted after the dismount",
         {IN_USE, 0, 0},
         {"lock", "dismount", "pause", "lock"},
         true,
         true,
         0},
        // A process needs a moment to let go: a few more tries, a pause before each.
        {"lock granted on the third try after the dismount",
         {IN_USE, 0, IN_USE, IN_USE, 0},
         {"lock", "dismount", "pause", "lock", "pause", "lock", "pause", "lock"},
         true,
         true,
         0},
        {"lock refused every time",
         {IN_USE, 0, DENIED, DENIED, DENIED, DENIED, DENIED},
         {"lock", "dismount", "pause", "lock", "pause", "lock", "pause", "lock", "pause", "lock",
          "pause", "lock"},
         true,
         false,
         0},
        {"dismount fails", {IN_USE, NOT_READY}, {"lock", "dismount"}, false, false, NOT_READY},
        {"dismount fails, lock held", {0, NOT_READY}, {"lock", "dismount"}, false, true, NOT_READY},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        std::size_t next = 0;
        const VolumeLockResult r = lock_and_dismount_with(
            [&](VolumeControl what) {
                calls.push_back(what == VolumeControl::lock ? "lock" : "dismount");
                return next < c.answers.size() ? c.answers[next++] : DENIED;
            },
            [&] { calls.push_back("pause"); });
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(r.dismounted, c.dismounted) << c.name;
        EXPECT_EQ(r.locked, c.locked) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
}

}  // namespace
}  // namespace velmora
