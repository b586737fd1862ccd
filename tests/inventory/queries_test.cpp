// The six inventory queries against canned PowerShell replies.
#include "inventory/queries.h"

#include <gtest/gtest.h>

#include "inventory/fake_runner.h"

namespace velmora {
namespace {

using nlohmann::json;
using test::FakeRunner;
using test::RunCall;

// Runs the inventory queries on a FakeRunner and checks both directions: how a reply becomes
// records, and which script and time limit were handed to the runner. Replies cover the shapes
// PowerShell's JSON can take, such as a lone object in place of an array or numbers in place of
// enum names, along with broken text. timing_out supplies a runner that throws on each call, which
// the queries must turn into their empty result. Script checks read the runner's last call, so the
// query has to run first.
FakeRunner timing_out() {
    FakeRunner r;
    r.push([](const RunCall&) -> ProcessResult { throw ProcessTimeout("limit"); });
    return r;
}

TEST(BootDisk, Replies) {
    // -1 stands for "unknown" and also swallows other negative numbers. A whole number is accepted
    // as a string or with a zero fraction ("2.0" gives 2), while 2.5 is not rounded. 99999999999
    // does not fit a 32-bit int and must give -1, not a wrapped disk number.
    const struct {
        std::string out;
        int expected;
    } cases[] = {
        {"0", 0},    {"3\r\n", 3}, {"-1", -1},          {"-5", -1}, {"x", -1},
        {"", -1},    {"null", -1}, {"\"2\"", 2},        {"2.0", 2}, {"2.5", -1},
        {"[1]", -1}, {"true", -1}, {"99999999999", -1},
    };
    for (const auto& c : cases) {
        FakeRunner runner(c.out);
        EXPECT_EQ(get_boot_disk_number(runner), c.expected) << "reply: " << c.out;
    }
    // The runner's exception must not reach the caller; a timeout reads like an unusable reply.
    FakeRunner slow = timing_out();
    EXPECT_EQ(get_boot_disk_number(slow), -1);
}

TEST(BootDisk, ScriptTriesPartitionThenLogicalDisk) {
    FakeRunner runner("0");
    get_boot_disk_number(runner);
    const std::string s = runner.last_script();
    const auto m1 = s.find("Get-Partition -DriveLetter $sysLetter -ErrorAction Stop");
    const auto m2 = s.find("-ResultClassName Win32_DiskPartition -ErrorAction Stop");
    ASSERT_NE(m1, std::string::npos);
    ASSERT_NE(m2, std::string::npos);
    // Position in the text stands for the order of attempts: Get-Partition comes first, the
    // Win32_DiskPartition lookup is the fallback.
    EXPECT_LT(m1, m2);
    // The letter does not hang on SystemDrive alone: the Windows folder, then C.
    const auto env = s.find("$env:SystemDrive");
    const auto windir = s.find("GetFolderPath('Windows')");
    const auto fallback = s.find("$sysLetter = 'C'");
    ASSERT_NE(env, std::string::npos);
    ASSERT_NE(windir, std::string::npos);
    ASSERT_NE(fallback, std::string::npos);
    // The drive letter must be settled before the first lookup uses it, hence the chain from the
    // environment variable to the Windows folder, then 'C', then Get-Partition.
    EXPECT_LT(env, windir);
    EXPECT_LT(windir, fallback);
    EXPECT_LT(fallback, m1);
    // A letter the app validated is used as given; anything else is ignored.
    EXPECT_EQ(boot_disk_script("d:").rfind("$sysLetter = 'D'\n", 0), 0u);
    EXPECT_EQ(boot_disk_script("x'; rm"), boot_disk_script());
    EXPECT_NE(s.find("DiskIndex"), std::string::npos);
}

TEST(Disks, ReplyObjectWithDisksAlwaysAnArray) {
    // ConvertTo-Json writes a single item without array brackets when it is not wrapped
    // explicitly, so a machine with one disk can answer like this. query_disks has to put the
    // object into an array for its callers.
    FakeRunner lone(R"({"disks": {"Number": 0, "FriendlyName": "Samsung", "BusType": 17}})");
    json reply = query_disks(lone);
    ASSERT_TRUE(reply["disks"].is_array());
    ASSERT_EQ(reply["disks"].size(), 1u);
    auto records = disk_records(reply);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].BusType, "NVMe");
    EXPECT_NE(
        lone.last_script().find("Select-Object Number,FriendlyName,Size,BusType,PartitionStyle,"
                                "OperationalStatus"),
        std::string::npos);
    // ConvertTo-Json stops at depth 2 by default and flattens what lies deeper into strings; the
    // status lists inside the disk entries need more.
    EXPECT_NE(lone.last_script().find("ConvertTo-Json -Depth 4"), std::string::npos);

    // Windows PowerShell 5.1 can wrap an array property as {"value", "Count"}.
    FakeRunner wrapped(
        R"({"disks": {"value": [{"Number": 0}, {"Number": 1, "Size": 5}], "Count": 2}})");
    // The array is taken from "value" and "Count" is not read as a disk.
    records = disk_records(query_disks(wrapped));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Number, 1);
    EXPECT_EQ(records[1].Size, 5u);

    FakeRunner two(R"({"disks": [{"Number": 0}, "junk", {"Number": 2}]})");
    records = disk_records(query_disks(two));
    // The string between the two objects is dropped without losing its neighbours, so index 1
    // holds disk 2.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Number, 2);
}

// Formatted as Windows PowerShell 5.1 prints it: CRLF, wide indents, two
// blanks after the colon, enums as numbers.
TEST(Disks, ReplyAsWindowsPowerShellPrintsIt) {
    // The two disks differ on purpose: the first gives its status as a number inside an array, the
    // second as plain text. The sizes exceed 32 bits.
    FakeRunner runner(
        "{\r\n    \"disks\":  [\r\n"
        "                  {\r\n"
        "                      \"Number\":  0,\r\n"
        "                      \"FriendlyName\":  \"Samsung SSD 980 PRO 1TB\",\r\n"
        "                      \"Size\":  1000204886016,\r\n"
        "                      \"BusType\":  17,\r\n"
        "                      \"PartitionStyle\":  2,\r\n"
        "                      \"OperationalStatus\":  [\r\n"
        "                                                53264\r\n"
        "                                            ]\r\n"
        "                  },\r\n"
        "                  {\r\n"
        "                      \"Number\":  1,\r\n"
        "                      \"FriendlyName\":  \"WDC WD10EZEX-08WN4A0\",\r\n"
        "                      \"Size\":  1000204886016,\r\n"
        "                      \"BusType\":  11,\r\n"
        "                      \"PartitionStyle\":  1,\r\n"
        "                      \"OperationalStatus\":  \"Online\"\r\n"
        "                  }\r\n"
        "              ]\r\n}\r\n");
    const auto records = disk_records(query_disks(runner));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].BusType, "NVMe");
    EXPECT_EQ(records[0].PartitionStyle, "GPT");
    // The one-element array [53264] is reduced to the same text that the other disk sends
    // directly.
    EXPECT_EQ(records[0].OperationalStatus, "Online");
    EXPECT_EQ(records[1].FriendlyName, "WDC WD10EZEX-08WN4A0");
    EXPECT_EQ(records[1].BusType, "SATA");
    EXPECT_EQ(records[1].PartitionStyle, "MBR");
}

TEST(Disks, FailureGivesEmptyObject) {
    // The last three replies are valid JSON but no object, so parsing alone is not enough: the
    // type of the top level has to be checked as well.
    for (const char* out : {"", "garbage", "[1,2]", "5", "null"}) {
        FakeRunner runner(out);
        const json reply = query_disks(runner);
        EXPECT_EQ(reply, json::object()) << out;
        EXPECT_TRUE(disk_records(reply).empty());
    }
    FakeRunner slow = timing_out();
    EXPECT_EQ(query_disks(slow), json::object());
    // An object without disks still gives an (empty) disk array.
    FakeRunner none("{}");
    EXPECT_TRUE(disk_records(query_disks(none)).empty());
}

TEST(MediaTypes, EntriesAndSkips) {
    FakeRunner runner(R"([
        {"DeviceId": "2", "MediaType": "SSD"},
        {"DeviceId": "0", "MediaType": 3},
        {"DeviceId": "1", "MediaType": null},
        {"DeviceId": "3", "MediaType": ""},
        {"DeviceId": "4"},
        {"DeviceId": "x", "MediaType": "SSD"},
        {"MediaType": "SSD"},
        {"DeviceId": "5", "MediaType": 4},
        {"DeviceId": 6, "MediaType": 0},
        {"DeviceId": "7", "MediaType": 5},
        {"DeviceId": "2.5", "MediaType": "HDD"},
        "junk"
    ])");
    // Entries with a usable DeviceId stay even if the type is null, empty, absent or 0, and become
    // "Unspecified"; the numbers 3, 4 and 5 become HDD, SSD and SCM. Entries whose DeviceId is
    // missing or not a whole number are dropped. "2.5" is the telling one: cut down to 2, it would
    // overwrite disk 2's SSD with HDD.
    const std::map<int, std::string> expected = {
        {0, "HDD"},         {1, "Unspecified"}, {2, "SSD"},         {3, "Unspecified"},
        {4, "Unspecified"}, {5, "SSD"},         {6, "Unspecified"}, {7, "SCM"},
    };
    EXPECT_EQ(query_disk_media_types(runner), expected);
    const std::string script = runner.last_script();
    // Compares everything after the script's first line, which this test leaves open. The rest
    // must match exactly, so a change to the command has to be repeated here.
    EXPECT_EQ(script.substr(script.find('\n') + 1),
              "Get-PhysicalDisk | Select-Object DeviceId,MediaType | ConvertTo-Json -Depth 2");
}

TEST(MediaTypes, LaterEntryWinsAndLoneObjectWorks) {
    FakeRunner dup(
        R"([{"DeviceId": "1", "MediaType": "HDD"}, {"DeviceId": "1", "MediaType": "SSD"}])");
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // in the map's type.
    EXPECT_EQ(query_disk_media_types(dup), (std::map<int, std::string>{{1, "SSD"}}));
    FakeRunner lone(R"({"DeviceId": "0", "MediaType": "SSD"})");
    EXPECT_EQ(query_disk_media_types(lone), (std::map<int, std::string>{{0, "SSD"}}));
    FakeRunner empty("");
    EXPECT_TRUE(query_disk_media_types(empty).empty());
}

TEST(Volumes, LoneObjectArrayAndFailure) {
    FakeRunner lone(
        R"({"DriveLetter": "E", "FileSystemType": "NTFS", "DriveType": "Fixed",
            "Size": 256060514304, "SizeRemaining": 1, "FileSystemLabel": "Sicherung Ü"})");
    // A lone volume arrives as a bare object here too and must come out as a list of one, with the
    // umlaut in its label intact.
    auto vols = query_volumes(lone);
    ASSERT_EQ(vols.size(), 1u);
    EXPECT_EQ(vols[0].DriveLetter, "E");
    EXPECT_EQ(vols[0].FileSystemLabel, "Sicherung Ü");
    EXPECT_EQ(vols[0].Size, 256060514304u);
    const std::string s = lone.last_script();
    // The filter runs inside PowerShell, so volumes without a letter and other drive types such as
    // optical ones never reach the parser.
    EXPECT_NE(s.find("Get-Volume | Where-Object { $_.DriveLetter -and $_.DriveType -in "
                     "@('Fixed','Removable') }"),
              std::string::npos);
    EXPECT_NE(s.find("Select-Object DriveLetter,FileSystemType,DriveType,Size,SizeRemaining,"
                     "FileSystemLabel"),
              std::string::npos);
    EXPECT_NE(s.find("ConvertTo-Json -Depth 3"), std::string::npos);

    // Numbers for enums and the letter as a character code.
    FakeRunner numeric(R"([{"DriveLetter": 67, "FileSystemType": 14, "DriveType": 3},
                           {"DriveLetter": "D", "FileSystemType": 15, "DriveType": 2}])");
    vols = query_volumes(numeric);
    ASSERT_EQ(vols.size(), 2u);
    // 67 is the character code of 'C'. A letter may arrive as a code or as text, and both forms
    // must end as the same one-letter string.
    EXPECT_EQ(vols[0].DriveLetter, "C");
    EXPECT_EQ(vols[0].FileSystemType, "NTFS");
    EXPECT_EQ(vols[0].DriveType, "Fixed");
    EXPECT_EQ(vols[1].FileSystemType, "ReFS");
    EXPECT_EQ(vols[1].DriveType, "Removable");

    FakeRunner empty("");
    EXPECT_TRUE(query_volumes(empty).empty());
    // Timeout and empty reply look the same to the caller: no volumes, no exception.
    FakeRunner slow = timing_out();
    EXPECT_TRUE(query_volumes(slow).empty());
}

TEST(LiveLetters, OnlyLetteredVolumesAndAlwaysFresh) {
    FakeRunner runner(R"([{"DriveLetter": "C"}, {"DriveLetter": "D"}, {"DriveLetter": null},
                          {"DriveLetter": "\u0000"}, {"Size": 5}])");
    // Null, the zero character and a missing property all mean "no letter" and are left out, so
    // five entries give two letters.
    EXPECT_EQ(live_volume_letters(runner), (std::set<std::string>{"C", "D"}));
    EXPECT_EQ(live_volume_letters(runner), (std::set<std::string>{"C", "D"}));
    // The runner repeats its last reply, so equal results prove nothing by themselves; the two
    // recorded calls show that the second query asked again.
    EXPECT_EQ(runner.calls.size(), 2u);  // nothing cached
    FakeRunner empty("");
    EXPECT_TRUE(live_volume_letters(empty).empty());
}

TEST(Partitions, ScriptAndRecordRules) {
    FakeRunner runner(R"([{"DriveLetter": " C ", "Offset": 1048576, "Size": 104857600},
                          {"DriveLetter": "E"},
                          {"DriveLetter": 68, "Offset": null, "Size": 0}])");
    const auto parts = query_disk_partitions(runner, 12);
    ASSERT_EQ(parts.size(), 3u);
    // The blanks around the letter are trimmed.
    EXPECT_EQ(parts[0].DriveLetter, "C");
    EXPECT_EQ(parts[0].Offset, 1048576u);
    EXPECT_EQ(parts[0].Size, 104857600u);
    EXPECT_EQ(parts[1].DriveLetter, "E");
    // A missing Offset or Size becomes 0 and the partition stays in the list, so 0 can also mean
    // "not reported".
    EXPECT_EQ(parts[1].Offset, 0u);
    EXPECT_EQ(parts[1].Size, 0u);
    EXPECT_EQ(parts[2].DriveLetter, "D");
    const std::string s = runner.last_script();
    // The disk number is written into the command as plain digits, and the -match filter lets
    // through partitions with a real letter.
    EXPECT_EQ(s.substr(s.find('\n') + 1),
              "Get-Partition -DiskNumber 12 | Where-Object { $_.DriveLetter -match "
              "'^[A-Za-z]$' } | Select-Object DriveLetter,Offset,Size | ConvertTo-Json -Depth 3");

    FakeRunner lone(R"({"DriveLetter": "F", "Offset": 16777216, "Size": 1})");
    ASSERT_EQ(query_disk_partitions(lone, 0).size(), 1u);
    FakeRunner empty("");
    EXPECT_TRUE(query_disk_partitions(empty, 0).empty());
}

TEST(Partitions, NegativeDiskNumberStartsNothing) {
    FakeRunner runner(R"({"DriveLetter": "C"})");
    // The runner would have answered with a partition, so the empty result comes from the check on
    // the number; the empty call list confirms that it happens before any process is started.
    EXPECT_TRUE(query_disk_partitions(runner, -1).empty());
    EXPECT_TRUE(runner.calls.empty());
}

TEST(Queries, AllUseTheQueryLimit) {
    FakeRunner runner("");
    get_boot_disk_number(runner);
    query_disks(runner);
    query_disk_media_types(runner);
    query_volumes(runner);
    live_volume_letters(runner);
    query_disk_partitions(runner, 1);
    // Exactly six calls for six queries: an empty reply is not retried, and none of them starts a
    // second process.
    ASSERT_EQ(runner.calls.size(), 6u);
    // The limit is 40 seconds, spelled out here so that a change to it in the code shows up as a
    // failing test.
    for (const auto& c : runner.calls) EXPECT_EQ(c.limit, std::chrono::milliseconds(40000));
}

}  // namespace
}  // namespace velmora
