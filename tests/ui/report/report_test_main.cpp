// Test entry of the report: drawing text needs a QGuiApplication (offscreen in CI).
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "common/test_paths.h"
#include "ui/report/report_pdf.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    velmora::load_report_fonts(velmora::test::paths::branding_dir);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
