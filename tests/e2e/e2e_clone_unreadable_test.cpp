// A clone in the window from a simulated disk with bad sectors: the result
// screen is the warning, not the clean success, and the list of the areas
// lies in the machine's folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>

#include "e2e/e2e_clone_util.h"

namespace velmora {
namespace {

using test::DemoMachine;
using test::Session;

TEST(CloneEndToEnd, UnreadableSectorsEndInTheWarningState) {
    DemoMachine machine;
    const std::string folder = machine.sys->folder();
    SimMachine m = load_machine(folder);
    m.disks[2].bad_ranges = {{8192, 1024}};
    save_machine(folder, m);
    auto sys = std::make_shared<SimulatedSystem>(folder);
    Session s{sys};
    App& app = s.app();
    test::select_drives(app, false, QStringLiteral("Disk 2 — Stickwerk USB 3.0"),
                        QStringLiteral("Disk 3 — Kestrel SA2 SATA SSD"));
    test::confirm_with(s, QStringLiteral("Kestrel SA2 SATA SSD"), true);
    ASSERT_TRUE(test::wait_until([&] { return app.screen == Screen::done; }, 20000));
    const QString title = QStringLiteral("Klon fertig — 2 Sektoren (2 KB) waren nicht lesbar");
    ASSERT_TRUE(test::wait_until([&] {
        for (QLabel* l : app.findChildren<QLabel*>())
            if (l->isVisible() && l->text() == title) return true;
        return false;
    }));
    EXPECT_NE(app.findChild<QWidget*>("warning_circle"), nullptr);
    EXPECT_EQ(app.findChild<QWidget*>("check_circle"), nullptr);
    ASSERT_TRUE(app.clone_outcome);
    EXPECT_EQ(app.clone_outcome->unreadable, (std::vector<ByteRange>{{8192, 1024}}));
    const QStringList lists = QDir(QString::fromStdString(folder))
                                  .entryList({QStringLiteral("Velmora-Lesefehler-*.txt")});
    EXPECT_EQ(lists.size(), 1);
    test::save_screenshot(&app, QStringLiteral("clone_done_unreadable"));
}

}  // namespace
}  // namespace velmora
