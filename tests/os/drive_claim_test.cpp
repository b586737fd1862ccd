// Machine-wide drive claims: one holder per name, in this process and in
// others, given back when the claim goes; the names they may carry.
#include "os/drive_claim.h"

#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "os/os_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velmora {
namespace {

TEST(DriveClaim, NamesKeepOnlyPlainCharacters) {
    EXPECT_EQ(claim_safe_name("disk-3"), "disk-3");
    EXPECT_EQ(claim_safe_name("volume-{1B2C-3D}"), "volume-{1B2C-3D}");
    EXPECT_EQ(claim_safe_name("..\\x/y:z\n"), "___x_y_z_");
}

TEST(DriveClaim, ALockFileHasOneHolderAtATime) {
    test::TempDir dir;
    std::unique_ptr<DriveClaim> first = claim_lock_file(dir.path(), "disk-3");
    ASSERT_TRUE(first);
    EXPECT_FALSE(claim_lock_file(dir.path(), "disk-3"));  // a second open in this process too
    EXPECT_TRUE(claim_lock_file(dir.path(), "disk-4"));
#ifndef _WIN32
    // Another process is refused while this one holds it.
    const pid_t child = fork();
    if (child == 0) _exit(claim_lock_file(dir.path(), "disk-3") ? 0 : 7);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 7);
#endif
    first.reset();
    EXPECT_TRUE(claim_lock_file(dir.path(), "disk-3"));  // the file stayed, the claim did not
    EXPECT_THROW(claim_lock_file(dir.path() + "/fehlt", "disk-3"), OsError);
}

#ifdef _WIN32
TEST(DriveClaim, ANamedObjectHasOneHolderAtATime) {
    const std::string name = "test-" + std::to_string(GetCurrentProcessId());
    std::unique_ptr<DriveClaim> first = claim_named_object(name);
    ASSERT_TRUE(first);
    EXPECT_FALSE(claim_named_object(name));
    EXPECT_TRUE(claim_named_object(name + "-b"));
    first.reset();
    EXPECT_TRUE(claim_named_object(name));
}
#endif

}  // namespace
}  // namespace velmora
