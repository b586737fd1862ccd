// velmora-cli's argument table: the three job verbs with their options, drives
// named as the window names them or by their Linux kernel names, and every
// malformed call refused before anything runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cli_options.h"

namespace velmora {
namespace {

using Args = std::vector<std::string>;

TEST(CliOptions, AcceptsTheThreeJobVerbsWithTheirOptions) {
    // The words begin at the verb, with no program name in front, and a name with blanks such as
    // "Kestrel SA2" arrives as one word, as a shell would hand it over.
    CliCommand c = parse_cli({"clone", "--source", "disk:1", "--target", "disk:3", "--confirm",
                              "Kestrel SA2", "--simulated", "/m"});
    EXPECT_EQ(c.verb, "clone");
    EXPECT_EQ(c.source->number, 1);
    EXPECT_EQ(c.target->number, 3);
    EXPECT_EQ(*c.confirm, "Kestrel SA2");
    EXPECT_EQ(*c.simulated, "/m");
    EXPECT_FALSE(c.new_ids);
    c = parse_cli(
        {"clone", "--new-ids", "--source", "disk:1", "--target", "disk:3", "--confirm", "K"});
    EXPECT_TRUE(c.new_ids);  // a switch: the next word is the next option
    // Had --new-ids taken "--source" as its value, "disk:1" would be left as a stray word and the
    // source would not be disk 1.
    EXPECT_EQ(c.source->number, 1);

    // The options come in another order here, target before source, to show that position does not
    // matter.
    c = parse_cli({"clone", "--target", "vol:e:", "--confirm", "E:  X", "--source", "vol:F"});
    EXPECT_EQ(c.target->kind, DriveSpec::Kind::volume);
    EXPECT_EQ(c.target->letter, "E");  // "vol:e:" names volume E
    // An option that was not given leaves its field empty, so callers must test it before
    // dereferencing.
    EXPECT_FALSE(c.simulated);

    // c still holds the volume clone parsed above, which named neither verify switch, so this
    // checks the default.
    EXPECT_TRUE(c.verify);  // read back unless switched off
    c = parse_cli(
        {"clone", "--no-verify", "--source", "vol:F", "--target", "vol:E", "--confirm", "x"});
    EXPECT_FALSE(c.verify);
    EXPECT_EQ(c.source->letter, "F");
    // For a clone --verify is a bare switch, so "--confirm" after it is read as the next option;
    // for a wipe the same option takes a word, as the loop below shows.
    EXPECT_TRUE(
        parse_cli({"clone", "--source", "vol:F", "--target", "vol:E", "--verify", "--confirm", "x"})
            .verify);

    // No --verify is given, so wipe_verify shows its default, the last pass.
    c = parse_cli({"wipe", "--target", "disk:2", "--method", "paranoid", "--confirm", "S"});
    EXPECT_EQ(c.method, "paranoid");
    EXPECT_EQ(c.wipe_verify, VerifyPasses::last);
    // Just the first pair is spelled out: the list's element type is deduced from it, and the bare
    // braces after it convert to that type.
    for (const auto& [word, passes] : {std::pair{"all", VerifyPasses::all},
                                       {"none", VerifyPasses::none},
                                       {"last", VerifyPasses::last}})
        EXPECT_EQ(parse_cli({"wipe", "--target", "disk:2", "--method", "dod", "--verify", word,
                             "--confirm", "S"})
                      .wipe_verify,
                  passes);
    // The folder follows the verb as a plain word, without an option name in front.
    EXPECT_EQ(parse_cli({"sim-create", "/tmp/x"}).dir, "/tmp/x");
    EXPECT_EQ(parse_cli({"list"}).verb, "list");
}

TEST(CliOptions, LinuxDrivesByKernelName) {
    // In rows with ok = false the kind and device are mere fillers, since the loop leaves such a
    // row before comparing them.
    const struct {
        const char* text;
        bool ok;
        DriveSpec::Kind kind;
        const char* device;  // disk: kernel name; volume: its key
    } cases[] = {
        {"disk:sdb", true, DriveSpec::Kind::disk, "sdb"},
        {"disk:/dev/nvme0n1", true, DriveSpec::Kind::disk, "nvme0n1"},
        {"vol:sdb2", true, DriveSpec::Kind::volume, "sdb2"},
        {"vol:/dev/mmcblk0p1", true, DriveSpec::Kind::volume, "mmcblk0p1"},
        {"disk:/dev/../sda", false, DriveSpec::Kind::disk, ""},
        {"disk:/dev/sdb/", false, DriveSpec::Kind::disk, ""},
        {"disk:SDB", false, DriveSpec::Kind::disk, ""},
        {"disk:sd b", false, DriveSpec::Kind::disk, ""},
        {"disk:/tmp/sdb", false, DriveSpec::Kind::disk, ""},
        {"vol:/dev/sdb", false, DriveSpec::Kind::volume, ""},  // a disk, not a partition
        {"vol:cd", false, DriveSpec::Kind::volume, ""},
    };
    for (const auto& c : cases) {
        const std::optional<DriveSpec> spec = parse_drive_spec(c.text);
        // ASSERT rather than EXPECT: on a mismatch the test ends here, so the lines below never
        // dereference an empty spec.
        ASSERT_EQ(spec.has_value(), c.ok) << c.text;
        if (!spec) continue;
        EXPECT_EQ(spec->kind, c.kind) << c.text;
        if (c.kind == DriveSpec::Kind::disk) {
            EXPECT_EQ(spec->device, c.device) << c.text;
            // A disk given by kernel name has no number; -1 marks that, and device carries the
            // name instead.
            EXPECT_EQ(spec->number, -1) << c.text;
            // text() gives the short form whichever way the disk was written: "disk:/dev/nvme0n1"
            // comes back as "disk:nvme0n1".
            EXPECT_EQ(spec->text(), std::string("disk:") + c.device);
        } else {
            // A partition's kernel name goes into letter, the same field that holds "E" for a
            // lettered volume, so "vol:/dev/mmcblk0p1" gives "mmcblk0p1" there.
            EXPECT_EQ(spec->letter, c.device) << c.text;
        }
    }
}

// The clone and wipe rows each depart from a valid call in one point, so a row that stops throwing
// shows which rule was lost. A new rule should get its own row built the same way.
TEST(CliOptions, RefusesEveryMalformedCall) {
    // "disk:3x" catches a number reader that stops at the first non-digit, and "disk:99999999999"
    // one that lets a value beyond 32 bits wrap to some other disk. Several rows use an option
    // that exists but belongs elsewhere: --method with a clone, --used-only with a wipe, --new-ids
    // with volumes.
    const std::vector<Args> bad = {
        {},
        {"format"},
        {"clone", "--source", "disk:1", "--target", "disk:3"},                   // no --confirm
        {"clone", "--source", "disk:1", "--target", "vol:E", "--confirm", "x"},  // mixed kinds
        {"clone", "--source", "disk:1", "--target", "disk:-3", "--confirm", "x"},
        {"clone", "--source", "disk:1", "--target", "disk:3x", "--confirm", "x"},
        {"clone", "--source", "disk:1", "--target", "disk:99999999999", "--confirm", "x"},
        {"clone", "--source", "vol:CD", "--target", "vol:E", "--confirm", "x"},
        {"clone", "--source", "vol:1", "--target", "vol:E", "--confirm", "x"},
        {"clone", "--source", "disk:1", "--target", "disk:3", "--confirm", "x", "--confirm", "y"},
        {"clone", "--source", "disk:1", "--target", "disk:3", "--confirm"},
        {"clone", "--source", "disk:1", "--target", "disk:3", "--confirm", "x", "--method", "dod"},
        {"clone", "--source", "vol:F", "--target", "vol:E", "--confirm", "x", "--new-ids"},
        {"clone", "--source", "disk:1", "--target", "disk:3", "--confirm", "x", "--new-ids",
         "--new-ids"},
        {"wipe", "--target", "disk:2", "--method", "dod", "--confirm", "x", "--new-ids"},
        {"clone", "--source", "disk:1", "--target", "disk:3", "--confirm", "x", "--used-only",
         "--used-only"},
        {"wipe", "--target", "disk:2", "--method", "dod", "--confirm", "x", "--used-only"},
        {"wipe", "--target", "vol:E", "--method", "dod", "--confirm", "x"},
        {"wipe", "--target", "disk:2", "--method", "gutmann", "--confirm", "x"},
        {"wipe", "--target", "disk:2", "--confirm", "x"},
        {"wipe", "--target", "disk:2", "--method", "dod", "--confirm", "x", "--verify", "first"},
        {"wipe", "--target", "disk:2", "--method", "dod", "--confirm", "x", "--verify"},
        {"wipe", "--target", "disk:2", "--method", "dod", "--confirm", "x", "--no-verify"},
        {"clone", "--source", "disk:1", "--target", "disk:3", "--confirm", "x", "--verify",
         "--no-verify"},
        {"sim-create"},
        {"sim-create", "a", "b"},
        {"list", "--source", "disk:1"},
    };
    for (const Args& a : bad) {
        // All rows share one assertion, so the call is joined back into text to tell which row
        // failed.
        std::string joined;
        for (const auto& s : a) joined += s + " ";
        // EXPECT lets the remaining rows run after a failure; an exception of another type fails
        // the row as well.
        EXPECT_THROW(parse_cli(a), CliUsageError) << joined;
    }
}

}  // namespace
}  // namespace velmora
