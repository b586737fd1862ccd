// Test fixtures for the engines: a temporary folder with files of known
// content, a check for files left open, and OS-level ways to make a read or a
// write fail at a chosen place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

using Bytes = std::vector<unsigned char>;

inline constexpr std::uint64_t KiB = 1024;
inline constexpr std::uint64_t MiB = 1024 * KiB;

// The line a clone cancelled by the user ends with.
inline const std::string CLONE_CANCEL_LINE =
    "⚠ Abgebrochen. Ziel enthält jetzt eine UNVOLLSTÄNDIGE Kopie und sollte nicht verwendet "
    "werden, bevor der Klon wiederholt wurde.";

// Bytes whose value depends on position and seed, so misplaced or mixed-up
// chunks show up in a comparison.
Bytes pattern(std::size_t size, unsigned seed);

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // UTF-8 path of a file in the folder, as the engines take it.
    std::string file(const std::string& utf8_name) const;
    std::string write(const std::string& utf8_name, const Bytes& content) const;
    std::string mkdir(const std::string& utf8_name) const;

  private:
    std::filesystem::path path_;
};

std::filesystem::path from_utf8(const std::string& utf8);
Bytes read_all(const std::string& utf8_path);

// Files under `dir` that this process still holds open.
std::vector<std::string> open_files_under(const std::filesystem::path& dir);

// A path that opens but whose reads fail in the operating system. On Windows it
// is a named pipe whose server hangs up once a client has connected; on POSIX
// a folder, which opens but cannot be read.
class ReadFailure {
  public:
    static std::unique_ptr<ReadFailure> at(const TempDir& dir, const std::string& utf8_name,
                                           std::uint64_t size);
    virtual ~ReadFailure() = default;
    virtual std::string path() const = 0;
};

// While alive, writes to `utf8_path` at or after `offset` fail, by the POSIX
// file-size limit. Null where no such barrier exists (Windows).
class WriteFailure {
  public:
    static std::unique_ptr<WriteFailure> from(const std::string& utf8_path, std::uint64_t offset);
    virtual ~WriteFailure() = default;
};

#ifdef _WIN32
// A named pipe whose server disconnects as soon as a client has opened it.
class DisconnectedPipe {
  public:
    DisconnectedPipe();
    ~DisconnectedPipe();
    DisconnectedPipe(const DisconnectedPipe&) = delete;
    DisconnectedPipe& operator=(const DisconnectedPipe&) = delete;

    const std::string& path() const { return path_; }
    // After a client opened the pipe: waits until the server has hung up.
    void wait_disconnected();

  private:
    std::string path_;
    std::thread server_;
};
#endif

}  // namespace velmora::test
