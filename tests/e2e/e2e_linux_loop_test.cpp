// The window on real Linux block devices: two loop devices of its own,
// restricted by VELMORA_DEVICES, listed by kernel name; a whole-disk clone by
// clicks and typed text, byte for byte, with the copy's partition known to the
// kernel afterwards; and a target with a mounted partition not offered, with
// its reason. Needs root and loop devices: skipped without them, failed under
// CI=true.
#include <gtest/gtest.h>

#include <QLabel>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/e2e_clone_util.h"
#include "platform/linux_system.h"

#ifdef __linux__
#include <unistd.h>
#endif

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Output of a shell command, trailing line break removed.
std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool can_use_loop_devices(std::string& why) {
#ifdef __linux__
    if (::geteuid() != 0)
        why = "not root";
    else if (!fs::exists("/dev/loop-control"))
        why = "no loop devices";
    else if (run("command -v losetup sfdisk mkfs.ext4 partx >/dev/null && echo ok") != "ok")
        why = "losetup, sfdisk, partx or mkfs.ext4 missing";
    return why.empty();
#else
    why = "not Linux";
    return false;
#endif
}

// Two sparse images attached as loop devices, detached again in any case.
struct LoopPair {
    QTemporaryDir dir;
    std::string src, dst;  // "/dev/loopN"

    LoopPair() {
        src = attach("src.img");
        dst = attach("dst.img");
    }
    ~LoopPair() {
        run("umount " + dir.path().toStdString() + "/mnt 2>/dev/null");
        for (const std::string& dev : {src, dst})
            if (own(dev)) run("losetup -d " + dev);
    }
    std::string attach(const std::string& name) {
        const std::string image = dir.path().toStdString() + "/" + name;
        run("truncate -s 64M " + image);
        return run("losetup --find --show " + image);
    }
    // Every write of the test goes through this check: only the two loop
    // devices it attached itself.
    bool own(const std::string& dev) const {
        return dev.rfind("/dev/loop", 0) == 0 && dev.find_first_of(" ;'\"$") == std::string::npos &&
               (dev == src || dev == dst);
    }
};

class LinuxLoopWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!can_use_loop_devices(why)) {
            if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
                FAIL() << "real-device window test cannot run in CI: " << why;
            GTEST_SKIP() << "real-device window test skipped: " << why;
        }
        loops = std::make_unique<LoopPair>();
        ASSERT_TRUE(loops->own(loops->src) && loops->own(loops->dst));
        run("printf 'label: gpt\\nstart=2048,size=40960\\n' | sfdisk -q " + loops->src +
            " >/dev/null 2>&1");
        run("partx -a " + loops->src + " 2>/dev/null; partx -u " + loops->src + " 2>/dev/null");
        run("mkfs.ext4 -q -F " + loops->src + "p1 >/dev/null 2>&1");
        ::setenv("VELMORA_DEVICES", (loops->src + "," + loops->dst).c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VELMORA_DEVICES");
        loops.reset();
    }

    static QString disk_row(const std::string& dev, const std::string& image) {
        return QString::fromStdString(dev.substr(5) + " — Loop " + image);
    }

    std::unique_ptr<LoopPair> loops;
};

TEST_F(LinuxLoopWindow, ClonesAWholeLoopDiskByClicks) {
    auto sys = std::make_shared<LinuxSystem>();
    test::Session s{sys};
    App& app = s.app();
    test::select_drives(app, false, disk_row(loops->src, "src.img"),
                        disk_row(loops->dst, "dst.img"));
    test::confirm_with(s, QStringLiteral("Loop dst.img"), true);
    ASSERT_TRUE(test::wait_until([&] { return app.screen == Screen::done; }, 30000))
        << test::log_text(app).toStdString();
    test::save_screenshot(&app, QStringLiteral("linux_loop_clone_done"));
    EXPECT_EQ(app.clone_outcome->result, JobResult::ok) << test::log_text(app).toStdString();
    EXPECT_EQ(run("cmp -n 67108864 " + loops->src + " " + loops->dst + " && echo same"), "same");
    // The kernel shows the copy's partition without a reboot.
    EXPECT_EQ(run("lsblk -rno NAME " + loops->dst + " | wc -l"), "2");
    // The exclusive claim ended with the job.
    EXPECT_EQ(run("python3 -c \"import os; os.close(os.open('" + loops->dst +
                  "', os.O_RDONLY | os.O_EXCL))\" && echo free"),
              "free");
}

TEST_F(LinuxLoopWindow, AMountedTargetIsNotOfferedAndSaysWhy) {
    const std::string mnt = loops->dir.path().toStdString() + "/mnt";
    fs::create_directories(mnt);
    ASSERT_EQ(run("mount -o ro " + loops->src + "p1 " + mnt + " && echo ok"), "ok");
    auto sys = std::make_shared<LinuxSystem>();
    test::Session s{sys};
    App& app = s.app();
    test::click_named(&app, QStringLiteral("Klonen"));
    ASSERT_EQ(app.screen, Screen::select);
    const QString reason = QString::fromStdString(loops->src.substr(5) + " wird verwendet: " + mnt +
                                                  " ist eingehängt");
    ASSERT_TRUE(test::wait_until([&] {
        for (QLabel* l : app.findChildren<QLabel*>())
            if (l->isVisible() && l->text().contains(reason)) return true;
        return false;
    })) << reason.toStdString();
    test::save_screenshot(&app, QStringLiteral("linux_loop_mounted_target"));
    // The source picker lists both loop devices by kernel name.
    test::open_picker(app, test::on_screen(app).src_tile);
    test::save_image(test::grab_with_picker(app), QStringLiteral("linux_loop_source_picker"));
    // Listed as a source (mounted read-only, it is read as it is), never as a target.
    bool as_target = false;
    for (const DiskSource& d : app.disk_sources(true))
        as_target = as_target || d.path == loops->src;
    EXPECT_FALSE(as_target);
    bool as_source = false;
    for (const DiskSource& d : app.disk_sources(false))
        as_source = as_source || d.path == loops->src;
    EXPECT_TRUE(as_source);
}

}  // namespace
}  // namespace velmora
