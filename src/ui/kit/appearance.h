// The appearance mode (light or dark): follows the operating system's setting at start and
// while the program runs, and can be forced for tests. _c and the themed widgets read it.
#pragma once

#include <QObject>
#include <optional>

class QDBusVariant;

namespace velmora {

class Appearance : public QObject {
    Q_OBJECT
  public:
    enum class Mode { System, Light, Dark };

    static Appearance& instance();

    // True when the current mode is dark. Before follow_system() and without a forced mode
    // the program is light.
    static bool is_dark();

    // Start following the system setting: on Windows the personalisation setting for apps, on
    // Linux the desktop portal's colour scheme where it answers, else the lightness of the
    // application palette. Leaves a forced mode. Needs the QGuiApplication; call once, before
    // the first window.
    static void follow_system();

    // Forces light or dark (tests, previews); Mode::System goes back to following the system.
    static void set_mode(Mode mode);
    Mode mode() const { return mode_; }
    // True when the desktop portal stated a preference (it then outranks the palette).
    bool portal_answered() const { return portal_dark_.has_value(); }

  signals:
    // Emitted on the UI thread whenever is_dark() changes.
    void changed(bool dark);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void on_portal_setting(const QString& ns, const QString& key, const QDBusVariant& value);

  private:
    Appearance() = default;
    void recompute();
    bool system_dark() const;
    void query_portal();

    Mode mode_ = Mode::System;
    bool following_ = false;
    bool dark_ = false;
    std::optional<bool> portal_dark_;  // the portal's answer, when it gave a preference
};

}  // namespace velmora
