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

  private:
    std::string path_;
};

// The system's temporary folder (TMPDIR or /tmp; GetTempPathW on Windows),
// without a trailing separator.
std::string temp_folder();

}  // namespace velmora
