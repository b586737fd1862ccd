// The unreadable areas of a clone as the user gets them: the ranges for the
// outcome, the full list for the log box and the text file kept beside the
// program's logs.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "engines/bad_map.h"
#include "jobs/job_outcome.h"

namespace velmora {

// The map's ranges, in order.
std::vector<ByteRange> unreadable_ranges(const BadMap& map);

// "Nicht lesbare Bereiche der Quelle ({k}, Byte-Offset und Länge):" and one
// line "  Byte {offset} (+{length}) — Sektor {first}…{last}" per range, the
// sectors counted in the map's sector size. "" for an empty map.
std::string unreadable_list_text(const BadMap& map);

// The file's name: "Velmora-Lesefehler-{YYYY-MM-DD_HH-MM-SS}.txt".
std::string unreadable_file_name(const std::tm& local_time);

// Writes the list, headed by the source's name and the time, into a new file
// in `folder` (created if missing); a name already taken gets "-2", "-3", ….
// Returns the file's path, "" when it could not be written.
std::string write_unreadable_file(const std::string& folder, const BadMap& map,
                                  const std::string& source_name, const std::tm& local_time);

}  // namespace velmora
