// Saving a report: the reports folder, and the PDF with its JSON beside it.
#pragma once

#include <string>

#include "jobs/job_report.h"

namespace velmora {

// Where reports are saved: "{Documents}\Velmora\Berichte" on Windows (the
// known Documents folder), "{XDG documents folder}/Velmora/Berichte"
// elsewhere; the environment variable VELMORA_REPORTS_DIR, when set and not
// empty, names the folder instead. Not created here. Needs a QCoreApplication.
std::string reports_folder();

// Writes the PDF to `pdf_path` and the JSON to `json_path` (UTF-8 paths).
// With `overwrite` false an existing file is never touched: the call fails
// instead. A half-written pair is removed again. Returns whether both were
// written; when not, `why` (if given) gets the reason, the file system's text.
bool write_report_files(const JobReport& r, const std::string& pdf_path,
                        const std::string& json_path, bool overwrite, std::string* why = nullptr);

// Creates `folder` if needed, picks fresh names there (pick_report_paths of
// report_file_stem) and writes both files. Returns the PDF's path, empty when
// it failed, with the reason in `why` (if given).
std::string save_report(const JobReport& r, const std::string& folder, std::string* why = nullptr);

}  // namespace velmora
