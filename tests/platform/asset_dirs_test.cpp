// The branding folder: beside the program wins, the installed share folder
// is found from bin/, and with neither the program keeps its old answer.
#include "platform/asset_dirs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(BrandingDir, BesideTheProgramThenTheInstalledShareFolder) {
    test::TempDir root;
    const fs::path prefix = fs::path(root.path()) / "usr";
    const fs::path bin = prefix / "bin";
    const fs::path installed = prefix / "share" / "velmora" / "branding";
    fs::create_directories(bin);

    // Neither exists: the folder beside the program, as always.
    EXPECT_EQ(fs::path(branding_dir_for(bin.string())), bin / "branding");

    fs::create_directories(installed);
    EXPECT_EQ(fs::path(branding_dir_for(bin.string())), installed);
    // A trailing separator names the same folder.
    EXPECT_EQ(fs::path(branding_dir_for(bin.string() + "/")), installed);

    // A copy unpacked with its own branding keeps to it.
    fs::create_directories(bin / "branding");
    EXPECT_EQ(fs::path(branding_dir_for(bin.string())), bin / "branding");
}

TEST(BrandingDir, AFileWhereTheFolderShouldBeIsNotAFolder) {
    test::TempDir root;
    const fs::path bin = fs::path(root.path()) / "bin";
    fs::create_directories(bin);
    fs::create_directories(fs::path(root.path()) / "share" / "velmora");
    { std::ofstream(fs::path(root.path()) / "share" / "velmora" / "branding") << "x"; }
    EXPECT_EQ(fs::path(branding_dir_for(bin.string())), bin / "branding");
}

}  // namespace
}  // namespace velmora
