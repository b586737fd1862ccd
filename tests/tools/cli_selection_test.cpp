// The window's target lists and checks as velmora-cli applies them: the
// clone's checks in the window's order, the wipe's list and its typed name.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "common/temp_dir.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/simulated_system.h"
#include "tools/cli_selection.h"

namespace velmora {
namespace {

// That makes disks of 2.5 to 4.5 MiB, small enough to build anew for each test.
constexpr std::uint64_t DEMO_UNIT = 64 * 1024;  // demo machine disks of 40..72 × 64 KiB

// GoogleTest constructs a new fixture for each test, so each gets its own folder and machine, and
// moving the boot disk in one test cannot reach another.
class CliSelection : public ::testing::Test {
  protected:
    // The machine must be in the folder before a test body opens a SimulatedSystem on the same
    // path.
    void SetUp() override { create_demo_machine(dir.path(), DEMO_UNIT); }
    test::TempDir dir;
};

// Flattens a selection result to text: the refusal's message, or "" when the job was accepted. The
// tests read "" as acceptance, so this relies on refusals carrying a message.
std::string refusal_of(const std::variant<CloneJobInput, CliRefusal>& v) {
    return std::holds_alternative<CliRefusal>(v) ? std::get<CliRefusal>(v).message : "";
}
std::string refusal_of(const std::variant<WipeJobInput, CliRefusal>& v) {
    return std::holds_alternative<CliRefusal>(v) ? std::get<CliRefusal>(v).message : "";
}

TEST_F(CliSelection, CloneChecksRunInTheWindowsOrder) {
    SimulatedSystem sys(dir.path());
    // Both helpers dereference the parse result unchecked, so pass them only well-formed numbers
    // and letters.
    const auto disk = [](int n) { return *parse_drive_spec("disk:" + std::to_string(n)); };
    const auto vol = [](const char* l) { return *parse_drive_spec(std::string("vol:") + l); };
    struct Case {
        DriveSpec src, dst;
        std::string confirm;
        std::string refusal;  // empty: accepted
    };
    // Rows whose typed name is also wrong pin the order: disk:9 with "x" must report the missing
    // target, not the name. Runs of blanks shrink to one but cannot vanish, so "E: Sicherung"
    // passes for "E:  Sicherung" while "E:Sicherung" is refused.
    const std::vector<Case> cases = {
        {disk(1), disk(3), "Kestrel SA2 SATA SSD", ""},
        {disk(1), disk(3), "  Kestrel SA2 SATA SSD \t", ""},  // blanks around pass
        {disk(1), disk(3), "kestrel SA2 SATA SSD", "Bitte den Namen der Zielplatte exakt"},
        {disk(1), disk(0), "Kestrel NV1 NVMe SSD", "Sicherheitsstopp: disk:0"},
        {disk(1), disk(1), "Backup", "Quelle und Ziel dürfen nicht gleich sein."},
        {disk(1), disk(2), "Stickwerk USB 3.0", "ist kleiner als die Quelle"},
        {disk(7), disk(3), "Kestrel SA2 SATA SSD", "Quelle disk:7 nicht gefunden."},
        {disk(1), disk(9), "x", "Ziel disk:9 nicht gefunden."},
        {vol("F"), vol("E"), "E:  Sicherung", ""},
        {vol("F"), vol("E"), "E: Sicherung", ""},  // as the window: blank runs count as one
        {vol("F"), vol("E"), "E:Sicherung", "Bitte den Namen der Zielplatte exakt"},
        {disk(1), disk(3), "Kestrel  SA2 SATA   SSD", ""},
        {vol("F"), vol("C"), "C:  System", "Sicherheitsstopp: vol:C"},
        {vol("E"), vol("F"), "F:", "ist kleiner als die Quelle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src.text() + " -> " + c.dst.text() + " '" + c.confirm + "'");
        const auto result = select_clone(sys, c.src, c.dst, c.confirm);
        const std::string refusal = refusal_of(result);
        if (c.refusal.empty()) {
            // Stops before std::get, which would throw on a refusal, and prints the unexpected
            // message.
            ASSERT_EQ(refusal, "");
            const CloneJobInput& in = std::get<CloneJobInput>(result);
            EXPECT_EQ(in.mode,
                      c.src.kind == DriveSpec::Kind::disk ? DriveKind::disk : DriveKind::partition);
            // The job input carries the system's device path, looked up by disk number or volume
            // letter, rather than the text that was typed.
            EXPECT_EQ(in.dst.path, c.dst.kind == DriveSpec::Kind::disk
                                       ? sys.disk_device_path(c.dst.number)
                                       : sys.volume_device_path(c.dst.letter));
        } else {
            // The table holds just a telling part of each message, hence a search and not an
            // equality.
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        }
    }
}

TEST_F(CliSelection, WipeOffersTheWindowsListAndAsksForTheDisksName) {
    SimulatedSystem sys(dir.path());
    const DriveSpec stick = *parse_drive_spec("disk:2");
    EXPECT_EQ(refusal_of(select_wipe(sys, stick, "fast", "Stickwerk USB 3.0")), "");
    // The beginning of the right name is not enough.
    EXPECT_NE(refusal_of(select_wipe(sys, stick, "fast", "Stickwerk")).find("exakt"),
              std::string::npos);
    EXPECT_NE(
        refusal_of(select_wipe(sys, *parse_drive_spec("disk:0"), "fast", "Kestrel NV1 NVMe SSD"))
            .find("Sicherheitsstopp"),
        std::string::npos);
    sys.set_boot_disk(2);  // the list follows the boot disk, not a fixed number
    // The same call was accepted at the top of this test; the boot disk is all that changed since.
    EXPECT_NE(refusal_of(select_wipe(sys, stick, "fast", "Stickwerk USB 3.0")), "");
}

}  // namespace
}  // namespace velmora
