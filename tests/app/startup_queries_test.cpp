// The inventory queries the App makes: the four start-up queries in their
// order on the UI thread, a reload that renews only disks and volumes from
// its own thread, and a reload that ends after the window is gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace velmora {
namespace {

using test::DemoMachine;
using test::Session;

// Forwards to a real machine and records each inventory query with the
// thread it ran on. query_disks can be held until the test lets it go, and
// the four queries can be made to throw.
class RecordingSystem final : public System {
  public:
    explicit RecordingSystem(std::shared_ptr<System> inner) : inner_(std::move(inner)) {}

    struct Call {
        std::string name;
        bool on_ui;
    };

    std::vector<Call> calls() const {
        std::lock_guard<std::mutex> lock(mu_);
        return calls_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mu_);
        calls_.clear();
    }
    void hold_disk_query() {
        std::lock_guard<std::mutex> lock(mu_);
        held_ = true;
    }
    void release_disk_query() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            held_ = false;
        }
        cv_.notify_all();
    }
    void throw_from_queries(bool on) { throws_ = on; }
    bool disk_query_waiting() const {
        std::lock_guard<std::mutex> lock(mu_);
        return waiting_;
    }

    int get_boot_disk_number() override {
        note("boot");
        fail_if_asked();
        return inner_->get_boot_disk_number();
    }
    nlohmann::json query_disks() override {
        note("disks");
        std::unique_lock<std::mutex> lock(mu_);
        waiting_ = held_;
        cv_.wait(lock, [&] { return !held_; });
        waiting_ = false;
        lock.unlock();
        fail_if_asked();
        return inner_->query_disks();
    }
    std::vector<VolumeRecord> query_volumes() override {
        note("volumes");
        fail_if_asked();
        return inner_->query_volumes();
    }
    std::map<int, std::string> query_disk_media_types() override {
        note("media");
        fail_if_asked();
        return inner_->query_disk_media_types();
    }
    std::set<std::string> live_volume_letters() override { return inner_->live_volume_letters(); }
    std::vector<PartitionRecord> query_disk_partitions(std::int64_t n) override {
        return inner_->query_disk_partitions(n);
    }
    ShadowCopy create_vss_shadow(const std::string& letter, const LogCallback& log) override {
        return inner_->create_vss_shadow(letter, log);
    }
    void delete_vss_shadow(const std::optional<std::string>& id) override {
        inner_->delete_vss_shadow(id);
    }
    DiskpartResult disk_offline(std::int64_t n) override { return inner_->disk_offline(n); }
    DiskpartResult disk_online(std::int64_t n) override { return inner_->disk_online(n); }
    std::string disk_device_path(std::int64_t n) override { return inner_->disk_device_path(n); }
    std::string volume_device_path(const std::string& letter) override {
        return inner_->volume_device_path(letter);
    }
    std::string system_drive() override { return inner_->system_drive(); }
    DevicePtr open_disk(std::int64_t n, DeviceOptions o) override {
        return inner_->open_disk(n, o);
    }
    DevicePtr open_volume(const std::string& letter, DeviceOptions o) override {
        return inner_->open_volume(letter, o);
    }
    DevicePtr open_snapshot(const std::string& device, DeviceOptions o) override {
        return inner_->open_snapshot(device, o);
    }
    DevicePtr lock_volume_device(const std::string& letter, DeviceOptions o) override {
        return inner_->lock_volume_device(letter, o);
    }
    std::unique_ptr<KeepAwake> keep_awake(const std::string& why) override {
        return inner_->keep_awake(why);
    }

  private:
    void fail_if_asked() const {
        if (throws_) throw std::runtime_error("query broke its promise");
    }
    void note(const char* name) {
        const bool on_ui = QThread::currentThread() == qApp->thread();
        std::lock_guard<std::mutex> lock(mu_);
        calls_.push_back({name, on_ui});
    }

    std::shared_ptr<System> inner_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Call> calls_;
    bool held_ = false;
    bool waiting_ = false;
    std::atomic<bool> throws_{false};
};

std::vector<std::string> names(const std::vector<RecordingSystem::Call>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.name);
    return out;
}

TEST(InventoryQueries, StartUpRunsTheFourQueriesInOrderOnTheUiThread) {
    DemoMachine machine;
    auto sys = std::make_shared<RecordingSystem>(machine.sys);
    Session s{sys};
    const auto calls = sys->calls();
    // The four queries, then the protected disks (here: the boot disk again).
    EXPECT_EQ(names(calls),
              (std::vector<std::string>{"boot", "disks", "volumes", "media", "boot"}));
    for (const auto& c : calls) EXPECT_TRUE(c.on_ui) << c.name;
}

TEST(InventoryQueries, AReloadRenewsOnlyDisksAndVolumesFromItsOwnThread) {
    DemoMachine machine;
    auto sys = std::make_shared<RecordingSystem>(machine.sys);
    Session s{sys};
    App& app = s.app();
    app.boot_disk = 7;  // a reload must leave both of these alone
    app.disk_media = {{1, "SSD"}};
    app._apply({}, {});
    sys->clear();

    bool applied = false;
    QObject::connect(&app, &App::inventory_applied, [&] { applied = true; });
    app.refresh();
    ASSERT_TRUE(test::wait_until([&] { return applied; }));
    const auto calls = sys->calls();
    // The protected disks are asked afresh too: a replugged disk may have
    // taken the system disk's number.
    EXPECT_EQ(names(calls), (std::vector<std::string>{"disks", "volumes", "boot"}));
    for (const auto& c : calls) EXPECT_FALSE(c.on_ui) << c.name;
    EXPECT_EQ(app.disks.size(), 4u);
    EXPECT_EQ(app.volumes.size(), 4u);
    EXPECT_EQ(app.boot_disk, 7);
    EXPECT_EQ(app.disk_media, (std::map<int, std::string>{{1, "SSD"}}));
}

// The queries must never fail outward; if one throws anyway, the window still
// opens (start-up) or gets empty lists (reload) instead of the program ending.
TEST(InventoryQueries, AThrowingQueryCountsAsAnEmptyReply) {
    DemoMachine machine;
    auto sys = std::make_shared<RecordingSystem>(machine.sys);
    sys->throw_from_queries(true);
    Session s{sys};
    App& app = s.app();
    EXPECT_TRUE(app.isVisible());
    EXPECT_EQ(app.boot_disk, -1);
    EXPECT_TRUE(app.disks.empty() && app.volumes.empty() && app.disk_media.empty());
    EXPECT_EQ(test::find_all_named(&app, "Was möchtest du tun?").size(), 1u);

    sys->throw_from_queries(false);
    app.refresh();
    ASSERT_TRUE(test::wait_until([&] { return app.disks.size() == 4; }));
    sys->throw_from_queries(true);
    bool applied = false;
    QObject::connect(&app, &App::inventory_applied, [&] { applied = true; });
    app.refresh();
    ASSERT_TRUE(test::wait_until([&] { return applied; }));
    EXPECT_TRUE(app.disks.empty());
    EXPECT_TRUE(app.volumes.empty());
}

// The reload thread outlives the window here: its result must go nowhere
// (under ASan a use of the destroyed window would fail this test).
TEST(InventoryQueries, AReloadThatEndsAfterTheWindowIsGoneIsDropped) {
    DemoMachine machine;
    auto sys = std::make_shared<RecordingSystem>(machine.sys);
    auto s = std::make_unique<Session>(sys);
    sys->hold_disk_query();
    s->app().refresh();
    ASSERT_TRUE(test::wait_until([&] { return sys->disk_query_waiting(); }));
    s.reset();
    sys->release_disk_query();
    ASSERT_TRUE(test::wait_until([&] { return sys->calls().back().name == "boot"; }));
    QThread::msleep(50);  // let the worker post (into the closed channel) and end
    test::settle();
}

}  // namespace
}  // namespace velmora
