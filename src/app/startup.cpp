// Start-up steps shared by velmora and velmora-demo.
#include "app/startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/branding.h"
#include "ui/kit/appearance.h"

namespace velmora {

void prepare_application(QApplication& qapp, const std::string& branding) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Lives as long as the application; a missing file leaves Qt's English texts.
    auto* translator = new QTranslator(&qapp);
    const QString beside = QCoreApplication::applicationDirPath() + "/translations";
    if (translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        translator->load(QStringLiteral("qtbase_de"), beside)) {
        qapp.installTranslator(translator);
    }
    load_private_fonts(branding);
    Appearance::follow_system();
}

}  // namespace velmora
