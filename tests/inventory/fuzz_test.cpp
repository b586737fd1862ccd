// Random, truncated and mutated replies fed to every query: no crash, no
// exception, and results that keep their invariants.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "inventory/fake_runner.h"
#include "inventory/queries.h"
#include "inventory/source_lists.h"

namespace velmora {
namespace {

using test::FakeRunner;

// Feeds damaged PowerShell replies through the inventory queries and on into the source lists
// built from them. The seeds are well-formed replies of different shapes; they are cut at each
// length and altered at random by mutate, while random_text makes replies from nothing. Both tests
// pass their text to run_every_query, which gives the same reply to each query, fitting or not,
// and checks what comes back.
const std::vector<std::string> kSeeds = {
    R"J({"disks":[{"Number":0,"FriendlyName":"Samsung SSD 980","Size":1000204886016,"BusType":17,"PartitionStyle":"GPT","OperationalStatus":[53264]},{"Number":1,"FriendlyName":"Backup (alt)","Size":"500107862016","BusType":"SATA"}]})J",
    R"([{"DriveLetter":"C","FileSystemType":14,"DriveType":"Fixed","Size":999000000000,"SizeRemaining":1,"FileSystemLabel":"Sicherung Ü"},{"DriveLetter":68,"FileSystemLabel":null}])",
    R"([{"DeviceId":"0","MediaType":4},{"DeviceId":"1","MediaType":"HDD"}])",
    R"([{"DriveLetter":"C","Offset":1048576,"Size":104857600},{"DriveLetter":"\u0000"}])",
    "0",
};

// Characters that steer a JSON parser into its corners.
constexpr char kAlphabet[] = "{}[]\",:0123456789-+.eE \\u\ntrufalsn\x00\xC3\x9C\xFF";

std::string mutate(const std::string& seed, std::mt19937_64& rng) {
    std::string s = seed;
    std::uniform_int_distribution<int> op(0, 3);
    // The bounds are inclusive, and minus 2 leaves out the terminator the compiler adds. sizeof is
    // needed because the alphabet contains a zero byte, where strlen would stop.
    std::uniform_int_distribution<std::size_t> ch(0, sizeof kAlphabet - 2);
    const int edits = std::uniform_int_distribution<int>(1, 6)(rng);
    // Erasing or cutting can empty the text; without the check, s.size() - 1 would wrap and the
    // index would be out of range.
    for (int e = 0; e < edits && !s.empty(); ++e) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, s.size() - 1)(rng);
        switch (op(rng)) {
            case 0:
                s[at] = kAlphabet[ch(rng)];
                break;
            case 1:
                s.insert(at, 1, kAlphabet[ch(rng)]);
                break;
            case 2:
                s.erase(at, 1);
                break;
            default:
                s.resize(at);
                break;  // truncated reply
        }
    }
    return s;
}

std::string random_text(std::mt19937_64& rng) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 200)(rng);
    std::string s;
    std::uniform_int_distribution<std::size_t> ch(0, sizeof kAlphabet - 2);
    for (std::size_t i = 0; i < n; ++i) s += kAlphabet[ch(rng)];
    return s;
}

// An ASSERT in here leaves this function but not the test, so the remaining replies are still
// tried.
void run_every_query(const std::string& reply) {
    FakeRunner runner(reply);
    const int boot = get_boot_disk_number(runner);
    EXPECT_GE(boot, -1);
    const nlohmann::json disks = query_disks(runner);
    ASSERT_TRUE(disks.is_object());
    // An empty object is how query_disks reports failure; anything else must carry "disks" as an
    // array.
    if (!disks.empty()) {
        ASSERT_TRUE(disks["disks"].is_array());
    }
    InventorySnapshot snap;
    snap.disks = disk_records(disks);
    snap.volumes = query_volumes(runner);
    snap.boot_disk = boot;
    // The result is ignored: this call just has to return without throwing.
    query_disk_media_types(runner);
    for (const auto& letter : live_volume_letters(runner)) ASSERT_EQ(letter.size(), 1u);
    query_disk_partitions(runner, 0);
    for (const auto& d : disk_sources(snap, true)) ASSERT_GE(*d.number(), 0);
    for (const auto& v : volume_sources(snap, true)) ASSERT_EQ(v.letter()->size(), 1u);
}

TEST(QueryFuzz, MutatedAndTruncatedReplies) {
    // A fixed seed lets a failure be repeated with the same standard library; the distributions
    // may give other values with another one.
    std::mt19937_64 rng(20261220);
    for (const auto& seed : kSeeds) {
        // `<=` takes in both ends: cut 0 is an empty reply and the last cut is the whole seed.
        // Some cuts split the two bytes of the Ü and leave invalid UTF-8.
        for (std::size_t cut = 0; cut <= seed.size(); ++cut) run_every_query(seed.substr(0, cut));
        for (int i = 0; i < 300; ++i) run_every_query(mutate(seed, rng));
    }
}

TEST(QueryFuzz, RandomText) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 1000; ++i) run_every_query(random_text(rng));
}

}  // namespace
}  // namespace velmora
