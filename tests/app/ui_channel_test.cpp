// UiChannel: closures from other threads run on the UI thread in posting
// order; after close() nothing more is queued or run.
#include "app/ui_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <memory>
#include <thread>
#include <vector>

#include "e2e/harness.h"

namespace velmora {
namespace {

TEST(UiChannel, RunsPostedClosuresOnTheUiThreadInOrder) {
    auto target = std::make_unique<QObject>();
    UiChannel channel(target.get());
    std::vector<int> seen;
    std::vector<bool> on_ui;
    QThread* ui = QThread::currentThread();
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            EXPECT_TRUE(channel.post([&, i] {
                seen.push_back(i);
                on_ui.push_back(QThread::currentThread() == ui);
            }));
        }
    });
    worker.join();
    ASSERT_TRUE(test::wait_until([&] { return seen.size() == 200; }));
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(std::count(on_ui.begin(), on_ui.end(), false), 0);
}

TEST(UiChannel, NothingRunsAfterTheTargetIsGone) {
    auto target = std::make_unique<QObject>();
    auto channel = std::make_shared<UiChannel>(target.get());
    int runs = 0;
    EXPECT_TRUE(channel->post([&] { ++runs; }));  // queued, then the window closes
    channel->close();
    target.reset();
    EXPECT_FALSE(channel->post([&] { ++runs; }));
    std::thread([channel, &runs] { EXPECT_FALSE(channel->post([&runs] { ++runs; })); }).join();
    test::settle();
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace velmora
