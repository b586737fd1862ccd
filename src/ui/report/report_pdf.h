// The job report drawn on one A4 page, in the program's fonts and colours,
// with its text as real text (selectable, searchable, readable by tools).
#pragma once

#include <string>

#include "jobs/job_report.h"

class QIODevice;

namespace velmora {

// Adds the fonts of "{branding}/fonts" (".ttf"/".otf") to Qt's font database,
// for programs that draw a report without the window (the command line).
// Needs a QGuiApplication. Returns how many files were added.
int load_report_fonts(const std::string& branding_dir);

// Writes `r` as a one-page A4 PDF into the open, writable `device`. Needs a
// QGuiApplication. A report too long for the page is drawn smaller, and
// problem lines that still do not fit are summed up in one line (the JSON
// keeps them all). Returns false when nothing could be drawn.
bool write_report_pdf(const JobReport& r, QIODevice& device);

}  // namespace velmora
