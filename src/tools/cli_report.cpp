// Saving velmora-cli's report, with the window's PDF writer where there is Qt.
#include "tools/cli_report.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#ifdef VELMORA_CLI_PDF
#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGlobal>

#include "platform/asset_dirs.h"
#include "ui/report/report_files.h"
#include "ui/report/report_pdf.h"
#else
#include <filesystem>

#include "platform/documents_folder.h"
#ifdef _WIN32
#include "os/win_text.h"
#endif
#endif

namespace velmora {

#ifdef VELMORA_CLI_PDF

namespace {

// The PDF writer needs a QGuiApplication; a console has no display, so the
// offscreen platform serves unless the caller chose one.
void ensure_gui() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
    if (pdf_path) {
        if (write_report_files(r, *pdf_path, json_path_beside(*pdf_path), true)) return *pdf_path;
        error = "Bericht konnte nicht nach " + *pdf_path + " geschrieben werden.";
        return {};
    }
    const std::string folder = reports_folder();
    std::string saved = save_report(r, folder);
    if (saved.empty()) error = "Bericht konnte nicht in " + folder + " gespeichert werden.";
    return saved;
}

#else  // no Qt: the JSON alone

namespace {

std::filesystem::path fs_path(const std::string& utf8) {
#ifdef _WIN32
    return std::filesystem::path(to_wide(utf8));
#else
    return std::filesystem::path(utf8);
#endif
}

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

bool write_json(const JobReport& r, const std::string& path, bool overwrite) {
    std::error_code ec;
    if (!overwrite && std::filesystem::exists(fs_path(path), ec)) return false;
    std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
    out << report_to_json(r).dump(2) << "\n";
    out.close();
    if (out) return true;
    std::filesystem::remove(fs_path(path), ec);
    return false;
}

}  // namespace

bool cli_writes_pdf() {
    return false;
}

std::string save_cli_report(const JobReport& r, const std::optional<std::string>& pdf_path,
                            std::string& error) {
    if (pdf_path) {
        const std::string json = json_path_beside(*pdf_path);
        if (write_json(r, json, true)) return json;
        error = "Bericht konnte nicht nach " + json + " geschrieben werden.";
        return {};
    }
    const std::string folder = default_folder();
    std::error_code ec;
    std::filesystem::create_directories(fs_path(folder), ec);
    const std::string json = pick_report_paths(folder, report_file_stem(r)).json;
    if (write_json(r, json, false)) return json;
    error = "Bericht konnte nicht in " + folder + " gespeichert werden.";
    return {};
}

#endif

}  // namespace velmora
