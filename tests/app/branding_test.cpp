// Asset folders and private fonts: which files of the fonts folder are
// registered, and that Qt really takes the shipped fonts under any name.
#include "app/branding.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>

#include "e2e/harness.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Runs load_private_fonts on temporary folders, mostly with a callback in place of the default
// registrar, so a test can record the paths handed over or make registration fail. The function
// reads the "fonts" subfolder of the directory it gets and returns the paths it handed over. The
// remaining tests register the shipped fonts with Qt directly and check the asset folder paths.
std::string file_name(const std::string& path) {
    return fs::path(path).filename().string();
}

TEST(PrivateFonts, OnlyTtfAndOtfInAnyLetterCaseAreRegistered) {
    QTemporaryDir dir;
    const fs::path fonts = fs::path(dir.path().toStdString()) / "fonts";
    fs::create_directories(fonts);
    // Empty files are enough here, because the callback only records paths and nothing parses
    // them. "d.ttf.bak" shows that the last extension decides, not a ".ttf" somewhere in the name.
    for (const char* name : {"A.TTF", "b.otf", "c.woff", "d.ttf.bak", "readme.txt", "E.Otf"}) {
        QFile f(QString::fromStdString((fonts / name).string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    std::vector<std::string> registered;
    const auto handed = load_private_fonts(dir.path().toStdString(),
                                           [&](const std::string& p) { registered.push_back(p); });
    EXPECT_EQ(handed, registered);
    std::vector<std::string> names;
    for (const auto& p : registered) names.push_back(file_name(p));
    // Directory order is unspecified, so the names are sorted before comparing. Byte order puts
    // capitals first, hence "E.Otf" before "b.otf".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.TTF", "E.Otf", "b.otf"}));
}

TEST(PrivateFonts, TheIssueCaseRegistersTwoAndQtTakesThem) {
    // A.TTF, b.otf and c.woff hold real font data; the first two go to Qt.
    QTemporaryDir dir;
    const fs::path fonts = fs::path(dir.path().toStdString()) / "fonts";
    fs::create_directories(fonts);
    const fs::path shipped = fs::path(test::source_branding_dir()) / "fonts";
    fs::copy_file(shipped / "quicksand.ttf", fonts / "A.TTF");
    fs::copy_file(shipped / "nunito.ttf", fonts / "b.otf");
    // A valid font under a .woff name: only its extension can keep it out, which the count of 2
    // below confirms.
    fs::copy_file(shipped / "nunito-bold.ttf", fonts / "c.woff");
    std::vector<QStringList> families;
    const auto handed = load_private_fonts(dir.path().toStdString(), [&](const std::string& p) {
        // Qt reads the family from the font data, so "A.TTF" still reports Quicksand. A refused
        // font would give id -1 and an empty family list, failing the checks below.
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(p));
        families.push_back(QFontDatabase::applicationFontFamilies(id));
    });
    ASSERT_EQ(handed.size(), 2u);
    QStringList all;
    for (const QStringList& f : families) all += f;
    EXPECT_TRUE(all.contains("Quicksand"));
    EXPECT_TRUE(all.contains("Nunito"));
}

TEST(PrivateFonts, AMissingFolderOrAFailingFontIsNoError) {
    QTemporaryDir dir;
    EXPECT_TRUE(load_private_fonts(dir.path().toStdString() + "/nothing").empty());
    const fs::path fonts = fs::path(dir.path().toStdString()) / "fonts";
    fs::create_directories(fonts);
    // Both files hold the same non-font bytes, and the callback throws for either, so the result
    // does not depend on which comes first.
    for (const char* name : {"bad.ttf", "good.ttf"}) {
        QFile f(QString::fromStdString((fonts / name).string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no font");
    }
    int calls = 0;
    const auto handed = load_private_fonts(dir.path().toStdString(), [&](const std::string&) {
        ++calls;
        throw std::runtime_error("cannot register");
    });
    EXPECT_EQ(calls, 2);  // the failure of one does not stop the next
    // The returned list counts paths handed over, not successes: both registrations threw and both
    // paths are still in it.
    EXPECT_EQ(handed.size(), 2u);
    // The real registrar swallows Qt's refusal of a broken file.
    EXPECT_NO_THROW(load_private_fonts(dir.path().toStdString()));
}

TEST(PrivateFonts, TheShippedFontsCarryTheFamiliesTheScreensAskFor) {
    const fs::path shipped = fs::path(test::source_branding_dir()) / "fonts";
    struct Case {
        const char* file;
        const char* family;
        bool bold;
    };
    for (const Case& c :
         {Case{"quicksand.ttf", "Quicksand", false}, Case{"quicksand-bold.ttf", "Quicksand", true},
          Case{"nunito.ttf", "Nunito", false}, Case{"nunito-bold.ttf", "Nunito", true}}) {
        const int id =
            QFontDatabase::addApplicationFont(QString::fromStdString((shipped / c.file).string()));
        ASSERT_GE(id, 0) << c.file;
        EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{c.family}) << c.file;
        // Regular and bold share one family name, so the style name is what tells them apart.
        EXPECT_EQ(QFontDatabase::bold(c.family, c.bold ? "Bold" : "Regular"), c.bold) << c.file;
    }
    EXPECT_TRUE(fs::exists(shipped / "OFL.txt"));
}

TEST(AssetFolders, BrandingLiesBesideTheProgram) {
    EXPECT_EQ(branding_dir_in("/opt/velmora"), "/opt/velmora/branding");
    // The base directory depends on where the test program runs, so only its form is checked, not
    // a fixed path.
    EXPECT_FALSE(base_dir().empty());
    EXPECT_TRUE(fs::path(base_dir()).is_absolute());
}

}  // namespace
}  // namespace velmora
