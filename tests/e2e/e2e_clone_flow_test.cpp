// Cloning end to end on the demo machine, offscreen, by clicks and typed text
// only: a whole disk and a partition copied byte for byte, the way back to a
// reloaded selection, a refused last question and the size error.
#include <gtest/gtest.h>

#include <QLabel>
#include <filesystem>

#include "e2e/e2e_clone_util.h"
#include "inventory/fmt_size.h"

namespace velmora {
namespace {

using test::BACKUP;
using test::DemoMachine;
using test::Session;
using test::STICK;

const QString SPARE = QStringLiteral("Disk 3 — Kestrel SA2 SATA SSD");

std::uint64_t file_size(const std::string& path) {
    return std::filesystem::file_size(path);
}

int calls_of(SimulatedSystem& sys, const std::string& op) {
    int n = 0;
    for (const SimCall& c : sys.faults().calls()) n += c.op == op ? 1 : 0;
    return n;
}

TEST(CloneEndToEnd, WholeDiskThenBackToAReloadedSelection) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    test::select_drives(app, false, STICK, SPARE);
    test::confirm_with(s, QStringLiteral("Kestrel SA2 SATA SSD"), true);
    ASSERT_EQ(s.dialogs->shown.size(), 1u);
    EXPECT_EQ(s.dialogs->shown[0].title, "Velmora — LETZTE BESTÄTIGUNG");
    EXPECT_TRUE(app.screen == Screen::running ||
                app.screen == Screen::done);  // a small copy ends fast
    ASSERT_TRUE(test::wait_until([&] { return app.screen == Screen::done; }, 20000))
        << test::log_text(app).toStdString();

    // The target holds the source byte for byte.
    const std::string src = test::image(*machine.sys, "disk2.img");
    const std::string dst = test::image(*machine.sys, "disk3.img");
    const std::uint64_t n = file_size(src);
    ASSERT_GT(n, 0u);
    EXPECT_TRUE(test::read_file(src, n) == test::read_file(dst, n));
    // The copy carries the stick's disk signature, so it stays offline beside
    // its source, and the result screen says why and what to do.
    EXPECT_TRUE(machine.sys->is_offline(3));
    ASSERT_TRUE(test::wait_until([&] { return app.findChild<QLabel*>("offline_reason"); }));
    EXPECT_TRUE(app.findChild<QLabel*>("offline_reason")
                    ->text()
                    .startsWith("Die Kopie (Disk 3) bleibt offline, bis die Quelle abgeklemmt "
                                "ist"));
    ASSERT_NE(app.findChild<QLabel*>("next_step"), nullptr);
    EXPECT_TRUE(app.findChild<QLabel*>("next_step")->text().contains("Klemme die Quelle ab"));
    EXPECT_EQ(app.clone_outcome->disk_ids, DiskIds::kept);
    EXPECT_TRUE(machine.sys->live_snapshots().empty());

    // The result screen names the route and the planned length.
    auto* route = app.findChild<QLabel*>("route");
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->text(), STICK + " → " + SPARE);
    auto* size_line = app.findChild<QLabel*>("size_line");
    ASSERT_NE(size_line, nullptr);
    EXPECT_TRUE(size_line->text().startsWith(QString::fromStdString(fmt_size(n)) + " vollständig"));

    // "Fertig": the selection again, nothing chosen, the lists reloaded.
    const int queries_before = calls_of(*machine.sys, "query_disks");
    bool applied = false;
    QObject::connect(&app, &App::inventory_applied, [&] { applied = true; });
    test::click(test::find_button(&app, QStringLiteral("Fertig")));
    EXPECT_EQ(app.screen, Screen::select);
    ASSERT_TRUE(test::wait_until([&] { return applied; }));
    EXPECT_GT(calls_of(*machine.sys, "query_disks"), queries_before);
    test::settle();
    ASSERT_TRUE(velmora::test::on_screen(app).src_tile && velmora::test::on_screen(app).dst_tile);
    EXPECT_FALSE(velmora::test::on_screen(app).src_tile->filled());
    EXPECT_FALSE(velmora::test::on_screen(app).dst_tile->filled());
    EXPECT_FALSE(velmora::test::on_screen(app).btn_continue->isEnabled());
}

TEST(CloneEndToEnd, PartitionCopiedFromItsShadowCopy) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    // F: (the stick, no label) onto E: "Sicherung", named as the picker shows them.
    test::click_named(&app, QStringLiteral("Klonen"));
    test::click(test::find_button(&app, QStringLiteral("Partition")));
    QString f_name, e_name;
    for (QWidget* row :
         test::picker_rows(test::open_picker(app, velmora::test::on_screen(app).src_tile))) {
        const QString name = test::row_name(row).trimmed();
        if (name.startsWith("F:")) f_name = name;
        if (name.startsWith("E:")) e_name = name;
    }
    test::click(DrivePicker::open_on(app)->panel()->findChild<QPushButton*>("picker_close"));
    ASSERT_FALSE(f_name.isEmpty() || e_name.isEmpty());
    test::choose(app, velmora::test::on_screen(app).src_tile, f_name);
    test::choose(app, velmora::test::on_screen(app).dst_tile, e_name);
    test::click(test::find_button(&app, QStringLiteral("Weiter →")));
    test::confirm_with(s, e_name, true);
    ASSERT_TRUE(test::wait_until([&] { return app.screen == Screen::done; }, 20000))
        << test::log_text(app).toStdString();
    // The source was read from a snapshot, the target locked and given back.
    const std::vector<SimCall> calls = machine.sys->faults().calls();
    const auto called = [&](const std::string& op, const std::string& arg) {
        return std::find(calls.begin(), calls.end(), SimCall{op, arg}) != calls.end();
    };
    EXPECT_TRUE(called("create_vss_shadow", "F"));
    EXPECT_TRUE(called("lock_volume_device", "E"));
    EXPECT_EQ(calls_of(*machine.sys, "unlock_volume"), 1);
    EXPECT_EQ(calls_of(*machine.sys, "delete_vss_shadow"), 1);
    // F: (38 units at 1 on disk 2) now opens E: (at 2 on disk 1), partition for partition.
    const std::uint64_t unit = 64 * 1024, n = 38 * unit;
    const std::string f = test::read_file(test::image(*machine.sys, "disk2.img"), unit + n);
    const std::string e = test::read_file(test::image(*machine.sys, "disk1.img"), 2 * unit + n);
    EXPECT_TRUE(f.substr(unit) == e.substr(2 * unit));
    EXPECT_TRUE(machine.sys->locked_volumes().empty());
    EXPECT_TRUE(machine.sys->live_snapshots().empty());
}

TEST(CloneEndToEnd, RefusedLastQuestionKeepsTheConfirmationAndWritesNothing) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    test::select_drives(app, false, STICK, SPARE);
    test::confirm_with(s, QStringLiteral("  Kestrel SA2 SATA SSD "), false);  // blanks pass
    ASSERT_EQ(s.dialogs->shown.size(), 1u);
    EXPECT_EQ(s.dialogs->shown[0].kind, "yes_no");
    EXPECT_EQ(s.dialogs->shown[0].text, "Alle Daten auf " + app.dst->display +
                                            " werden JETZT unwiderruflich gelöscht und mit einer "
                                            "Kopie von " +
                                            app.src->display + " überschrieben. Fortfahren?");
    EXPECT_EQ(s.dialogs->shown[0].bold, app.dst->display);
    EXPECT_EQ(app.screen, Screen::confirm);
    EXPECT_EQ(velmora::test::on_screen(app).confirm_var->text(), "  Kestrel SA2 SATA SSD ");
    test::wait_until([] { return false; }, 100);  // a worker would have begun by now
    EXPECT_EQ(calls_of(*machine.sys, "disk_offline"), 0);
    // The start-up query and the start-up protection only.
    EXPECT_EQ(calls_of(*machine.sys, "get_boot_disk_number"), 2);
}

TEST(CloneEndToEnd, SmallerTargetShowsTheSizeErrorAndStays) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    test::select_drives(app, false, BACKUP, STICK);
    ASSERT_EQ(s.dialogs->shown.size(), 1u);
    EXPECT_EQ(s.dialogs->shown[0].kind, "error");
    EXPECT_EQ(s.dialogs->shown[0].text,
              "Ziel (" + fmt_size(app.dst->size) + ") ist kleiner als die Quelle (" +
                  fmt_size(app.src->size) + ") — Klon nicht möglich, das Ziel müsste " +
                  fmt_size(app.src->size - app.dst->size) + " größer sein.");
    EXPECT_EQ(app.screen, Screen::select);
    EXPECT_TRUE(velmora::test::on_screen(app).src_tile->filled() &&
                velmora::test::on_screen(app).dst_tile->filled());
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// "Die Kopie bleibt zusätzlich angeschlossen": the job writes new IDs, the
// copy comes online beside its source and the result screen says both may
// stay attached.
TEST(CloneEndToEnd, NewIdsChoiceLetsTheCopyComeOnline) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    test::select_drives(app, false, BACKUP, SPARE);
    ASSERT_EQ(app.screen, Screen::confirm);
    test::click(
        test::find_named(&app, "Die Kopie bleibt zusätzlich angeschlossen (neue Kennungen)"));
    ASSERT_TRUE(app.new_disk_ids);
    test::confirm_with(s, QStringLiteral("Kestrel SA2 SATA SSD"), true);
    ASSERT_TRUE(test::wait_until([&] { return app.findChild<QLabel*>("next_step"); }, 20000))
        << test::log_text(app).toStdString();
    EXPECT_EQ(app.clone_outcome->disk_ids, DiskIds::new_ids);
    EXPECT_FALSE(machine.sys->is_offline(3));
    EXPECT_EQ(app.findChild<QLabel*>("offline_reason"), nullptr);
    EXPECT_TRUE(app.findChild<QLabel*>("next_step")->text().contains("beide angeschlossen"));
    EXPECT_EQ(app.clone_outcome->online, std::optional<bool>(true));
}

}  // namespace
}  // namespace velmora
