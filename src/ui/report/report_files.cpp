// The reports folder and writing the PDF and JSON pair.
#include "ui/report/report_files.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>

#include "platform/documents_folder.h"
#include "ui/report/report_pdf.h"

namespace velmora {
namespace {

// Chooses the reports folder and saves a report there as a PDF and a JSON file that succeed or
// fail together. save_report creates the folder, picks names and calls write_report_files, which
// opens both files before writing either and removes both if a step fails. Paths and texts are
// UTF-8 in std::string and become QString only at the Qt calls.
QString qpath(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QIODevice::OpenMode write_mode(bool overwrite) {
    // NewOnly lets the open itself refuse an existing file, so there is no gap between a check and
    // the creation.
    return QIODevice::WriteOnly | (overwrite ? QIODevice::Truncate : QIODevice::NewOnly);
}

}  // namespace

std::string reports_folder() {
    // The demo and the tests point reports elsewhere than the user's documents.
    const QString chosen = qEnvironmentVariable("VELMORA_REPORTS_DIR");
    if (!chosen.isEmpty()) return QDir::toNativeSeparators(chosen).toStdString();
    QString documents;
#ifdef _WIN32
    documents = qpath(windows_documents_folder());
#endif
    // The first non-empty answer wins: the Windows folder where built for it, then Qt's documents
    // location, then the home directory.
    if (documents.isEmpty())
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    return QDir::toNativeSeparators(QDir(documents).filePath("Velmora/Berichte")).toStdString();
}

bool write_report_files(const JobReport& r, const std::string& pdf_path,
                        const std::string& json_path, bool overwrite, std::string* why) {
    const auto fail = [why](const QFile& f) {
        if (why) *why = f.fileName().toStdString() + ": " + f.errorString().toStdString();
        return false;
    };
    QFile pdf(qpath(pdf_path));
    if (!pdf.open(write_mode(overwrite))) return fail(pdf);
    QFile js(qpath(json_path));
    if (!js.open(write_mode(overwrite))) {
        fail(js);
        // The PDF was opened above but holds nothing yet, so it must not stay behind without its
        // JSON.
        pdf.remove();
        return false;
    }
    const std::string text = report_to_json(r).dump(2) + "\n";
    // The chain stops at the first failure. The flushes push buffered bytes out, so a full disk is
    // noticed before success is reported.
    const bool ok = write_report_pdf(r, pdf) &&
                    js.write(text.data(), static_cast<qint64>(text.size())) ==
                        static_cast<qint64>(text.size()) &&
                    pdf.flush() && js.flush();
    pdf.close();
    js.close();
    // Closing can fail too, so both files are checked again even when ok is true.
    if (!ok || pdf.error() != QFileDevice::NoError || js.error() != QFileDevice::NoError) {
        if (why) {
            const QFile& bad = js.error() != QFileDevice::NoError ? js : pdf;
            *why = bad.error() != QFileDevice::NoError
                       ? bad.fileName().toStdString() + ": " + bad.errorString().toStdString()
                       : std::string("PDF konnte nicht erzeugt werden");
        }
        pdf.remove();
        js.remove();
        return false;
    }
    return true;
}

std::string save_report(const JobReport& r, const std::string& folder, std::string* why) {
    if (!QDir().mkpath(qpath(folder))) {
        if (why) *why = "Ordner kann nicht angelegt werden";
        return {};
    }
    // A name taken between the pick and the write (NewOnly refuses it) gets
    // the next free one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const ReportPaths paths = pick_report_paths(folder, report_file_stem(r));
        if (write_report_files(r, paths.pdf, paths.json, false, why)) return paths.pdf;
        // With neither file present the failure was not a taken name, and another name would not
        // help.
        if (!QFile::exists(qpath(paths.pdf)) && !QFile::exists(qpath(paths.json))) break;
    }
    return {};
}

}  // namespace velmora
