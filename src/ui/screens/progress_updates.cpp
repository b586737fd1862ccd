// Progress screen updates from job reports.
#include "ui/screens/progress_updates.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "app/app.h"
#include "ui/kit/ring_progress.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/components.h"

namespace velmora {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// Works through a cursor of its own on the document, so the box's own cursor is not moved to the
// end. insertText adds no line break, which is why the line must bring one.
void append_log(QPlainTextEdit* box, const std::string& line) {
    if (box == nullptr) return;
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    end.insertText(q(line));
    // Read after the insertion, when the range can already include the new line.
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

// The view brings finished texts and the ring's fraction; nothing is computed here. The ring is
// checked because it is called directly, while the card pointers are handed on as they are.
void show_clone_progress(App& app, const CloneProgressView& view) {
    if (app.ring) app.ring->set(view.ring_fraction, {q(view.ring_line1), q(view.ring_line2)});
    set_stat_value(app.stat_done.data(), q(view.stat_done));
    set_stat_value(app.stat_speed.data(), q(view.stat_speed));
    set_stat_value(app.stat_eta.data(), q(view.stat_eta));
}

// Same path as for a clone, but with the wipe screen's own widgets in App, so neither job's
// reports touch the other's screen. The first card shows the pass.
void show_wipe_progress(App& app, const WipeProgressView& view) {
    if (app.wipe_ring) {
        app.wipe_ring->set(view.ring_fraction, {q(view.ring_line1), q(view.ring_line2)});
    }
    set_stat_value(app.wipe_stat_pass.data(), q(view.stat_pass));
    set_stat_value(app.wipe_stat_speed.data(), q(view.stat_speed));
    set_stat_value(app.wipe_stat_eta.data(), q(view.stat_eta));
}

}  // namespace velmora
