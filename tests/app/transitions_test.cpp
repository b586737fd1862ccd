// The wizard's transitions on the real App, offscreen, over a demo machine,
// with fake message boxes: every check, its message text, what stays and
// what is forgotten.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "app/app.h"
#include "e2e/harness.h"
#include "inventory/fmt_size.h"

namespace velmora {
namespace {

using test::DemoMachine;
using test::Session;

// Builds a source by hand, so a test can pick any size or name without that disk being in the demo
// inventory. The name check compares with the bare name, not the display line: disk("Ziel", 2,
// 1000) shows as "Disk 2 — Ziel (…, SATA)" and is confirmed by typing "Ziel". Name and number
// travel in the extra map, and the path is just /dev/null.
DiskSource disk(const std::string& name, std::int64_t number, std::uint64_t size) {
    return DiskSource{
        "Disk " + std::to_string(number) + " — " + name + " (" + fmt_size(size) + ", SATA)",
        "/dev/null",
        size,
        DriveKind::disk,
        ExtraMap{{"number", number}, {"name", name}},
        {}};
}

// gtest builds a new fixture for each test, so no choice, typed text or recorded box carries over
// from one test to the next. Within a test the loops have to reset the App themselves.
class Transitions : public ::testing::Test {
  protected:
    // The order of these three members matters: the session is built from machine.sys and app
    // refers into the session. Members are destroyed in reverse, so the machine outlives the
    // window that uses it.
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();

    // Call it after an ASSERT on the number of boxes. The expectation here records a failure but
    // doesn't return, and back() on an empty list is undefined. The reference is good until the
    // list is next changed or cleared.
    const test::FakeDialogs::Shown& last_box() {
        EXPECT_FALSE(s.dialogs->shown.empty());
        return s.dialogs->shown.back();
    }
    // Replaces the whole text of the entry. A null entry ends this helper but not the calling
    // test, since ASSERT returns just from the function it stands in.
    void type_confirm(QLineEdit* entry, const QString& text) {
        ASSERT_NE(entry, nullptr);
        entry->setText(text);
    }
};

// The job is unset at first while screen already holds "select"; the empty app_mode is what marks
// the start screen. The counts and the boot disk number come from the demo machine, so a change
// there shows up here first.
TEST_F(Transitions, StartsOnTheStartScreenWithTheInitialState) {
    EXPECT_FALSE(app.app_mode);
    EXPECT_EQ(app.screen, Screen::select);
    EXPECT_EQ(app.mode, CloneMode::disk);
    EXPECT_EQ(app.wipe_method, "dod");
    EXPECT_FALSE(app.src || app.dst || app.wipe_target);
    EXPECT_EQ(app.boot_disk, 0);
    EXPECT_EQ(app.disks.size(), 4u);
    EXPECT_EQ(app.volumes.size(), 4u);  // C, D, E, F
    EXPECT_EQ(app.disk_media.at(1), "HDD");
    EXPECT_EQ(app.windowTitle(), "Velmora");
    EXPECT_EQ(app.minimumSize(), QSize(980, 700));
    EXPECT_EQ(app.active_job->get(), nullptr);
    EXPECT_EQ(app._done_total->load(), 0u);
}

// Going back leaves screen at wipe_select, so the last expectation holds only if choosing the
// clone job sets the screen itself.
TEST_F(Transitions, ChoosingAJobSetsTheScreenOfItsFlow) {
    app._choose_app_mode(AppMode::wipe);
    EXPECT_EQ(app.app_mode, AppMode::wipe);
    EXPECT_EQ(app.screen, Screen::wipe_select);
    app._back_to_start();
    app._choose_app_mode(AppMode::clone);
    EXPECT_EQ(app.app_mode, AppMode::clone);
    EXPECT_EQ(app.screen, Screen::select);
}

// The target may be as large as the source or larger. One byte less is refused, with an error box
// that names both sizes and the gap.
TEST_F(Transitions, SizeCheckPassesEqualSizesAndStopsOneByteLess) {
    struct Case {
        std::uint64_t src, dst;
        bool passes;
    };
    const std::uint64_t n = 500'107'862'016;
    for (const Case& c : {Case{n, n, true}, Case{n, n - 1, false}, Case{n, n + 1, true},
                          Case{n, 250'059'350'016, false}}) {
        app._choose_app_mode(AppMode::clone);
        app.src = disk("Quelle", 1, c.src);
        app.dst = disk("Ziel", 2, c.dst);
        s.dialogs->shown.clear();
        app._to_confirm();
        if (c.passes) {
            EXPECT_EQ(app.screen, Screen::confirm);
            EXPECT_TRUE(s.dialogs->shown.empty());
        } else {
            EXPECT_EQ(app.screen, Screen::select);
            // The boxes were cleared just before _to_confirm, so this counts what that one call
            // showed.
            ASSERT_EQ(s.dialogs->shown.size(), 1u);
            EXPECT_EQ(last_box().kind, "error");
            EXPECT_EQ(last_box().title, "Velmora");
            // The gap is source minus target in unsigned numbers. It can't wrap, as this branch
            // runs only for smaller targets: n - 1 gives 1 byte, and the last case gives
            // 500'107'862'016 - 250'059'350'016 = 250'048'512'000.
            EXPECT_EQ(last_box().text, "Ziel (" + fmt_size(c.dst) +
                                           ") ist kleiner als die Quelle (" + fmt_size(c.src) +
                                           ") — Klon nicht möglich, das Ziel müsste " +
                                           fmt_size(c.src - c.dst) + " größer sein.");
            EXPECT_TRUE(app.src && app.dst);  // inputs unchanged
        }
        // Drops both choices for the next case. The screen stays where it was, possibly on
        // confirm, and _choose_app_mode puts it back to select at the top of the loop.
        app._back_to_start();
    }
}

// Both sides have the same size, which the size check lets through, so the one box here must come
// from the comparison of the two drives.
TEST_F(Transitions, SameDriveOnBothSidesIsRefusedBeforeTheSizeCheck) {
    app._choose_app_mode(AppMode::clone);
    app.src = disk("Backup", 1, 1000);
    app.dst = disk("Backup", 1, 1000);
    app._to_confirm();
    EXPECT_EQ(app.screen, Screen::select);
    ASSERT_EQ(s.dialogs->shown.size(), 1u);
    EXPECT_EQ(last_box().kind, "error");
    EXPECT_EQ(last_box().text, "Quelle und Ziel dürfen nicht gleich sein.");
}

// With just a source chosen, the call returns without a box and without a change of screen.
TEST_F(Transitions, ContinueWithoutBothDrivesDoesNothing) {
    app._choose_app_mode(AppMode::clone);
    app.src = disk("Quelle", 1, 1000);
    app._to_confirm();
    EXPECT_EQ(app.screen, Screen::select);
    EXPECT_TRUE(s.dialogs->shown.empty());
}

TEST_F(Transitions, CloneNameCheckTrimsBlanksButKeepsLetterCase) {
    struct Case {
        QString typed;
        bool passes;
    };
    // Blanks and tabs around the name are dropped, but a blank inside it counts: "Zi el" fails. An
    // empty entry fails too, and so does the name with more of the line after it.
    const Case cases[] = {{"Ziel", true},   {"  Ziel\t ", true}, {"ziel", false},   {"ZIEL", false},
                          {"Zi el", false}, {"", false},         {"Ziel (2", false}};
    for (const Case& c : cases) {
        app._choose_app_mode(AppMode::clone);
        app.src = disk("Quelle", 1, 1000);
        app.dst = disk("Ziel", 2, 1000);
        app._to_confirm();
        ASSERT_EQ(app.screen, Screen::confirm);
        type_confirm(velmora::test::on_screen(app).confirm_var, c.typed);
        s.dialogs->shown.clear();
        // Assigned anew in each round, so an answer left over from the case before can't reach
        // this one.
        s.dialogs->answers = {false};  // stop at the last question
        app._confirm_and_start();
        ASSERT_EQ(s.dialogs->shown.size(), 1u) << c.typed.toStdString();
        if (c.passes) {
            EXPECT_EQ(last_box().kind, "yes_no");
            EXPECT_EQ(last_box().title, "Velmora — LETZTE BESTÄTIGUNG");
            EXPECT_EQ(last_box().text, "Alle Daten auf " + app.dst->display +
                                           " werden JETZT unwiderruflich gelöscht und mit einer "
                                           "Kopie von " +
                                           app.src->display + " überschrieben. Fortfahren?");
            EXPECT_EQ(last_box().bold, app.dst->display);  // the disk destroyed, in bold
        } else {
            EXPECT_EQ(last_box().kind, "warning") << c.typed.toStdString();
            EXPECT_EQ(last_box().title, "Velmora");
            EXPECT_EQ(last_box().text, "Bitte den Namen der Zielplatte exakt eintippen.");
        }
        // A refused name and a "Nein" to the last question both end here: same screen, same text,
        // so the user can correct it or try again.
        EXPECT_EQ(app.screen, Screen::confirm);
        EXPECT_EQ(velmora::test::on_screen(app).confirm_var->text(),
                  c.typed);  // the typed text stays
        app._back_to_start();
    }
}

// A volume's short name carries two blanks after its letter; one typed blank
// is the same name, a missing blank or another letter case is not.
TEST_F(Transitions, VolumeNameTypedWithSingleBlanksPasses) {
    // The number of blanks in a run doesn't matter, so three pass as well as one or two, and
    // blanks at the ends are dropped. No blank at all is a different name.
    const struct {
        QString typed;
        std::string box_kind;
    } cases[] = {{"E:  Sicherung", "yes_no"},
                 {"E: Sicherung", "yes_no"},
                 {" E:   Sicherung ", "yes_no"},
                 {"E:Sicherung", "warning"},
                 {"E: sicherung", "warning"}};
    for (const auto& c : cases) {
        app._choose_app_mode(AppMode::clone);
        // Has to come before the choices are made, because a switch of mode clears source and
        // target.
        app._set_mode(CloneMode::partition);
        for (const DiskSource& v : app.volume_sources()) {
            // rfind with position 0 tests whether the display line starts with the letter. Picking
            // by letter keeps the test independent of the order of the list.
            if (v.display.rfind("F:", 0) == 0) app.src = v;
            if (v.display.rfind("E:", 0) == 0) app.dst = v;
        }
        ASSERT_TRUE(app.src && app.dst);
        // Checks the premise of the cases: the name to be typed really holds two blanks.
        ASSERT_EQ(app._confirm_name(), "E:  Sicherung");
        app._to_confirm();
        ASSERT_EQ(app.screen, Screen::confirm);
        type_confirm(velmora::test::on_screen(app).confirm_var, c.typed);
        s.dialogs->shown.clear();
        app._confirm_and_start();  // the last question is answered "Nein"
        ASSERT_EQ(s.dialogs->shown.size(), 1u);
        EXPECT_EQ(last_box().kind, c.box_kind) << c.typed.toStdString();
        // _back_to_start keeps the mode, so it is put back by hand. Each round then begins with a
        // real switch from disk to partition.
        app._set_mode(CloneMode::disk);
        app._back_to_start();
    }
}

TEST_F(Transitions, AnsweringNoKeepsTheConfirmationAndZurueckEmptiesTheEntry) {
    app._choose_app_mode(AppMode::clone);
    app.src = disk("Quelle", 1, 1000);
    app.dst = disk("Ziel", 2, 1000);
    app._to_confirm();
    type_confirm(velmora::test::on_screen(app).confirm_var, "Ziel");
    app._confirm_and_start();  // no answers queued: "Nein"
    EXPECT_EQ(app.screen, Screen::confirm);
    EXPECT_EQ(velmora::test::on_screen(app).confirm_var->text(), "Ziel");
    // After "Nein" no job is registered and no start time is set, so nothing has begun to run.
    EXPECT_EQ(app.active_job->get(), nullptr);
    EXPECT_FALSE(app._run_t0);

    app._back_to_select();
    EXPECT_EQ(app.screen, Screen::select);
    EXPECT_TRUE(app.src && app.dst);  // choices kept
    app._to_confirm();
    test::settle();
    ASSERT_TRUE(velmora::test::on_screen(app).confirm_var);
    EXPECT_EQ(velmora::test::on_screen(app).confirm_var->text(), "");  // built anew
}

// Picking the mode that is already set keeps the drives. A real switch drops them, since a whole
// disk is no valid choice among volumes and the other way round.
TEST_F(Transitions, SetModeKeepsChoicesForTheSameModeAndClearsThemOnASwitch) {
    app._choose_app_mode(AppMode::clone);
    app.src = disk("Quelle", 1, 1000);
    app.dst = disk("Ziel", 2, 1000);
    app._set_mode(CloneMode::disk);
    EXPECT_TRUE(app.src && app.dst);
    app._set_mode(CloneMode::partition);
    EXPECT_EQ(app.mode, CloneMode::partition);
    EXPECT_FALSE(app.src || app.dst);
    EXPECT_EQ(app.sources().size(), 4u);      // every lettered volume
    EXPECT_EQ(app.sources(true).size(), 2u);  // C: and D: on the system disk left out
}

TEST_F(Transitions, BackToStartForgetsChoicesButKeepsScreenModeAndMethod) {
    app._choose_app_mode(AppMode::wipe);
    app._pick_wipe_method("paranoid");
    app.wipe_target = disk("Backup", 1, 1000);
    app._to_wipe_confirm();
    ASSERT_EQ(app.screen, Screen::wipe_confirm);
    // Set directly and not through _set_mode, so the mode differs from its initial value without
    // the side effects of a switch. The source is filled in so that _back_to_start has a clone
    // choice to forget next to the wipe target.
    app.mode = CloneMode::partition;
    app.src = disk("Quelle", 1, 1000);
    app._back_to_start();
    EXPECT_FALSE(app.app_mode);
    EXPECT_FALSE(app.src || app.dst || app.wipe_target);
    EXPECT_EQ(app.screen, Screen::wipe_confirm);  // stale, never decides a screen
    EXPECT_EQ(app.mode, CloneMode::partition);
    EXPECT_EQ(app.wipe_method, "paranoid");
    // Choosing a job overwrites the stale wipe_confirm.
    app._choose_app_mode(AppMode::clone);
    EXPECT_EQ(app.screen, Screen::select);
}

// Each case gives one box: a wrong name stops the check before the word is looked at. The word is
// trimmed and must be in capitals, either as "LÖSCHEN" or as "LOESCHEN"; "LOSCHEN" and "Loeschen"
// are refused.
TEST_F(Transitions, WipeWordCheckComesAfterTheNameCheck) {
    struct Case {
        // box_text is empty for the yes_no cases, whose text depends on the target and is put
        // together in the loop.
        QString name, word;
        std::string box_kind, box_text;
    };
    const std::string name_msg = "Bitte den Namen der Platte exakt eintippen.";
    const std::string word_msg = "Bitte zusätzlich das Wort \"LÖSCHEN\" eintippen.";
    const Case cases[] = {
        {"Backup", "löschen", "warning", word_msg},
        {"falsch", "falsch", "warning", name_msg},  // both wrong: only the name warning
        {"falsch", "LÖSCHEN", "warning", name_msg},
        {"Backup", "LOSCHEN", "warning", word_msg},
        {"Backup", "Loeschen", "warning", word_msg},
        {" Backup ", "LOESCHEN", "yes_no", ""},  // a keyboard without umlauts
        {"  Backup", " LÖSCHEN  ", "yes_no", ""},
    };
    for (const Case& c : cases) {
        app._choose_app_mode(AppMode::wipe);
        app._pick_wipe_target(disk("Backup", 1, 1000));
        app._to_wipe_confirm();
        ASSERT_EQ(app.screen, Screen::wipe_confirm);
        type_confirm(velmora::test::on_screen(app).wipe_confirm_name_var, c.name);
        type_confirm(velmora::test::on_screen(app).wipe_confirm_word_var, c.word);
        s.dialogs->shown.clear();
        app._confirm_and_start_wipe();  // the last question is answered "Nein"
        ASSERT_EQ(s.dialogs->shown.size(), 1u);
        EXPECT_EQ(last_box().kind, c.box_kind)
            << c.name.toStdString() << "/" << c.word.toStdString();
        if (c.box_kind == "warning") {
            EXPECT_EQ(last_box().title, "Velmora");
            EXPECT_EQ(last_box().text, c.box_text);
        } else {
            EXPECT_EQ(last_box().title, "Velmora — LETZTE BESTÄTIGUNG");
            // The method named here is the initial "dod", which no case changes and _back_to_start
            // keeps.
            EXPECT_EQ(last_box().text,
                      "Alle Daten auf " + app.wipe_target->display +
                          " werden JETZT mit DoD 5220.22-M (3 Durchgänge) "
                          "überschrieben und sind danach nicht mehr wiederherstellbar. "
                          "Fortfahren?");
            EXPECT_EQ(last_box().bold, app.wipe_target->display);
        }
        EXPECT_EQ(app.screen, Screen::wipe_confirm);
        app._back_to_start();
    }
}

TEST_F(Transitions, WipeContinueNeedsATarget) {
    app._choose_app_mode(AppMode::wipe);
    ASSERT_TRUE(velmora::test::on_screen(app).btn_wipe_continue);
    EXPECT_FALSE(velmora::test::on_screen(app).btn_wipe_continue->isEnabled());
    // Called past the disabled button: the method checks for a target itself and stays on the
    // screen without one.
    app._to_wipe_confirm();
    EXPECT_EQ(app.screen, Screen::wipe_select);
    app._pick_wipe_target(disk("Backup", 1, 1000));
    EXPECT_TRUE(velmora::test::on_screen(app).btn_wipe_continue->isEnabled());
    app._to_wipe_confirm();
    EXPECT_EQ(app.screen, Screen::wipe_confirm);
    app._back_to_wipe_select();
    EXPECT_EQ(app.screen, Screen::wipe_select);
    EXPECT_TRUE(app.wipe_target);  // kept
}

TEST_F(Transitions, ReloadAfterBackToStartRebuildsTheStartScreen) {
    app._choose_app_mode(AppMode::clone);
    app._back_to_start();
    // `screen` is still "select" while no job is chosen, so the reload renders.
    QPointer<QWidget> before =
        app.stage->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(before);
    // Connected before refresh(), so the signal can't be missed. The queries run on their own
    // thread and refresh() returns before the new lists are in place, which is why the test waits.
    bool applied = false;
    QObject::connect(&app, &App::inventory_applied, [&] { applied = true; });
    app.refresh();
    ASSERT_TRUE(test::wait_until([&] { return applied; }));
    test::settle();
    EXPECT_TRUE(before.isNull());  // the old start screen is gone
    EXPECT_FALSE(app.app_mode);
    EXPECT_EQ(test::find_all_named(&app, "Was möchtest du tun?").size(), 1u);
}

TEST_F(Transitions, ReloadReplacesListsAndRendersOnlyOnSelectionScreens) {
    // Empty the inventory: the apply must take empty lists as they are.
    app._choose_app_mode(AppMode::wipe);
    app._pick_wipe_target(disk("Backup", 1, 1000));
    app._to_wipe_confirm();
    ASSERT_EQ(app.screen, Screen::wipe_confirm);
    // This text is the probe: a render would build a new, empty entry and lose it.
    type_confirm(velmora::test::on_screen(app).wipe_confirm_name_var, "typed");
    // Calls the UI half of a reload directly, with two empty lists and no thread, so its effect is
    // there at once. The boot disk and the media types aren't part of it and keep their start-up
    // values.
    app._apply({}, {});
    EXPECT_TRUE(app.disks.empty());
    EXPECT_TRUE(app.volumes.empty());
    EXPECT_EQ(velmora::test::on_screen(app).wipe_confirm_name_var->text(),
              "typed");            // not re-rendered
    EXPECT_TRUE(app.wipe_target);  // choices stay
    EXPECT_EQ(app.boot_disk, 0);
    EXPECT_EQ(app.disk_media.size(), 4u);

    app._back_to_wipe_select();
    bool applied = false;
    QObject::connect(&app, &App::inventory_applied, [&] { applied = true; });
    app.refresh();
    ASSERT_TRUE(test::wait_until([&] { return applied; }));
    EXPECT_EQ(app.disks.size(), 4u);
    EXPECT_EQ(app.screen, Screen::wipe_select);
}

// The done screen is reached by setting screen and rendering, without running a wipe. The lists
// are emptied first so that a reload would give itself away by bringing the four disks back.
TEST_F(Transitions, WipeDoneFinishesOnTheStartScreenWithoutAReload) {
    app._choose_app_mode(AppMode::wipe);
    app._pick_wipe_target(disk("Backup", 1, 1000));
    app._apply({}, {});  // "the last reload" found nothing
    app.screen = Screen::wipe_done;
    app._render();
    test::click(test::find_button(&app, "Fertig"));
    EXPECT_FALSE(app.app_mode);
    EXPECT_FALSE(app.wipe_target);
    test::settle();
    EXPECT_TRUE(app.disks.empty());  // no reload ran
    app._choose_app_mode(AppMode::wipe);
    EXPECT_TRUE(app.disk_sources(true).empty());
}

// Both restart buttons return to the selection with the choices forgotten and start a reload. As
// the lists are emptied before each click, four disks afterwards can only come from that reload.
TEST_F(Transitions, RestartsReloadAndKeepTheMethod) {
    app._choose_app_mode(AppMode::wipe);
    app._pick_wipe_method("fast");
    app._pick_wipe_target(disk("Backup", 1, 1000));
    app._apply({}, {});
    app.screen = Screen::wipe_done;
    app._render();
    test::click(test::find_button(&app, "Weitere Platte löschen"));
    EXPECT_EQ(app.screen, Screen::wipe_select);
    EXPECT_FALSE(app.wipe_target);
    EXPECT_EQ(app.wipe_method, "fast");
    // Waits for the first reload to arrive before the lists are emptied again below. If it came in
    // later, it could fill them and satisfy the last wait in place of the second reload.
    ASSERT_TRUE(test::wait_until([&] { return app.disks.size() == 4; }));

    app._back_to_start();
    app._choose_app_mode(AppMode::clone);
    app.src = disk("Quelle", 1, 1000);
    app.dst = disk("Ziel", 2, 1000);
    app._apply({}, {});
    app.screen = Screen::done;
    app._render();
    test::click(test::find_button(&app, "Noch einen Klon starten"));
    EXPECT_EQ(app.screen, Screen::select);
    EXPECT_FALSE(app.src || app.dst);
    ASSERT_TRUE(test::wait_until([&] { return app.disks.size() == 4; }));
}

}  // namespace
}  // namespace velmora
