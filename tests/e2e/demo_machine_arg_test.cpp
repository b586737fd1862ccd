// "velmora-demo --machine DIR" as a process: it opens the machine as it is
// (an edited one, say with corrupt_writes) and leaves it in place at exit;
// a folder without a machine is refused, never made into one.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "common/test_paths.h"
#include "e2e/harness.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/simulated_system.h"

namespace velmora {
namespace {

// Starts from the full parent environment because setProcessEnvironment replaces everything the
// child would inherit; only the platform plugin is overridden, so no display is needed.
QProcessEnvironment offscreen() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DemoMachineArg, OpensAnEditedMachineAndKeepsIt) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    create_demo_machine(folder, 64 * 1024);
    SimMachine m = load_machine(folder);
    // This edit sets the manifest apart from a newly created demo machine's, so the byte
    // comparison at the end would notice a regenerated one.
    m.disks.at(1).corrupt_writes = {{1048576, 4}};
    save_machine(folder, m);
    const QByteArray manifest = file_bytes(dir.path() + "/machine.json");
    const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);

    QProcess demo;
    demo.setProcessEnvironment(offscreen());
    demo.start(QString::fromUtf8(test::paths::demo_program), {"--machine", dir.path()});
    ASSERT_TRUE(demo.waitForStarted(5000));
    // Waits for a complete line, since readLine would also return a half-received one.
    ASSERT_TRUE(test::wait_until([&] { return demo.canReadLine(); }, 10000));
    const QString line = QString::fromUtf8(demo.readLine()).trimmed();
    EXPECT_EQ(line,
              "velmora-demo: simulierte Laufwerke in " + QDir::toNativeSeparators(dir.path()));
    // On Unix this sends SIGTERM. Dying from the signal would count as CrashExit, so NormalExit
    // with code 0 shows that the program handled it and quit by itself.
    demo.terminate();
    ASSERT_TRUE(demo.waitForFinished(10000));
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 0);
    // The machine is the one given, as it was: nothing made anew, nothing removed.
    EXPECT_EQ(file_bytes(dir.path() + "/machine.json"), manifest);
    // Sorting by name makes the two lists comparable; a file added or removed at the top level
    // changes them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), files);
    EXPECT_EQ(load_machine(folder).disks.at(1).corrupt_writes, m.disks.at(1).corrupt_writes);
}

TEST(DemoMachineArg, AFolderWithoutAMachineIsRefused) {
    QTemporaryDir dir;
    const QString missing = dir.path() + "/gibt-es-nicht";
    // Two cases: a folder that exists but is empty, and one that does not exist.
    for (const QString& folder : {dir.path(), missing}) {
        QProcess demo;
        demo.setProcessEnvironment(offscreen());
        demo.start(QString::fromUtf8(test::paths::demo_program), {"--machine", folder});
        // A demo that accepted the folder would keep running, and this wait would time out and
        // fail.
        ASSERT_TRUE(demo.waitForFinished(10000));
        EXPECT_EQ(demo.exitCode(), 2) << folder.toStdString();
        EXPECT_TRUE(QString::fromUtf8(demo.readAllStandardError()).contains("machine.json"));
        EXPECT_FALSE(QFile::exists(folder + "/machine.json"));
    }
    // The manifest check above would miss a folder created and left empty.
    EXPECT_FALSE(QFile::exists(missing));
    QProcess wrong;
    wrong.setProcessEnvironment(offscreen());
    // A misspelled option must also end with code 2, not be ignored.
    wrong.start(QString::fromUtf8(test::paths::demo_program), {"--maschine", dir.path()});
    ASSERT_TRUE(wrong.waitForFinished(10000));
    EXPECT_EQ(wrong.exitCode(), 2);
}

}  // namespace
}  // namespace velmora
