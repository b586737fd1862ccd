// Job reports reaching the clone progress screen through the window's
// reporter: every log line arrives, in order, while progress reports that
// pile up faster than the window shows them collapse into the newest one.
#include <gtest/gtest.h>

#include <QTest>
#include <thread>

#include "app/window_reporter.h"
#include "e2e/e2e_clone_util.h"
#include "inventory/fmt_size.h"
#include "ui/kit/ring_progress.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/shared_cards.h"

namespace velmora {
namespace {

using test::DemoMachine;
using test::Session;

class Reports : public ::testing::Test {
  protected:
    void SetUp() override {
        app.app_mode = AppMode::clone;
        const std::vector<DiskSource> disks = app.disk_sources();
        app.src = disks.at(2);
        app.dst = disks.at(1);
        app.screen = Screen::running;
        app._render();
        test::settle();
    }
    std::size_t ring_redraws() {
        const CacheStats c = RingProgress::cache_stats();
        return c.hits + c.misses;
    }

    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    WindowReporter reporter{app.ui_channel(), &app, WindowReporter::Job::clone};
};

TEST_F(Reports, ProgressWaitingToBeShownIsReplacedByTheNewestAndLogLinesAllArrive) {
    const std::uint64_t total = 100 * DEFAULT_BLOCK;
    const std::size_t redraws_before = ring_redraws();
    // A worker reporting faster than the UI thread gets to the queue.
    std::thread worker([&] {
        for (std::uint64_t i = 1; i <= 100; ++i) {
            reporter.clone_progress(i * DEFAULT_BLOCK, total, 1e9);
            if (i % 25 == 0) reporter.log("Zeile " + std::to_string(i / 25));
        }
    });
    worker.join();
    test::settle();
    EXPECT_DOUBLE_EQ(velmora::test::on_screen(app).ring->frac(), 1.0);
    EXPECT_EQ(velmora::test::on_screen(app).ring->center_lines()[0], "100 %");
    EXPECT_EQ(val_lbl(velmora::test::on_screen(app).stat_done.data())->text(),
              QString::fromStdString(fmt_size(total)));
    // Shown at most once per log line in between, not once per report.
    EXPECT_LE(ring_redraws() - redraws_before, 5u);
    const QStringList lines = test::log_text(app).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(lines[i].endsWith(QString("] Zeile %1").arg(i + 1)));
}

TEST_F(Reports, ReportsShownOneByOneWhenTheWindowKeepsUp) {
    const std::size_t redraws_before = ring_redraws();
    for (int i = 1; i <= 3; ++i) {
        // Reports a display frame apart are each drawn.
        QTest::qWait(20);
        reporter.clone_progress(static_cast<std::uint64_t>(i) * 1000, 4000, 1e6);
        test::settle();
        EXPECT_DOUBLE_EQ(velmora::test::on_screen(app).ring->frac(), i / 4.0);
    }
    EXPECT_EQ(ring_redraws() - redraws_before, 3u);
}

}  // namespace
}  // namespace velmora
