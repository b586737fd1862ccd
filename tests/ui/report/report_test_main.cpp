// Test entry of the report: drawing text needs a QGuiApplication (offscreen in CI).
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "ui/report/report_pdf.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    velmora::load_report_fonts(VELMORA_BRANDING_DIR);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
