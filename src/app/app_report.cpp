// App: the end of every job — its report saved as PDF and JSON, the result
// screen's report buttons, and the taskbar button (progress, error, flash).
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/dialogs.h"
#include "platform/computer_name.h"
#include "platform/taskbar_progress.h"
#include "ui/report/report_files.h"

namespace velmora {
namespace {

// The inventory's disk records in the form report_drive reads.
nlohmann::json disks_json(const std::vector<DiskRecord>& disks) {
    nlohmann::json list = nlohmann::json::array();
    for (const DiskRecord& d : disks) {
        nlohmann::json rec = nlohmann::json::object();
        if (d.Number) rec["Number"] = *d.Number;
        if (d.FriendlyName) rec["FriendlyName"] = *d.FriendlyName;
        if (d.BusType) rec["BusType"] = *d.BusType;
        if (d.SerialNumber) rec["SerialNumber"] = *d.SerialNumber;
        if (d.Size) rec["Size"] = *d.Size;
        list.push_back(std::move(rec));
    }
    return {{"disks", list}};
}

}  // namespace

std::string App::_reports_dir() const {
    return config.reports_dir.empty() ? reports_folder() : config.reports_dir;
}

void App::_start_taskbar() {
    taskbar_ = std::make_unique<TaskbarProgress>(static_cast<std::uintptr_t>(winId()));
    report_path.clear();
    last_report.reset();
    last_outcome.reset();
    _job_started = std::chrono::system_clock::now();
}

void App::_job_finished(AppMode job, const JobOutcome& outcome) {
    last_outcome = outcome;
    // The clone result screen shows unreadable sectors as a warning.
    if (job == AppMode::clone) clone_outcome = outcome;
    const nlohmann::json inventory = disks_json(disks);
    const ReportContext ctx{computer_name(), _job_started, std::chrono::system_clock::now()};
    if (job == AppMode::wipe && _wipe_input) {
        last_report = make_wipe_report(
            *_wipe_input, report_drive(_wipe_input->target, inventory, disk_media), outcome, ctx);
    } else if (job == AppMode::clone && _clone_input) {
        last_report =
            make_clone_report(*_clone_input, report_drive(_clone_input->src, inventory, disk_media),
                              report_drive(_clone_input->dst, inventory, disk_media), outcome, ctx);
    }
    if (last_report) {
        // The result screen that follows names the report, or why there is none.
        report_path = save_report(*last_report, _reports_dir());
        last_outcome->report_path = report_path;
    }

    // A failure keeps its red button until the next job; anything else ends it.
    if (taskbar_) {
        if (outcome.result == JobResult::failed) {
            taskbar_->failed();
        } else {
            taskbar_.reset();
        }
    }
    if (!isActiveWindow()) QApplication::alert(this);

    _show_job_result(job);
    _reload_if_deferred();
}

void App::open_report() {
    if (report_path.empty()) return;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(report_path));
    if (config.open_url) {
        config.open_url(url.toString().toStdString());
    } else if (!QDesktopServices::openUrl(url)) {
        dialogs->error(this, "Bericht öffnen",
                       "Der Bericht konnte nicht geöffnet werden:\n" + report_path);
    }
}

void App::save_report_as() {
    if (!last_report) return;
    const std::string suggested =
        QDir(QString::fromStdString(_reports_dir()))
            .filePath(QString::fromStdString(report_file_stem(*last_report) + ".pdf"))
            .toStdString();
    std::optional<std::string> chosen = dialogs->save_file_name(this, "Bericht speichern unter …",
                                                                suggested, "PDF-Dokument (*.pdf)");
    if (!chosen || chosen->empty()) return;
    std::string pdf = *chosen;
    if (!QString::fromStdString(pdf).endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        pdf += ".pdf";
    const std::string json = json_path_beside(pdf);
    // The dialog has already asked whether to replace an existing file.
    if (!write_report_files(*last_report, pdf, json, true)) {
        dialogs->error(this, "Bericht speichern unter …",
                       "Der Bericht konnte nicht gespeichert werden:\n" + pdf);
    }
}

}  // namespace velmora
