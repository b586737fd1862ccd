// The report velmora-cli saves after every clone and wipe: the PDF with its
// JSON beside it, or, in a build without Qt, the JSON alone.
#pragma once

#include <optional>
#include <string>

#include "jobs/job_report.h"

namespace velmora {

// Whether this build writes the PDF (it has Qt) or only the JSON.
bool cli_writes_pdf();

// Saves `r`. With `pdf_path` (--report FILE.pdf) there, replacing what is
// there, the JSON beside it (json_path_beside); otherwise under fresh names
// in the reports folder (VELMORA_REPORTS_DIR when set, else
// "{Documents}/Velmora/Berichte"). Returns the path of the PDF, in a build
// without Qt of the JSON; empty when nothing could be written, with the
// reason in `error`.
std::string save_cli_report(const JobReport& r, const std::optional<std::string>& pdf_path,
                            std::string& error);

}  // namespace velmora
