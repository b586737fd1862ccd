// A small file in the program's data folder that names every shadow copy
// this program is making or holds, so that one left behind by a crash, a
// power loss or a killed PowerShell is deleted at the next start.
//
// Lines: "pending {token} {letter}" written before Create runs (the ID is
// known only afterwards), "id {token} {ID}" as soon as the ID is known — the
// create script itself appends it right after Create returns, so a script
// killed at its time limit still leaves the ID behind. A snapshot's lines go
// once it has been deleted.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct ShadowJournalEntry {
    std::string token;   // one creation
    std::string letter;  // the volume it was made of
    std::string id;      // the snapshot's ID; empty while only pending
};

class ShadowJournal {
  public:
    // `path` empty: no journal, every call does nothing.
    explicit ShadowJournal(std::string path = {});

    const std::string& path() const { return path_; }

    // Writes the pending line and returns its token (hexadecimal digits).
    // Throws OsError when the journal cannot be written: a snapshot that could
    // not be journalled is not made.
    std::string begin(const std::string& letter);
    // Adds the ID to `token` (when the script did not already).
    void record(const std::string& token, const std::string& id);
    // Removes every line of `token`, or of the entry holding `id`.
    void forget_token(const std::string& token);
    void forget_id(const std::string& id);

    // The entries in the file, one per token, in the order begun; empty when
    // there is no file. Lines that do not parse are skipped.
    std::vector<ShadowJournalEntry> entries() const;
    std::optional<std::string> id_of(const std::string& token) const;

  private:
    void rewrite_without(const std::string& token);

    std::string path_;
};

// The journal file in the program's data folder: %ProgramData%\Velmora
// (else the local application-data folder) on Windows; "" elsewhere.
std::string default_shadow_journal_path();

inline constexpr const char* SHADOW_JOURNAL_FILE = "schattenkopien.txt";

}  // namespace velmora
