// App: the models of the two result screens, from the job that ran last —
// how it ended, its figures and its report — and the switch from a progress
// screen to its result once the job's last report has come.
#include "app/app.h"
#include "engines/wipe_methods.h"
#include "inventory/drive_names.h"
#include "jobs/clone_advice.h"
#include "jobs/end_state.h"

namespace velmora {
namespace {

// Why the result screen has no report to offer, or "".
std::string report_note(const std::optional<JobReport>& report, const std::string& path,
                        const std::string& folder) {
    if (!report || !path.empty()) return {};
    return "Der Bericht konnte nicht gespeichert werden (" + folder + ").";
}

}  // namespace

CloneDoneModel App::_clone_done_model() {
    // The figures, once, now: the planned copy length and the time since the
    // job was started (preparation and clean-up included).
    CloneDoneModel model;
    model.total = _done_total ? _done_total->load() : 0;
    model.elapsed_s = keep_elapsed_.value_or(elapsed_seconds(_run_t0, Clock::now()));
    shown_elapsed_ = model.elapsed_s;
    model.src_name = src ? short_name(src->display) : std::string();
    model.dst_name = dst ? short_name(dst->display) : std::string();
    // Only a copy that was read back unchanged reaches this screen checked.
    model.verified = clone_verify_started_;
    if (clone_outcome) {
        const JobOutcome& o = *clone_outcome;
        model.state = end_state(o);
        if (!o.unreadable.empty()) {
            model.unreadable_sectors = o.unreadable_sectors;
            model.unreadable_bytes = o.unreadable_bytes;
            model.unreadable_list_path = o.unreadable_list_path;
        }
        model.new_ids = o.disk_ids == DiskIds::new_ids;
        model.used_only = o.used_only;
        model.bytes_skipped = o.bytes_skipped;
        model.next_step = clone_next_step(o);
        model.offline_reason = offline_sentence(o, /*wipe=*/false);
        model.boot_warning = o.boot_message;
        model.ended = clone_end_texts(o, model.total);
        model.copied = o.bytes;
        model.verified = o.verify == VerifyState::passed;
        model.report_path = report_path;
        model.report_note = report_note(last_report, report_path, _reports_dir());
    }
    return model;
}

WipeDoneModel App::_wipe_done_model() {
    // Taken once, now: the screen shows the duration up to its own build.
    WipeDoneModel model;
    model.elapsed_s = keep_elapsed_.value_or(elapsed_seconds(_wipe_run_t0, Clock::now()));
    shown_elapsed_ = model.elapsed_s;
    model.disk_name = short_name(wipe_target ? wipe_target->display : "");
    const WipeMethod* method = find_wipe_method(wipe_method);
    model.method_label = method ? method->label : wipe_method;
    model.passes = method ? static_cast<int>(method->passes.size()) : 0;
    model.verified = wipe_verify_started_;
    model.report_path = report_path;
    if (last_report && last_report->wiped) {
        model.flash = last_report->wiped->is_flash();
    } else if (wipe_target) {
        model.flash = _wipe_select_model().ssd;
    }
    if (last_outcome && _wipe_input) {
        const JobOutcome& o = *last_outcome;
        model.state = end_state(o);
        model.ended = wipe_end_texts(o);
        model.passes_begun = static_cast<int>(o.passes.size());
        model.offline_reason = offline_sentence(o, /*wipe=*/true);
        model.verified = o.verify == VerifyState::passed;
        model.report_note = report_note(last_report, report_path, _reports_dir());
    }
    return model;
}

void App::_show_job_result(AppMode job) {
    // From the job's own progress screen the result replaces it; a result
    // screen shown already is built again, with the same duration.
    const bool from_progress = (job == AppMode::clone && screen == Screen::running) ||
                               (job == AppMode::wipe && screen == Screen::wipe_running);
    if (from_progress) {
        screen = job == AppMode::clone ? Screen::done : Screen::wipe_done;
    } else if (screen != Screen::done && screen != Screen::wipe_done) {
        return;
    } else {
        keep_elapsed_ = shown_elapsed_;
    }
    _render();
    keep_elapsed_.reset();
}

}  // namespace velmora
