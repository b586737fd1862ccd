// Every screen class built from its model alone, without a window or a
// wizard: what it shows, what its controls report, that it fits the smallest
// window without clipping in both modes, that the texts a user must read to
// act safely keep their contrast, and a screenshot of each.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <memory>

#include "common/test_paths.h"
#include "e2e/harness.h"
#include "jobs/clone_advice.h"
#include "ui/kit/appearance.h"
#include "ui/kit/palette.h"
#include "ui/kit/ring_progress.h"
#include "ui/kit/themed.h"
#include "ui/screens/clone_confirm_screen.h"
#include "ui/screens/clone_done_screen.h"
#include "ui/screens/clone_progress_screen.h"
#include "ui/screens/clone_select_screen.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/start_screen.h"
#include "ui/screens/wipe_confirm_screen.h"
#include "ui/screens/wipe_done_screen.h"
#include "ui/screens/wipe_progress_screen.h"
#include "ui/screens/wipe_select_screen.h"
#include "ui/screens/wizard_actions.h"

namespace velmora {
namespace {

// Records what the screens report, by name.
class RecordingActions final : public WizardActions {
  public:
    std::vector<std::string> calls;

    void choose_app_mode(AppMode m) override { add("choose_app_mode:", name_of(m)); }
    void back_to_start() override { add("back_to_start"); }
    void set_mode(CloneMode m) override { add("set_mode:", name_of(m)); }
    void pick_source(const DiskSource& d) override { add("pick_source:", d.display); }
    void pick_target(const DiskSource& d) override { add("pick_target:", d.display); }
    void to_confirm() override { add("to_confirm"); }
    void back_to_select() override { add("back_to_select"); }
    void set_new_disk_ids(bool n) override { add("set_new_disk_ids:", n ? "new" : "kept"); }
    void confirm_and_start() override { add("confirm_and_start"); }
    void cancel_clone() override { add("cancel_clone"); }
    void restart() override { add("restart"); }
    void pick_wipe_target(const DiskSource& d) override { add("pick_wipe_target:", d.display); }
    void pick_wipe_method(const std::string& key) override { add("pick_wipe_method:", key); }
    void to_wipe_confirm() override { add("to_wipe_confirm"); }
    void back_to_wipe_select() override { add("back_to_wipe_select"); }
    void confirm_and_start_wipe() override { add("confirm_and_start_wipe"); }
    void cancel_wipe() override { add("cancel_wipe"); }
    void restart_wipe() override { add("restart_wipe"); }
    void open_report() override { add("open_report"); }
    void save_report_as() override { add("save_report_as"); }

  private:
    void add(std::string_view what, std::string_view arg = {}) {
        calls.push_back(std::string(what) + std::string(arg));
    }
};

DiskSource disk(std::int64_t n, const std::string& name, std::uint64_t size) {
    DiskSource d;
    d.kind = DriveKind::disk;
    d.display = "Disk " + std::to_string(n) + " — " + name + " (" + std::to_string(size >> 30) +
                ".0 GB, SATA)";
    d.path = "disk" + std::to_string(n);
    d.size = size;
    return d;
}

const DiskSource SRC = disk(1, "Samsung SSD 870", 500ull << 30);
const DiskSource DST = disk(2, "WD Elements", 1000ull << 30);

// A saved report: the result screens' report buttons are enabled.
const std::string REPORT = "/tmp/Velmora Löschbericht.pdf";

// The stage of the smallest window: 980 × 700 less the 68 of the top bar.
const QSize STAGE(980, 700 - 68);

struct ScreenCase {
    const char* name;
    std::function<QWidget*(WizardActions&)> build;
    QString main_text;  // a text the screen must show
    QString press;      // the button (or clickable) whose press is checked
    std::string call;   // what that press reports
};

std::vector<ScreenCase> cases() {
    CloneSelectModel select;
    select.sources = option_map({SRC, DST});
    select.targets = option_map({DST});
    select.src = SRC;
    select.dst = DST;
    select.can_continue = true;
    WipeSelectModel wipe_select;
    wipe_select.disks = option_map({DST});
    wipe_select.target = DST;
    wipe_select.ssd = true;  // the tallest form of the screen
    wipe_select.can_continue = true;
    return {
        {"start", [](WizardActions& a) { return new StartScreen({}, a); }, "Was möchtest du tun?",
         "Sicher löschen", "choose_app_mode:wipe"},
        {"clone_select", [select](WizardActions& a) { return new CloneSelectScreen(select, a); },
         "Was möchtest du klonen?", "Weiter →", "to_confirm"},
        {"clone_confirm",
         [](WizardActions& a) {
             return new CloneConfirmScreen({SRC, DST, "WD Elements", false, false}, a);
         },
         "Kurz bestätigen, dann geht's los 🔒", "Jetzt klonen starten", "confirm_and_start"},
        {"clone_confirm_disk",
         [](WizardActions& a) {
             return new CloneConfirmScreen({SRC, DST, "WD Elements", true, false}, a);
         },
         "Die Kopie ersetzt die Quelle (Kennungen bleiben gleich — Quelle danach abklemmen)",
         "Die Kopie bleibt zusätzlich angeschlossen (neue Kennungen)", "set_new_disk_ids:new"},
        {"clone_confirm_disk_no_start",
         [](WizardActions& a) {
             CloneConfirmModel m{SRC, DST, "WD Elements", true, true};
             m.new_ids_note =
                 "Die Kopie startet nicht von selbst: ihre Startdateien verweisen noch auf die "
                 "alten Kennungen.";
             return new CloneConfirmScreen(m, a);
         },
         "⚠ Die Kopie startet nicht von selbst: ihre Startdateien verweisen noch auf die alten "
         "Kennungen.",
         "Die Kopie ersetzt die Quelle (Kennungen bleiben gleich — Quelle danach abklemmen)",
         "set_new_disk_ids:kept"},
        {"clone_progress",
         [](WizardActions& a) {
             return new CloneProgressScreen({SRC, DST}, a);
         },
         "Dein Klon läuft 🚀", "Abbrechen", "cancel_clone"},
        {"clone_done",
         [](WizardActions& a) {
             return new CloneDoneScreen({"Samsung SSD 870", "WD Elements", 500ull << 30, 65, 0, 0,
                                         false, "", "", false, REPORT},
                                        a);
         },
         "Fertig — sauber geklont! 🎉", "Fertig", "restart"},
        {"clone_done_report",
         [](WizardActions& a) {
             return new CloneDoneScreen({"Samsung SSD 870", "WD Elements", 500ull << 30, 65, 0, 0,
                                         false, "", "", false, REPORT},
                                        a);
         },
         "Fertig — sauber geklont! 🎉", "Bericht öffnen", "open_report"},
        {"clone_done_unreadable",
         [](WizardActions& a) {
             return new CloneDoneScreen({"Samsung SSD 870 EVO 1TB", "WD Elements", 500ull << 30,
                                         3725, 12345, 6320640, false, "", "", false, REPORT},
                                        a);
         },
         "Klon fertig — 12345 Sektoren (6321 KB) waren nicht lesbar", "Fertig", "restart"},
        {"clone_done_offline",
         [](WizardActions& a) {
             JobOutcome o;
             o.disk_ids = DiskIds::kept;
             o.online = false;
             o.id_collision = true;
             return new CloneDoneScreen(
                 {"Samsung SSD 870", "WD Elements", 500ull << 30, 65, 0, 0, false,
                  clone_next_step(o), clone_offline_reason(o), false, ""},
                 a);
         },
         "Windows hat die Kopie offline gelassen, weil ein anderer angeschlossener Datenträger "
         "(meist die Quelle) dieselbe Kennung trägt — klemme ihn ab, dann ist die Kopie nutzbar.",
         "Fertig", "restart"},
        {"clone_done_no_start",
         [](WizardActions& a) {
             CloneDoneModel m{"Samsung SSD 870",
                              "WD Elements",
                              500ull << 30,
                              65,
                              0,
                              0,
                              true,
                              "",
                              "",
                              true,
                              REPORT};
             m.boot_warning =
                 "Die Kopie startet nicht von selbst: ihre Startdateien verweisen noch auf die "
                 "alten Kennungen.";
             return new CloneDoneScreen(m, a);
         },
         "Klon fertig — die Kopie startet nicht von selbst", "Fertig", "restart"},
        {"wipe_select",
         [wipe_select](WizardActions& a) { return new WipeSelectScreen(wipe_select, a); },
         "Platte sicher löschen", "Weiter →", "to_wipe_confirm"},
        {"wipe_confirm",
         [](WizardActions& a) {
             return new WipeConfirmScreen({DST, "DoD 5220.22-M (3 Durchgänge)", "WD Elements"}, a);
         },
         "Letzte Bestätigung", "Unwiderruflich löschen", "confirm_and_start_wipe"},
        {"wipe_progress",
         [](WizardActions& a) {
             return new WipeProgressScreen({DST, "Paranoid (7 Durchgänge)", 7}, a);
         },
         "Platte wird sicher gelöscht", "Abbrechen", "cancel_wipe"},
        {"wipe_done",
         [](WizardActions& a) {
             return new WipeDoneScreen(
                 {"WD Elements", "Schnell (1 Durchgang)", 1, 12, false, REPORT}, a);
         },
         "Fertig — Platte sicher gelöscht", "Fertig", "back_to_start"},
        {"wipe_done_report",
         [](WizardActions& a) {
             return new WipeDoneScreen(
                 {"WD Elements", "Paranoid (7 Durchgänge)", 7, 12, false, REPORT}, a);
         },
         "Fertig — Platte sicher gelöscht", "Bericht speichern unter …", "save_report_as"},
    };
}

struct ModeScope {
    explicit ModeScope(bool dark) {
        Appearance::set_mode(dark ? Appearance::Mode::Dark : Appearance::Mode::Light);
        RingProgress::clear_cache();
    }
    ~ModeScope() {
        Appearance::set_mode(Appearance::Mode::Light);
        RingProgress::clear_cache();
    }
};

// The screen on a page-coloured host of the stage's size, as the window
// shows it (a screen itself is transparent).
std::unique_ptr<QWidget> shown(const ScreenCase& c, WizardActions& actions) {
    auto host = std::make_unique<RoundedFrame>(nullptr, BG, 0);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(c.build(actions));
    host->resize(STAGE);
    host->show();
    test::settle();
    return host;
}

TEST(ScreensFromModels, EachShowsItsTitleAndReportsItsMainControl) {
    test::use_branding_fonts();
    for (const ScreenCase& c : cases()) {
        RecordingActions actions;
        std::unique_ptr<QWidget> w = shown(c, actions);
        EXPECT_NE(test::find_named(w.get(), c.main_text), nullptr) << c.name;
        QWidget* target = test::find_named(w.get(), c.press);
        ASSERT_NE(target, nullptr) << c.name;
        test::click(target);
        ASSERT_EQ(actions.calls.size(), 1u) << c.name;
        EXPECT_EQ(actions.calls[0], c.call) << c.name;
    }
}

// Contrast ratio of two "#rrggbb" colours.
double contrast(const QColor& a, const QColor& b) {
    auto lum = [](const QColor& c) {
        auto f = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * f(c.redF()) + 0.7152 * f(c.greenF()) + 0.0722 * f(c.blueF());
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The first "name: #rrggbb" after `selector` in a style sheet.
QColor sheet_color(const QString& sheet, const QString& selector, const QString& name) {
    const qsizetype at = sheet.indexOf(selector);
    if (at < 0) return {};
    const QString block = sheet.mid(at, sheet.indexOf('}', at) - at);
    const QRegularExpression re("(?:^|[;{ ])" + name + ":\\s*(#[0-9a-fA-F]{6}|transparent)");
    const QRegularExpressionMatch m = re.match(block);
    if (!m.hasMatch() || m.captured(1) == "transparent") return {};
    return QColor(m.captured(1));
}

// What a button's face shows: its own face, or the page behind a clear one.
QColor face_of(const QString& sheet, const QString& state) {
    const QColor face = sheet_color(sheet, "QPushButton" + state + " {", "background-color");
    return face.isValid() ? face : qcolor(_c(BG));
}

// Unreadable sectors replace the check and the clean-copy words by a warning.
TEST(ScreensFromModels, CloneResultWithUnreadableSectorsIsAWarning) {
    test::use_branding_fonts();
    auto has_text = [](QWidget* w, const QString& text) {
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->text() == text) return true;
        return false;
    };
    for (const std::uint64_t sectors : {0u, 1u}) {
        RecordingActions actions;
        CloneDoneScreen screen(
            {"A", "B", 1ull << 30, 10, sectors, sectors * 512, false, "", "", false, ""}, actions);
        const bool warning = sectors > 0;
        EXPECT_EQ(screen.findChild<QWidget*>("warning_circle") != nullptr, warning);
        EXPECT_EQ(screen.findChild<QWidget*>("check_circle") != nullptr, !warning);
        EXPECT_EQ(has_text(&screen, QStringLiteral("Fertig — sauber geklont! 🎉")), !warning);
        const QString title = QStringLiteral("Klon fertig — 1 Sektor (512 Bytes) war nicht lesbar");
        EXPECT_EQ(has_text(&screen, title), warning);
    }
}

TEST(ScreensFromModels, SafetyTextsKeepTheirContrastInBothModes) {
    test::use_branding_fonts();
    for (const bool dark : {false, true}) {
        ModeScope mode(dark);
        const QColor subtext = qcolor(_c(SUBTEXT));
        for (const ScreenCase& c : cases()) {
            RecordingActions actions;
            std::unique_ptr<QWidget> w = shown(c, actions);
            const std::string where = std::string(c.name) + (dark ? " dark" : " light");
            // Button labels, enabled and disabled (secondary-text buttons keep
            // the palette's colours).
            for (QPushButton* b : w->findChildren<QPushButton*>()) {
                const QString sheet = b->styleSheet();
                const QColor text = sheet_color(sheet, "QPushButton {", "color");
                ASSERT_TRUE(text.isValid()) << where << " " << b->text().toStdString();
                if (text == subtext) continue;
                EXPECT_GE(contrast(text, face_of(sheet, "")), 4.5)
                    << where << " " << b->text().toStdString();
                const QColor off = sheet_color(sheet, "QPushButton:disabled {", "color");
                EXPECT_GE(contrast(off, face_of(sheet, ":disabled")), 3.0)
                    << where << " disabled " << b->text().toStdString();
            }
            // Warnings on their boxes.
            for (QLabel* l : w->findChildren<QLabel*>("warning_text")) {
                const QColor text = sheet_color(l->styleSheet(), "QLabel {", "color");
                EXPECT_GE(contrast(text, qcolor(_c(CORAL_DANGER_BG))), 4.5) << where;
            }
            // Entries on the card face of their frames.
            for (QLineEdit* e : w->findChildren<QLineEdit*>()) {
                const QColor text = e->palette().color(QPalette::Text);
                EXPECT_GE(contrast(text, qcolor(_c(CARD))), 4.5) << where;
                const QColor hint = e->palette().color(QPalette::PlaceholderText);
                EXPECT_GE(contrast(hint, qcolor(_c(CARD))), 4.5) << where;
            }
        }
    }
}

TEST(ScreensFromModels, EveryScreenFitsTheSmallestWindowInBothModes) {
    test::use_branding_fonts();
    const QString dir = QString::fromUtf8(test::paths::screenshot_dir) + "/screens";
    QDir().mkpath(dir);
    for (const bool dark : {false, true}) {
        ModeScope mode(dark);
        for (const ScreenCase& c : cases()) {
            RecordingActions actions;
            std::unique_ptr<QWidget> w = shown(c, actions);
            const std::string where = std::string(c.name) + (dark ? " dark" : " light");
            EXPECT_LE(w->layout()->minimumSize().height(), STAGE.height()) << where;
            for (QWidget* control : w->findChildren<QWidget*>()) {
                const bool acts = qobject_cast<QAbstractButton*>(control) != nullptr ||
                                  qobject_cast<QLineEdit*>(control) != nullptr ||
                                  control->objectName() == "warning_text";
                if (!acts || !control->isVisible()) continue;
                const QRect r(control->mapTo(w.get(), QPoint(0, 0)), control->size());
                EXPECT_TRUE(w->rect().contains(r))
                    << where << " " << control->objectName().toStdString();
            }
            w->grab().save(dir + "/" + c.name + (dark ? "_dark" : "_light") + ".png");
        }
    }
}

// The ring's centre lines keep a margin inside the band at every ring size
// the screens use, for the longest texts they show.
TEST(ScreensFromModels, RingTextsStayInsideTheBand) {
    test::use_branding_fonts();
    for (const int size : {140, 190}) {
        const double r = size / 2.0 - ring_stroke_width(size) - RingProgress::RING_TEXT_MARGIN;
        for (int line = 0; line < 2; ++line) {
            for (const QString& text :
                 {QStringLiteral("100 %"), QStringLiteral("Durchgang 2/7"),
                  QStringLiteral("Durchgang 7/7"), QStringLiteral("Zufallsdaten")}) {
                const QFont font = RingProgress::line_font(size, line, text);
                const QFontMetricsF fm(font);
                const QPointF c = line == 0 ? RingProgress::first_line_centre(size)
                                            : RingProgress::second_line_centre(size);
                const double half_w = fm.horizontalAdvance(text) / 2.0;
                const double dy = std::abs(c.y() - size / 2.0) + fm.height() / 2.0;
                EXPECT_LE(std::hypot(half_w, dy), r + 1e-9)
                    << size << " " << line << " " << text.toStdString();
            }
        }
    }
    // Short texts keep the usual sizes.
    EXPECT_EQ(RingProgress::line_font(140, 1, "3 / 7").pointSizeF(), 11);
    EXPECT_EQ(RingProgress::line_font(190, 0, "42 %").pointSizeF(), 22);
}

}  // namespace
}  // namespace velmora
