// The window shell and the shared components: the top bar with and without
// branding, the donate button, emptying the stage, the pills, the summary
// card in both looks and the stat card's value label.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTemporaryDir>

#include "e2e/harness.h"
#include "inventory/fmt_size.h"
#include "ui/kit/canvas.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/shared_cards.h"

namespace velmora {
namespace {

using test::DemoMachine;
using test::Session;

// Searches the whole widget tree below the window by object name and gives null if there is no
// such label, so tests assert on the result before reading from it.
QLabel* logo_of(App& app) {
    return app.findChild<QLabel*>("logo");
}

TEST(Shell, WithoutBrandingTheBarShowsTheEmojiAndTheName) {
    DemoMachine machine;
    QTemporaryDir empty;
    // Nothing creates "branding" inside the temporary directory, so the session is pointed at a
    // path that does not exist.
    Session s{machine.sys, empty.path().toStdString() + "/branding"};
    QLabel* logo = logo_of(s.app());
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->text(), "🧬");
    EXPECT_TRUE(s.app().windowIcon().isNull());
    auto* name = s.app().findChild<QLabel*>("product_name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Velmora");
    EXPECT_GT(name->x(), logo->x());
}

TEST(Shell, AnyLogoIsShownAtExactly32By32AndAnUnreadableOneFallsBack) {
    DemoMachine machine;
    QTemporaryDir dir;
    const std::string branding = dir.path().toStdString();
    // A 4:1 picture tells stretching from fitting: with its ratio kept it would become 32 by 8 and
    // leave the corner pixel read below uncovered.
    QImage wide(120, 30, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(dir.path() + "/logo.png"));
    {
        // The inner block ends this session before logo.png is overwritten, so the second session
        // has to load the file anew.
        Session s{machine.sys, branding};
        QLabel* logo = logo_of(s.app());
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(logo->size(), QSize(32, 32));
        const QPixmap pix = logo->pixmap();
        // This size is already divided by the pixel ratio: a pixmap of 64 by 64 pixels at ratio 2
        // counts as 32 by 32.
        EXPECT_EQ(pix.deviceIndependentSize().toSize(), QSize(32, 32));
        EXPECT_EQ(pix.toImage().pixelColor(0, 31), QColor(Qt::red));  // stretched, not padded
    }
    QFile bad(dir.path() + "/logo.png");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("not a png");
    bad.close();
    Session s{machine.sys, branding};
    ASSERT_NE(logo_of(s.app()), nullptr);
    EXPECT_EQ(logo_of(s.app())->text(), "🧬");
}

TEST(Shell, TheShippedBrandingGivesIconAndLogo) {
    DemoMachine machine;
    Session s{machine.sys};
    EXPECT_FALSE(s.app().windowIcon().isNull());
    ASSERT_NE(logo_of(s.app()), nullptr);
    EXPECT_FALSE(logo_of(s.app())->pixmap().isNull());
}

TEST(Shell, DonateButtonOpensTheDonationPage) {
    DemoMachine machine;
    std::vector<std::string> opened;
    auto dialogs = std::make_shared<test::FakeDialogs>();
    // The App is built by hand here so that the test can pass its own URL handler. The handler
    // writes to `opened` by reference, so that list is declared first and outlives the window.
    App app(machine.sys, dialogs,
            AppConfig{test::source_branding_dir(),
                      [&](const std::string& url) { opened.push_back(url); },
                      {}});
    app.show();
    test::settle();
    QAbstractButton* donate = test::find_button(&app, "☕  Spenden");
    ASSERT_NE(donate, nullptr);
    EXPECT_EQ(donate->size(), QSize(110, 32));
    test::click(donate);
    EXPECT_EQ(opened, std::vector<std::string>{DONATION_URL});
    EXPECT_FALSE(app.app_mode);  // nothing else happens
}

TEST(Shell, ClearStageEmptiesTheStageAndLeavesTheBar) {
    DemoMachine machine;
    Session s{machine.sys};
    App& app = s.app();
    auto* bar = app.findChild<QWidget*>("top_bar");
    ASSERT_NE(bar, nullptr);
    // The focus ring may appear in the bar when the focus moves there.
    auto bar_widgets = [bar] {
        int n = 0;
        for (QWidget* w : bar->findChildren<QWidget*>())
            if (w->objectName() != "focus_ring") ++n;
        return n;
    };
    const int bar_children = bar_widgets();
    // Guards the check after _clear_stage(), which would prove nothing if the stage had been empty
    // from the start.
    ASSERT_FALSE(app.stage->findChildren<QWidget*>().isEmpty());
    app._clear_stage();
    // Read before settle(), so the widgets must be gone at once: ones that are still children of
    // the stage while they wait for a deferred deletion fail here.
    EXPECT_TRUE(app.stage->findChildren<QWidget*>().isEmpty());
    // Spacers and stretches are layout items without a widget; findChildren cannot see them, so
    // the layout is counted as well.
    EXPECT_EQ(app.stage->layout()->count(), 0);
    test::settle();
    EXPECT_EQ(bar_widgets(), bar_children);
    EXPECT_EQ(bar->height(), 68);
    app._render();  // the stage takes the next screen
    // Exactly one heading: a leftover from the first rendering would make it two.
    EXPECT_EQ(test::find_all_named(&app, "Was möchtest du tun?").size(), 1u);
}

DiskSource shell_drive(const std::string& display, std::uint64_t size) {
    return DiskSource{display, "/dev/null", size, DriveKind::disk, {}, {}};
}

TEST(Components, SummaryCardNameSizeLineAndSurfaces) {
    DemoMachine machine;
    Session s{machine.sys};
    QWidget* parent = s.app().stage;
    struct Case {
        std::string display;
        std::uint64_t size;
        bool danger;
        QString name, size_line;
        ColorPair surface;
    };
    // The name is the display text up to its bracket, and the size line comes from the number:
    // 500'107'862'016 bytes give "500.1 GB", and 0 gives "0 GB" although that text has no bracket.
    // In the third case one of the two blanks before the bracket goes with it and the other stays,
    // hence the trailing blank in "E:  Daten ".
    const Case cases[] = {
        {"Disk 1 — Backup (500.1 GB, SATA)", 500'107'862'016, false, "Disk 1 — Backup",
         "500.1 GB · Quelle", CARD},
        {"Ohne Klammer", 0, true, "Ohne Klammer", "0 GB · Quelle", CORAL_DANGER_BG},
        {"E:  Daten  (256.1 GB)", 256'100'000'000, true, "E:  Daten ", "256.1 GB · Quelle",
         CORAL_DANGER_BG},
    };
    for (const Case& c : cases) {
        QWidget* card = _summary_card(parent, shell_drive(c.display, c.size), INDIGO, INDIGO_TINT,
                                      "Quelle", c.danger);
        auto* name = card->findChild<QLabel*>("name");
        auto* size_line = card->findChild<QLabel*>("size_line");
        auto* icon = card->findChild<Canvas*>("icon_canvas");
        ASSERT_TRUE(name && size_line && icon);
        EXPECT_EQ(name->text(), c.name);
        EXPECT_EQ(size_line->text(), c.size_line);
        EXPECT_EQ(icon->background().name(), qstr(_c(c.surface)));  // blends into its card
        EXPECT_EQ(icon->size(), QSize(44, 44));
        EXPECT_EQ(dynamic_cast<ShadowContainer*>(card) != nullptr, !c.danger);
        if (c.danger) {
            auto* frame = dynamic_cast<RoundedFrame*>(card);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->border_width(), 2);
            EXPECT_EQ(frame->border_color(), CORAL_BORDER);
        }
        // Takes the card off the stage again, so that the cards of the cases do not pile up there.
        delete card;
    }
}

TEST(Components, StatCardKeepsItsValueLabel) {
    DemoMachine machine;
    Session s{machine.sys};
    ShadowContainer* card = _stat_card(s.app().stage, "ÜBERTRAGEN", "0.0 GB");
    QLabel* value = val_lbl(card);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(), "0.0 GB");
    EXPECT_EQ(value->font().pixelSize(), 18);
    // `value` was fetched before this call, so the next check also shows that the text changes in
    // the same label instead of in a new one.
    set_stat_value(card, "1.2 GB");
    EXPECT_EQ(value->text(), "1.2 GB");
    set_stat_value(nullptr, "ignored");  // a screen no longer shown
    // A widget that is no stat card gives null rather than some other label inside it.
    EXPECT_EQ(val_lbl(s.app().findChild<QWidget*>("top_bar")), nullptr);
    delete card;
}

// A drive name is the system's text: one that looks like markup shows as it
// is, on one line, instead of being rendered (bold, a line break, …).
TEST(Components, SummaryCardShowsAMarkupLikeNameAsPlainText) {
    DemoMachine machine;
    Session s{machine.sys};
    QWidget* card =
        _summary_card(s.app().stage, shell_drive("Disk 1 — A<br>B (1 GB)", 1'000'000'000), INDIGO,
                      INDIGO_TINT, "Quelle", false);
    auto* name = card->findChild<QLabel*>("name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Disk 1 — A<br>B");
    // The reference is the name as it would look with the tag swallowed. A rendered line break
    // would make the card's label taller than this one, and a dropped tag would make it no wider.
    // Both use the same font, otherwise the size hints could not be compared.
    QLabel one_line(QStringLiteral("Disk 1 — AB"));
    one_line.setFont(name->font());
    EXPECT_EQ(name->sizeHint().height(), one_line.sizeHint().height());
    EXPECT_GT(name->sizeHint().width(), one_line.sizeHint().width());  // the tag is shown
    delete card;
}

TEST(Components, PillsCarryTheirLabels) {
    DemoMachine machine;
    Session s{machine.sys};
    // Both pills are created on the stage before the first pass begins, and each is deleted at the
    // end of its own pass.
    for (const auto& [pill, text, bold] :
         {std::tuple{_lock_pill(s.app().stage), "Systemplatte geschützt", false},
          std::tuple{_danger_pill(s.app().stage), "Unwiderruflich", true}}) {
        auto* label = pill->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(label->font().bold(), bold);
        auto* icon = test::find_child_of_type<Canvas>(pill);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->size(), QSize(14, 14));
        EXPECT_EQ(icon->count(CanvasItem::Kind::Image), 1u);
        delete pill;
    }
}

}  // namespace
}  // namespace velmora
