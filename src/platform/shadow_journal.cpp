// The shadow-copy journal file.
#include "platform/shadow_journal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "os/os_error.h"
#include "os/script_values.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

// Keeps the journal as text lines and parses the file afresh for each query, with no cached state,
// so lines appended by another process are seen too. A creation takes its token from begin, hands
// it to record with the ID, and ends with one of the forget calls. Adding appends a single line,
// while forgetting rewrites the file without the token's lines.
std::atomic<unsigned> g_counter{0};

// Going through char8_t makes the path read as UTF-8; a plain char string would be taken in the
// ANSI code page on Windows.
fs::path to_path(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

void append_line(const std::string& path, const std::string& line) {
    std::error_code ec;
    // A failure here is not reported by itself: the stream then fails to open and the check below
    // throws.
    fs::create_directories(to_path(path).parent_path(), ec);
    std::ofstream out(to_path(path), std::ios::binary | std::ios::app);
    out << line << "\n";
    // Buffered bytes must go out before the state is tested, or a full disk would show only in the
    // destructor, which reports nothing.
    out.flush();
    if (!out) throw OsError(EIO, "Schattenkopie-Journal nicht schreibbar: " + path, false);
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(to_path(path), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

bool is_token(const std::string& t) {
    return !t.empty() && t.size() <= 32 &&
           t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

ShadowJournal::ShadowJournal(std::string path) : path_(std::move(path)) {}

std::string ShadowJournal::begin(const std::string& letter) {
    if (path_.empty()) return {};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    char token[40];
    // At most 16 hex digits of time and 4 of counter give 20 characters, within this buffer and
    // the 32 that is_token accepts. The counter separates calls made in the same microsecond.
    std::snprintf(token, sizeof token, "%llx%04x",
                  static_cast<unsigned long long>(
                      std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
                  g_counter.fetch_add(1) & 0xFFFF);
    append_line(path_, std::string("pending ") + token + " " + normalise_drive_letter(letter));
    return token;
}

void ShadowJournal::record(const std::string& token, const std::string& id) {
    if (path_.empty() || !is_token(token) || !is_shadow_copy_id(id)) return;
    // A different ID for the same token is still appended, and entries() lets the later line win.
    if (id_of(token) == id) return;
    append_line(path_, "id " + token + " " + id);
}

std::vector<ShadowJournalEntry> ShadowJournal::entries() const {
    std::vector<ShadowJournalEntry> out;
    if (path_.empty()) return out;
    for (const std::string& line : read_lines(path_)) {
        std::istringstream in(line);
        std::string kind, token, value;
        in >> kind >> token >> value;
        if (!is_token(token)) continue;
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const ShadowJournalEntry& e) { return e.token == token; });
        if (kind == "pending" && is_drive_letter(value)) {
            if (it == out.end())
                out.push_back({token, value, ""});
            else
                it->letter = value;
        } else if (kind == "id" && is_shadow_copy_id(value)) {
            // An id line without its pending line still yields an entry, with an empty letter, so
            // the snapshot can be found by its ID.
            if (it == out.end())
                out.push_back({token, "", value});
            else
                it->id = value;
        }
    }
    return out;
}

std::optional<std::string> ShadowJournal::id_of(const std::string& token) const {
    for (const auto& e : entries())
        if (e.token == token && !e.id.empty()) return e.id;
    return std::nullopt;
}

void ShadowJournal::forget_token(const std::string& token) {
    if (path_.empty() || !is_token(token)) return;
    rewrite_without(token);
}

void ShadowJournal::forget_id(const std::string& id) {
    if (path_.empty()) return;
    // The loop runs over a parsed copy, so rewriting the file inside it is harmless.
    for (const auto& e : entries())
        if (e.id == id) rewrite_without(e.token);
}

void ShadowJournal::rewrite_without(const std::string& token) {
    std::string kept;
    for (const std::string& line : read_lines(path_)) {
        std::istringstream in(line);
        std::string kind, t;
        in >> kind >> t;
        // Compares the second word whatever the kind, so lines that entries() skips survive unless
        // they carry this token.
        if (t != token) kept += line + "\n";
    }
    std::error_code ec;
    if (kept.empty()) {
        fs::remove(to_path(path_), ec);
        return;
    }
    const std::string tmp = path_ + ".neu";
    {
        // The inner scope closes the stream before the rename, because Windows refuses to move a
        // file this stream still holds open.
        std::ofstream out(to_path(tmp), std::ios::binary | std::ios::trunc);
        out << kept;
        if (!out) return;  // the old journal stays; deleting twice is harmless
    }
    fs::rename(to_path(tmp), to_path(path_), ec);
}

std::string default_shadow_journal_path() {
#ifdef _WIN32
    for (const char* var : {"ProgramData", "LOCALAPPDATA"}) {
        const char* v = std::getenv(var);
        if (v && *v) return std::string(v) + "\\Velmora\\" + SHADOW_JOURNAL_FILE;
    }
#endif
    return {};
}

}  // namespace velmora
