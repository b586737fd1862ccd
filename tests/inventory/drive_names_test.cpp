// What the typed confirmations accept: a name with its blanks as anybody
// types them, "LOESCHEN" for "LÖSCHEN", and nothing else.
#include <gtest/gtest.h>

#include "inventory/drive_names.h"

namespace velmora {
namespace {

TEST(TypedName, BlankRunsCountAsOneAndNothingElseIsForgiven) {
    const struct {
        const char* typed;
        const char* expected;
        bool ok;
    } cases[] = {
        {"E:  Sicherung", "E:  Sicherung", true},
        {"E: Sicherung", "E:  Sicherung", true},        // the blank nobody types twice
        {"E:    Sicherung", "E: Sicherung", true},      // runs on both sides
        {"  E:\tSicherung \n", "E:  Sicherung", true},  // tabs and the ends
        {"Backup (alt)", "Backup (alt)", true},
        {"ESicherung", "E:  Sicherung", false},
        {"E:Sicherung", "E: Sicherung", false},     // a blank left out is a different name
        {"E:  sicherung", "E:  Sicherung", false},  // letter case counts
        {"Back up", "Backup", false},
        {"Backup x", "Backup", false},
        {"Backu", "Backup", false},
        {"", "Backup", false},
        {"   ", "Backup", false},
        {"", "", false},  // no name to confirm: nothing confirms it
        {"  ", " ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typed_name_matches(c.typed, c.expected), c.ok)
            << "'" << c.typed << "' for '" << c.expected << "'";
    }
}

TEST(TypedDeleteWord, UmlautOrItsSpellingOutCapitalsOnly) {
    const struct {
        const char* typed;
        bool ok;
    } cases[] = {
        {"LÖSCHEN", true},         {" LÖSCHEN ", true},  {"LOESCHEN", true},
        {"\tLOESCHEN\n", true},    {"löschen", false},   {"Löschen", false},
        {"loeschen", false},       {"LOSCHEN", false},   {"LÖSCHE", false},
        {"LÖ SCHEN", false},       {"LOE SCHEN", false}, {"LÖSCHEN!", false},
        {"LÖSCHENLÖSCHEN", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(typed_delete_word_ok(c.typed), c.ok) << c.typed;
}

}  // namespace
}  // namespace velmora
