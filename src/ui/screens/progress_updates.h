// What a job's reports change on the progress screens: a line at the end of
// the log box, and the ring and the three stat cards. Run on the UI thread
// by the closures the job's reporter posts; a screen no longer shown (null
// widgets) is simply not updated.
#pragma once

#include <string>

#include "jobs/progress_text.h"

class QPlainTextEdit;

namespace velmora {

class App;

// Inserts `line` (which ends in a line break) at the end and scrolls there.
void append_log(QPlainTextEdit* box, const std::string& line);

void show_clone_progress(App& app, const CloneProgressView& view);
void show_wipe_progress(App& app, const WipeProgressView& view);

}  // namespace velmora
