// Reading and watching the system's light or dark setting.
#include "ui/kit/appearance.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#if defined(Q_OS_WIN)
#include <QSettings>
#endif

#if defined(VELMORA_HAVE_QTDBUS)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

namespace velmora {

namespace {

#if defined(VELMORA_HAVE_QTDBUS)
// Turns a forced mode or the system's setting into one dark flag and announces its changes.
// Palette and theme events, the portal's signal, set_mode() and follow_system() all end in
// recompute(), which alone updates the flag and emits changed(). The portal's answer is kept in
// portal_dark_, so a recomputation makes no bus call. The system is consulted only once
// follow_system() has run with an application object in place; until then Mode::System gives
// light.
constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";

// color-scheme: 1 prefers dark, 2 prefers light, 0 states no preference.
std::optional<bool> scheme_to_dark(const QVariant& v) {
    QVariant inner = v;
    // The value may arrive inside one or more QDBusVariant wrappers, which toUInt() cannot read,
    // so they are peeled off first.
    while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>()) {
        inner = inner.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
    // No preference, an unknown number or an unreadable value gives no answer, which sends
    // system_dark() on to the palette instead of forcing light.
    if (!ok || (scheme != 1 && scheme != 2)) return std::nullopt;
    return scheme == 1;
}
#endif

}  // namespace

Appearance& Appearance::instance() {
    static Appearance* a = new Appearance();  // lives for the process, like the application
    return *a;
}

bool Appearance::is_dark() {
    return instance().dark_;
}

void Appearance::follow_system() {
    Appearance& a = instance();
    a.mode_ = Mode::System;
    // A repeated call must not query the portal and connect to its signal again. Without an
    // application object following_ stays false, so a later call can still start.
    if (!a.following_ && QCoreApplication::instance() != nullptr) {
        a.following_ = true;
        QCoreApplication::instance()->installEventFilter(&a);
        a.query_portal();
    }
    a.recompute();
}

void Appearance::set_mode(Mode mode) {
    Appearance& a = instance();
    a.mode_ = mode;
    a.recompute();
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application object sees the events of other objects too; only those
    // addressed to the application itself count.
    if (watched == QCoreApplication::instance() &&
        (event->type() == QEvent::ApplicationPaletteChange ||
         event->type() == QEvent::ThemeChange)) {
        recompute();
    }
    return QObject::eventFilter(watched, event);
}

void Appearance::recompute() {
    bool dark = false;
    switch (mode_) {
        case Mode::Light:
            dark = false;
            break;
        case Mode::Dark:
            dark = true;
            break;
        case Mode::System:
            dark = following_ && system_dark();
            break;
    }
    // The flag is stored before the signal, so a slot that asks is_dark() gets the new value.
    if (dark != dark_) {
        dark_ = dark;
        emit changed(dark_);
    }
}

bool Appearance::system_dark() const {
#if defined(Q_OS_WIN)
    const QSettings personalize(
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        QSettings::NativeFormat);
    const QVariant v = personalize.value("AppsUseLightTheme");
    // 0 means that apps use the dark theme; a missing value falls through to the checks below.
    if (v.isValid()) return v.toInt() == 0;
#endif
    if (portal_dark_) return *portal_dark_;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    // Lightness runs from 0 to 255: a window colour of #202020 has 32 and counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void Appearance::query_portal() {
#if defined(VELMORA_HAVE_QTDBUS) && !defined(Q_OS_WIN)
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage msg =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, "Read");
    msg << QString("org.freedesktop.appearance") << QString("color-scheme");
    // A short wait: start-up must not hang on a portal that does not answer.
    const QDBusMessage reply = bus.call(msg, QDBus::Block, 500);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        portal_dark_ = scheme_to_dark(reply.arguments().first());
    }
    // Connected even when the read failed or timed out, so a later change can still supply the
    // preference.
    bus.connect(kPortalService, kPortalPath, kPortalSettings, "SettingChanged", this,
                SLOT(on_portal_setting(QString, QString, QDBusVariant)));
#endif
}

void Appearance::on_portal_setting(const QString& ns, const QString& key,
                                   const QDBusVariant& value) {
#if defined(VELMORA_HAVE_QTDBUS)
    if (ns != "org.freedesktop.appearance" || key != "color-scheme") return;
    // A change to "no preference" empties portal_dark_, and the palette decides again.
    portal_dark_ = scheme_to_dark(value.variant());
    recompute();
#else
    (void)ns;
    (void)key;
    (void)value;
#endif
}

}  // namespace velmora
