// Helpers of the clone end-to-end tests: the clone flow as a user clicks and
// types it, the log as text, and byte comparison of image files.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/harness.h"
#include "ui/screens/clone_test_util.h"

namespace velmora::test {

// Start card → clone selection (→ "Partition") → both drives from their
// pickers → "Weiter →". Row names are matched after trimming.
inline void select_drives(App& app, bool partition, const QString& src, const QString& dst) {
    click_named(&app, QStringLiteral("Klonen"));
    ASSERT_EQ(app.screen, Screen::select);
    if (partition) click(find_button(&app, QStringLiteral("Partition")));
    choose(app, velmora::test::on_screen(app).src_tile, src);
    choose(app, velmora::test::on_screen(app).dst_tile, dst);
    click(find_button(&app, QStringLiteral("Weiter →")));
}

// Clicks into the entry, types `name`, queues `yes` for the last question
// and presses "Jetzt klonen starten".
inline void confirm_with(Session& s, const QString& name, bool yes) {
    App& app = s.app();
    ASSERT_EQ(app.screen, Screen::confirm);
    ASSERT_TRUE(velmora::test::on_screen(app).confirm_var);
    click(velmora::test::on_screen(app).confirm_var.data());
    type_text(velmora::test::on_screen(app).confirm_var, name);
    s.dialogs->answers.push_back(yes);
    click(find_button(&app, QStringLiteral("Jetzt klonen starten")));
}

inline QString log_text(App& app) {
    return velmora::test::on_screen(app).log ? velmora::test::on_screen(app).log->toPlainText()
                                             : QString();
}

// Waits until the log holds `text` (the worker's lines arrive posted).
inline bool wait_for_log(App& app, const QString& text, int timeout_ms = 10000) {
    return wait_until([&] { return log_text(app).contains(text); }, timeout_ms);
}

inline std::string read_file(const std::string& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

inline std::string image(SimulatedSystem& sys, const std::string& file) {
    return sys.folder() + "/" + file;
}

}  // namespace velmora::test
