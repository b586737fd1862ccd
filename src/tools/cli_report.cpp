// Saving velmora-cli's report, with the window's PDF writer where there is Qt.
#include "tools/cli_report.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "inventory/json_shape.h"

#ifdef VELMORA_CLI_PDF
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtGlobal>

#include "platform/asset_dirs.h"
#include "ui/report/report_files.h"
#include "ui/report/report_pdf.h"
#else
#include "platform/documents_folder.h"
#endif
#ifdef _WIN32
#include "os/win_text.h"
#endif

namespace velmora {

namespace {

std::filesystem::path fs_path(const std::string& utf8) {
#ifdef _WIN32
    return std::filesystem::path(to_wide(utf8));
#else
    return std::filesystem::path(utf8);
#endif
}

// Why the reports folder cannot take a report ("" when it can): created
// here if missing, so the failure names the file system's reason.
std::string folder_problem(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(fs_path(folder), ec);
    if (ec) return ec.message();
    if (!std::filesystem::is_directory(fs_path(folder), ec)) return "kein Ordner";
    return {};
}

enum class Kind { pdf, json };

// Whether the file at `path` is missing or an earlier report of its kind: a
// PDF, or the JSON of a Velmora report. Never follows a link and never
// opens what is no regular file (a FIFO would block the read).
bool may_replace(const std::string& path, Kind kind) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::symlink_status(fs_path(path), ec);
    if (st.type() == std::filesystem::file_type::not_found) return true;
    if (ec || !std::filesystem::is_regular_file(st)) return false;
    std::ifstream in(fs_path(path), std::ios::binary);
    if (kind == Kind::pdf) {
        char head[5] = {};
        in.read(head, sizeof head);
        return in.gcount() == 5 && std::memcmp(head, "%PDF-", 5) == 0;
    }
    constexpr std::streamsize limit = 16 << 20;  // a report's JSON has a few KB
    std::string text(static_cast<std::size_t>(limit), '\0');
    in.read(text.data(), limit);
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (!in.eof() || !json_shape_within(text, 16, 100'000)) return false;
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    return j.is_object() && j.value("program", std::string()) == "Velmora" && j.contains("job") &&
           j["job"].is_string();
}

}  // namespace

std::string report_path_refusal(const std::string& pdf_path) {
    const std::string json = json_path_beside(pdf_path);
    std::string refused;
    // Checked also where no PDF is written (a build without Qt): the call
    // means the same on every build.
    if (!may_replace(pdf_path, Kind::pdf))
        refused = pdf_path;
    else if (!may_replace(json, Kind::json))
        refused = json;
    if (refused.empty()) return {};
    return "--report: " + refused +
           " ist kein früherer Bericht und wird nicht ersetzt — bitte einen anderen Namen "
           "wählen.";
}

#ifdef VELMORA_CLI_PDF

namespace {

// The PDF writer needs a QGuiApplication; a console has no display, so the
// offscreen platform serves unless the caller chose one.
void ensure_gui() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifndef _WIN32
    // Without a login session (sudo, a live stick's root shell) there is no
    // runtime folder, and Qt would warn about it on every run. The report
    // needs none of its own: a private one for this run, removed at exit.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        static QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/velmora-runtime-XXXXXX"));
        if (runtime.isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
#endif
    static int argc = 1;
    static char name[] = "velmora-cli";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
    // The fonts are found where the window finds them: beside the program or installed.
    load_report_fonts(branding_dir_for(QCoreApplication::applicationDirPath().toStdString()));
}

}  // namespace

bool cli_writes_pdf() {
    return true;
}

std::string save_cli_report(const JobReport& r, const std::optional<std::string>& pdf_path,
                            std::string& error) {
    ensure_gui();
    std::string why;
    if (pdf_path) {
        if (write_report_files(r, *pdf_path, json_path_beside(*pdf_path), true, &why))
            return *pdf_path;
        error = "Bericht konnte nicht nach " + *pdf_path + " geschrieben werden: " + why;
        return {};
    }
    const std::string folder = reports_folder();
    why = folder_problem(folder);
    std::string saved = why.empty() ? save_report(r, folder, &why) : std::string();
    if (saved.empty()) error = "Bericht konnte nicht in " + folder + " gespeichert werden: " + why;
    return saved;
}

#else  // no Qt: the JSON alone

namespace {

std::string default_folder() {
    if (const char* chosen = std::getenv("VELMORA_REPORTS_DIR"); chosen && *chosen) return chosen;
    std::string documents = windows_documents_folder();
    if (documents.empty()) {
        const char* home = std::getenv("HOME");
        documents = std::string(home ? home : ".") + "/Documents";
    }
#ifdef _WIN32
    return documents + "\\Velmora\\Berichte";
#else
    return documents + "/Velmora/Berichte";
#endif
}

bool write_json(const JobReport& r, const std::string& path, bool overwrite, std::string& why) {
    std::error_code ec;
    if (!overwrite && std::filesystem::exists(fs_path(path), ec)) {
        why = "Datei besteht schon";
        return false;
    }
    errno = 0;
    std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
    if (!out) {
        why = errno != 0 ? std::strerror(errno) : "nicht zu öffnen";
        return false;
    }
    out << report_to_json(r).dump(2) << "\n";
    out.close();
    if (out) return true;
    why = "Schreibfehler";
    std::filesystem::remove(fs_path(path), ec);
    return false;
}

}  // namespace

bool cli_writes_pdf() {
    return false;
}

std::string save_cli_report(const JobReport& r, const std::optional<std::string>& pdf_path,
                            std::string& error) {
    std::string why;
    if (pdf_path) {
        const std::string json = json_path_beside(*pdf_path);
        if (write_json(r, json, true, why)) return json;
        error = "Bericht konnte nicht nach " + json + " geschrieben werden: " + why;
        return {};
    }
    const std::string folder = default_folder();
    why = folder_problem(folder);
    if (why.empty()) {
        const std::string json = pick_report_paths(folder, report_file_stem(r)).json;
        if (write_json(r, json, false, why)) return json;
    }
    error = "Bericht konnte nicht in " + folder + " gespeichert werden: " + why;
    return {};
}

#endif

}  // namespace velmora
