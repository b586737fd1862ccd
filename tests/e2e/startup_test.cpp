// Start-up on a machine without PowerShell: the window opens on the start
// screen with empty lists and boot disk -1, both as App and as the real
// program started in its own process.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "common/test_paths.h"
#include "e2e/harness.h"
#include "platform/windows_system.h"

namespace velmora {
namespace {

// PATH pointing at an empty folder: no powershell, no diskpart.
class NoPowerShell {
  public:
    NoPowerShell() : old_(qgetenv("PATH")) { qputenv("PATH", empty_.path().toUtf8()); }
    ~NoPowerShell() { qputenv("PATH", old_); }
    QString path() const { return empty_.path(); }

  private:
    QTemporaryDir empty_;
    QByteArray old_;
};

TEST(StartUp, WithoutPowerShellTheStartScreenShowsWithEmptyLists) {
    NoPowerShell no_ps;
    test::Session s{std::make_shared<WindowsSystem>()};
    App& app = s.app();
    EXPECT_TRUE(app.isVisible());
    EXPECT_EQ(app.boot_disk, -1);
    EXPECT_TRUE(app.disks.empty());
    EXPECT_TRUE(app.volumes.empty());
    EXPECT_TRUE(app.disk_media.empty());
    EXPECT_FALSE(app.app_mode);
    EXPECT_EQ(test::find_all_named(&app, "Was möchtest du tun?").size(), 1u);
    app._choose_app_mode(AppMode::wipe);
    EXPECT_TRUE(app.disk_sources(true).empty());
    EXPECT_TRUE(s.dialogs->shown.empty());
}

// The program itself: it must keep running (its window open) rather than
// end, whatever PowerShell does. Runs as the user the tests run as.
TEST(StartUp, TheProgramStaysUpWithoutPowerShell) {
    NoPowerShell no_ps;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PATH", no_ps.path());
    program.setProcessEnvironment(env);
    program.start(QString::fromUtf8(test::paths::window_program), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    EXPECT_FALSE(program.waitForFinished(1500)) << program.readAllStandardError().toStdString();
    program.kill();
    program.waitForFinished(5000);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The demo makes its machine in a temporary folder and removes it when it
// ends, also when it is ended from the terminal.
TEST(StartUp, TheDemoRemovesItsMachineWhenItEnds) {
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    demo.setProcessEnvironment(env);
    demo.start(QString::fromUtf8(test::paths::demo_program), {});
    ASSERT_TRUE(demo.waitForStarted(5000));
    ASSERT_TRUE(test::wait_until([&] { return demo.canReadLine(); }, 10000));
    const QString line = QString::fromUtf8(demo.readLine()).trimmed();
    const QString prefix = QStringLiteral("velmora-demo: simulierte Laufwerke in ");
    ASSERT_TRUE(line.startsWith(prefix)) << line.toStdString();
    const QString folder = line.mid(prefix.size());
    EXPECT_TRUE(QFile::exists(folder + "/machine.json"));
    EXPECT_TRUE(QFile::exists(folder + "/disk0.img"));
    demo.terminate();
    ASSERT_TRUE(demo.waitForFinished(10000));
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(folder));
}

}  // namespace
}  // namespace velmora
