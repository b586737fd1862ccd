// A temporary file with a unique name in the system's temporary folder,
// created exclusively (never an existing file or a planted link) and deleted
// when the object goes away, whatever happened in between.
#pragma once

#include <string>

namespace velmora {

class TempFile {
  public:
    // Creates an empty file "velmora-…{suffix}". Throws OsError on failure.
    explicit TempFile(const std::string& suffix);
    ~TempFile();  // deletes the file; a failure to delete is ignored
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }  // UTF-8

    // Replaces the file's contents with `bytes`, written as given. Throws OsError.
    void write(const std::string& bytes);

    // From now until the object goes, no process can write, delete or rename
    // the file; it can still be read. For a script an elevated program runs
    // from the user's temporary folder, where any process of the same user
    // could otherwise rewrite it first. Checks that the file still holds what
    // write() wrote (nothing could change it in between); throws OsError
    // otherwise. On POSIX the file is the owner's alone (mode 0600), and this
    // only checks its contents.
    void seal();

  private:
    std::string path_;
    std::string written_;
#ifdef _WIN32
    void* sealed_ = nullptr;  // the read handle that denies writers, once sealed
#endif
};

// The system's temporary folder (TMPDIR or /tmp; GetTempPathW on Windows),
// without a trailing separator.
std::string temp_folder();

}  // namespace velmora
