// The report velmora-cli saves after every clone and wipe: the PDF with its
// JSON beside it, or, in a build without Qt, the JSON alone.
#pragma once

#include <optional>
#include <string>

#include "jobs/job_report.h"

namespace velmora {

// Whether this build writes the PDF (it has Qt) or only the JSON.
bool cli_writes_pdf();

// Whether --report FILE.pdf may be written, asked before the job starts:
// each file the report will write there (the PDF, in a build without Qt
// only the JSON beside it) is missing or an earlier report (a PDF; a
// Velmora report's JSON). Never a disk image, a manifest, a folder or a
// link. Empty when it may; else the refusal's text.
std::string report_path_refusal(const std::string& pdf_path);

// Saves `r`. With `pdf_path` (--report FILE.pdf) there, replacing what is
// there, the JSON beside it (json_path_beside); otherwise under fresh names
// in the reports folder (VELMORA_REPORTS_DIR when set, else
// "{Documents}/Velmora/Berichte"). Returns the path of the PDF, in a build
// without Qt of the JSON; empty when nothing could be written, with the
// reason in `error`.
std::string save_cli_report(const JobReport& r, const std::optional<std::string>& pdf_path,
                            std::string& error);

}  // namespace velmora
