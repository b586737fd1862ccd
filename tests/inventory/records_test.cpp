// Reading the drive records member by member, as Windows PowerShell 5.1
// writes them: enums as text or numbers, letters as text or character codes,
// sizes as numbers or strings, members null, missing or of the wrong type.
#include "inventory/records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "inventory/json_values.h"
#include "inventory/ps_enums.h"

namespace velmora {
namespace {

using nlohmann::json;

// Each row runs through both readers, so the table fixes where signed and unsigned results part.
// -3 is an integer but no size, while 18446744073709551615, which is 2^64 - 1, fits only the
// unsigned reader.
TEST(JsonValues, IntegersAndSizes) {
    // An expected std::nullopt means the reader refuses the value. A float counts only when it is
    // whole, so 1e3 gives 1000 and 1.5 gives nothing. Text may have blanks around it and one sign,
    // but a stray character such as the x in "4x" refuses the whole text instead of yielding 4.
    const struct {
        const char* text;
        std::optional<std::int64_t> as_int;
        std::optional<std::uint64_t> as_size;
    } cases[] = {
        {"0", 0, 0u},
        {"17", 17, 17u},
        {"-3", -3, std::nullopt},
        {"2000398934016", 2000398934016, 2000398934016u},
        {"18446744073709551615", std::nullopt, 18446744073709551615u},
        {"18446744073709551616", std::nullopt, std::nullopt},  // parsed as a float ≥ 2^64
        {"1.0", 1, 1u},
        {"1e3", 1000, 1000u},
        {"1.5", std::nullopt, std::nullopt},
        {"-0.0", 0, 0u},
        {"\"42\"", 42, 42u},
        {"\" 42 \"", 42, 42u},
        {"\"+7\"", 7, 7u},
        {"\"+-7\"", std::nullopt, std::nullopt},
        {"\"-7\"", -7, std::nullopt},
        {"\"4x\"", std::nullopt, std::nullopt},
        {"\"\"", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt},
        {"{}", std::nullopt, std::nullopt},
        {"1e300", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The parser picks the stored type from the spelling: 17 becomes an unsigned integer, -3 a
        // signed one and 1.0 a float. Parsing text therefore reaches each kind of number the
        // readers must handle.
        const json v = json::parse(c.text);
        // Optionals are compared as a whole, so a refused value cannot pass for a 0.
        EXPECT_EQ(json_to_int(v), c.as_int) << c.text;
        EXPECT_EQ(json_to_size(v), c.as_size) << c.text;
    }
}

// The same number means different things per kind: 2 is Removable as a DriveType, OK as an
// OperationalStatus and GPT as a PartitionStyle. A code without a text comes back as its decimal
// digits, as 99 does for BusType.
TEST(PsEnums, NumbersMapToWindowsTexts) {
    const struct {
        PsEnum kind;
        long long code;
        const char* text;
    } cases[] = {
        {PsEnum::BusType, 17, "NVMe"},
        {PsEnum::BusType, 11, "SATA"},
        {PsEnum::BusType, 7, "USB"},
        {PsEnum::BusType, 0, "Unknown"},
        {PsEnum::BusType, 10, "SAS"},
        {PsEnum::BusType, 15, "File Backed Virtual"},
        {PsEnum::BusType, 16, "Storage Spaces"},
        {PsEnum::BusType, 99, "99"},
        {PsEnum::MediaType, 0, "Unspecified"},
        {PsEnum::MediaType, 3, "HDD"},
        {PsEnum::MediaType, 4, "SSD"},
        {PsEnum::MediaType, 5, "SCM"},
        {PsEnum::DriveType, 2, "Removable"},
        {PsEnum::DriveType, 3, "Fixed"},
        {PsEnum::DriveType, 5, "CD-ROM"},
        {PsEnum::OperationalStatus, 0xD010, "Online"},
        {PsEnum::OperationalStatus, 0xD013, "Offline"},
        {PsEnum::OperationalStatus, 2, "OK"},
        {PsEnum::PartitionStyle, 0, "RAW"},
        {PsEnum::PartitionStyle, 2, "GPT"},
        {PsEnum::FileSystemType, 14, "NTFS"},
        {PsEnum::FileSystemType, 6, "FAT32"},
    };
    for (const auto& c : cases) {
        // The message names only the code. Codes such as 0 and 3 occur under several kinds, so the
        // expected text is what tells the failing row.
        EXPECT_EQ(ps_enum_text(c.kind, c.code), c.text) << c.code;
    }
}

TEST(PsEnums, TextArraysAndJunk) {
    EXPECT_EQ(json_to_enum_text(PsEnum::BusType, json("NVMe")), "NVMe");  // text stays verbatim
    EXPECT_EQ(json_to_enum_text(PsEnum::BusType, json(17)), "NVMe");
    // A whole float is looked up like the integer, whereas 1.5 further down has no code to look up
    // and is refused.
    EXPECT_EQ(json_to_enum_text(PsEnum::BusType, json(17.0)), "NVMe");
    // A status may arrive as an array. Its entries are translated one by one and joined with a
    // comma and a blank, and numbers and texts may mix: 53264 is 0xD010 and turns into Online,
    // while "Read Only" is kept as it is.
    EXPECT_EQ(json_to_enum_text(PsEnum::OperationalStatus, json::parse("[53264]")), "Online");
    EXPECT_EQ(json_to_enum_text(PsEnum::OperationalStatus, json::parse(R"([53264, "Read Only"])")),
              "Online, Read Only");
    // An empty array counts as an absent value, not as an empty text.
    EXPECT_EQ(json_to_enum_text(PsEnum::OperationalStatus, json::array()), std::nullopt);
    // A boolean is not taken for the number 1, so it never reaches the code table.
    EXPECT_EQ(json_to_enum_text(PsEnum::BusType, json(true)), std::nullopt);
    EXPECT_EQ(json_to_enum_text(PsEnum::BusType, json(1.5)), std::nullopt);
    EXPECT_EQ(json_to_enum_text(PsEnum::BusType, json::object()), std::nullopt);
}

TEST(DiskRecord, TextAndNumericReplies) {
    const DiskRecord text = disk_record_from_json(json::parse(R"({
        "Number": 1, "FriendlyName": "Backup", "Size": 500107862016, "BusType": "SATA",
        "PartitionStyle": "GPT", "OperationalStatus": "Online"})"));
    EXPECT_EQ(text.Number, 1);
    EXPECT_EQ(text.FriendlyName, "Backup");
    EXPECT_EQ(text.Size, 500107862016u);
    EXPECT_EQ(text.BusType, "SATA");
    EXPECT_EQ(text.PartitionStyle, "GPT");
    EXPECT_EQ(text.OperationalStatus, "Online");

    // Here the numbers come as digit strings, the enums as codes and the status as an array of
    // one. The resulting fields have the same form as those from the text reply above.
    const DiskRecord num = disk_record_from_json(json::parse(R"({
        "Number": "0", "FriendlyName": "Samsung SSD 980", "Size": "1000204886016",
        "BusType": 17, "PartitionStyle": 2, "OperationalStatus": [53264]})"));
    // Disk number 0 is a present value; code that tests the field must ask whether it is set, not
    // whether it is nonzero.
    EXPECT_EQ(num.Number, 0);
    EXPECT_EQ(num.Size, 1000204886016u);
    EXPECT_EQ(num.BusType, "NVMe");
    EXPECT_EQ(num.PartitionStyle, "GPT");
    EXPECT_EQ(num.OperationalStatus, "Online");
}

TEST(DiskRecord, MissingNullAndWrongMembersAreAbsent) {
    // Each unreadable member empties its own field and nothing throws. An object in place of an
    // enum is refused like a null, and a member the record does not know is ignored.
    const DiskRecord r = disk_record_from_json(json::parse(R"({
        "Number": -1, "FriendlyName": null, "Size": -5, "BusType": {"x": 1},
        "Unrelated": 7})"));
    EXPECT_FALSE(r.Number);  // never negative: −1 would read as the unknown boot disk
    EXPECT_FALSE(r.FriendlyName);
    EXPECT_FALSE(r.Size);
    EXPECT_FALSE(r.BusType);
    // This member and the next do not occur in the JSON at all, which gives the same result as a
    // null.
    EXPECT_FALSE(r.PartitionStyle);
    EXPECT_FALSE(r.OperationalStatus);

    // The first four texts are not JSON objects, yet they yield an empty record instead of an
    // exception. In the last one a number is not turned into a name, unlike numbers given for Size
    // or BusType.
    for (const char* text : {"null", "[]", "\"Disk\"", "42", "{}", R"({"FriendlyName": 5})"}) {
        const DiskRecord d = disk_record_from_json(json::parse(text));
        EXPECT_FALSE(d.Number) << text;
        EXPECT_FALSE(d.FriendlyName) << text;
        EXPECT_FALSE(d.Size) << text;
    }
}

TEST(VolumeRecord, DriveLetterForms) {
    // The rule is one ASCII letter after trimming, with its case kept. Numbers are read as
    // character codes: 67 is C and 100 is d, but 49 is the digit 1 and is refused just like the
    // text "1". A zero character counts as no letter. Unlike a status, an array of one is not
    // unwrapped. An expected {} is an empty optional.
    const struct {
        const char* letter_json;
        std::optional<std::string> expected;
    } cases[] = {
        {"\"C\"", "C"},      {"\"e\"", "e"},      {"67", "C"},    {"100", "d"},
        {"\" D \"", "D"},    {"\"\\u0000\"", {}}, {"0", {}},      {"\"\"", {}},
        {"null", {}},        {"\"CD\"", {}},      {"\"C:\"", {}}, {"\"1\"", {}},
        {"49", {}},          {"\"\\u00c4\"", {}}, {"true", {}},   {"[\"C\"]", {}},
        {"\"..\\\\x\"", {}},
    };
    for (const auto& c : cases) {
        // The letter is pasted in as raw JSON, so rows for text bring their own quotes and rows
        // for character codes have none.
        const json j = json::parse(std::string(R"({"DriveLetter": )") + c.letter_json + "}");
        EXPECT_EQ(volume_record_from_json(j).DriveLetter, c.expected) << c.letter_json;
    }
    EXPECT_FALSE(volume_record_from_json(json::object()).DriveLetter);
}

TEST(VolumeRecord, Members) {
    // Size is written as a whole float and SizeRemaining as a digit string, so both go through the
    // lenient number reading.
    const VolumeRecord v = volume_record_from_json(json::parse(R"({
        "DriveLetter": "E", "FileSystemType": "NTFS", "DriveType": "Fixed",
        "Size": 256060514304.0, "SizeRemaining": "1024", "FileSystemLabel": "Sicherung Ü"})"));
    EXPECT_EQ(v.FileSystemType, "NTFS");
    EXPECT_EQ(v.DriveType, "Fixed");
    EXPECT_EQ(v.Size, 256060514304u);
    EXPECT_EQ(v.SizeRemaining, 1024u);
    EXPECT_EQ(v.FileSystemLabel, "Sicherung Ü");

    const VolumeRecord empty = volume_record_from_json(json::parse(R"({
        "FileSystemType": null, "FileSystemLabel": "", "Size": null})"));
    EXPECT_FALSE(empty.FileSystemType);
    EXPECT_EQ(empty.FileSystemLabel, "");  // empty text is present, only null is absent
    EXPECT_FALSE(empty.Size);
}

TEST(PartitionRecord, Rules) {
    // These fields are plain values, not optionals: whatever cannot be read becomes an empty
    // letter or 0. A caller therefore cannot tell a missing Offset from a real 0, and the -1 and
    // 1.5 row ends up the same as the row of nulls.
    const struct {
        const char* text;
        std::string letter;
        std::uint64_t offset;
        std::uint64_t size;
    } cases[] = {
        {R"({"DriveLetter": "C", "Offset": 1048576, "Size": 2048})", "C", 1048576, 2048},
        {R"({"DriveLetter": " e\t"})", "e", 0, 0},
        {R"({"DriveLetter": null, "Offset": null, "Size": null})", "", 0, 0},
        {R"({"DriveLetter": 70, "Offset": 0, "Size": "4096"})", "F", 0, 4096},
        {R"({"DriveLetter": "\u0000", "Offset": -1, "Size": 1.5})", "", 0, 0},
        {R"({"Offset": 18446744073709551615})", "", 18446744073709551615u, 0},
        {R"([1, 2])", "", 0, 0},
    };
    for (const auto& c : cases) {
        const PartitionRecord p = partition_record_from_json(json::parse(c.text));
        EXPECT_EQ(p.DriveLetter, c.letter) << c.text;
        // Offset covers the full unsigned range, 2^64 - 1 included, so adding a nonzero Size to
        // such a value would wrap around.
        EXPECT_EQ(p.Offset, c.offset) << c.text;
        EXPECT_EQ(p.Size, c.size) << c.text;
    }
}

}  // namespace
}  // namespace velmora
