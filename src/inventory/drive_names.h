// The names by which a drive is shown and confirmed: the short name on tiles
// and cards, and the text the user must type before a target is written.
#pragma once

#include <string>

#include "inventory/disk_source.h"

namespace velmora {

// The display text up to its first " ("; the whole text when it has none.
std::string short_name(const std::string& display);

// Text to type to confirm a clone target: a disk's friendly name, a
// volume's short name ("E:  Daten"). Always free of surrounding white space,
// since the typed text is trimmed before it is compared.
std::string confirm_name(const DiskSource& target);

// Text to type to confirm the disk to wipe: its friendly name, or its
// trimmed short name when the name is empty.
std::string confirm_wipe_name(const DiskSource& target);

// White space (blank, tab, line breaks) removed at both ends.
std::string trim_blanks(const std::string& text);

// Whether the typed text names `expected`: both are trimmed and every run of
// white space inside them counts as one blank, since a volume's short name
// ("E:  Sicherung") carries blanks that nobody types. Anything else, letter
// case included, must be exactly equal; an empty expectation never matches.
bool typed_name_matches(const std::string& typed, const std::string& expected);

// Whether the typed text, trimmed, is the word that confirms a wipe:
// "LÖSCHEN", or "LOESCHEN" from a keyboard without umlauts. Capitals only.
bool typed_delete_word_ok(const std::string& typed);

}  // namespace velmora
