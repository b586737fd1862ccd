// A walk over every screen of the window on the demo machine (and the drive
// picker and the card dialogs over it), for tests that check each of them
// as rendered: text contrast measured from pixels, the focus ring, the Tab
// order. The walk sets the wizard's state directly and renders; it starts
// no job.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "e2e/harness.h"
#include "ui/kit/palette.h"
#include "ui/screens/card_dialog.h"
#include "ui/screens/clickable.h"
#include "ui/screens/clone_progress_screen.h"
#include "ui/screens/drive_picker.h"
#include "ui/screens/wipe_confirm_screen.h"
#include "ui/screens/wipe_progress_screen.h"

namespace velmora::test {

// `top` is the window, the picker's panel or a dialog: a top-level widget
// to grab whole.
using ScreenVisitor = std::function<void(const QString& name, QWidget* top)>;

inline void walk_screens(App& app, const ScreenVisitor& visit) {
    auto show = [&](const QString& name, QWidget* top) {
        settle();
        visit(name, top);
    };
    auto dialogs_over = [&](const QString& prefix) {
        const DialogMessage question{
            QStringLiteral("Velmora — LETZTE BESTÄTIGUNG"),
            QStringLiteral("Alle Daten auf Disk 1 — Backup (4.7 MB, SATA) werden JETZT "
                           "unwiderruflich gelöscht. Fortfahren?"),
            QStringLiteral("Disk 1 — Backup (4.7 MB, SATA)")};
        const DialogMessage check{QStringLiteral("Velmora"),
                                  QStringLiteral("Quelle und Ziel dürfen nicht gleich sein."),
                                  {}};
        for (const auto& [kind, message, name] :
             {std::tuple{DialogKind::question, question, "question"},
              std::tuple{DialogKind::error, check, "error"},
              std::tuple{DialogKind::warning, check, "warning"}}) {
            CardDialog box(&app, kind, message);
            box.show();
            show(prefix + "_dialog_" + name, &box);
        }
    };
    app._back_to_start();
    show("start", &app);

    app._choose_app_mode(AppMode::clone);
    show("clone_select", &app);
    const std::vector<DiskSource> disks = app.disk_sources();
    const std::vector<DiskSource> targets = app.disk_sources(true);
    app.pick_source(disks.at(2));
    app.pick_target(targets.at(0));
    show("clone_select_filled", &app);
    press_clickable(on_screen(app).src_tile);
    if (DrivePicker* picker = DrivePicker::open_on(app)) {
        show("picker", picker->panel());
        picker->close();
    }
    app._set_mode(CloneMode::partition);
    show("clone_select_partition", &app);
    app._set_mode(CloneMode::disk);
    app.pick_source(disks.at(2));
    app.pick_target(targets.at(0));
    app._to_confirm();
    show("clone_confirm", &app);
    dialogs_over("clone_confirm");
    app.screen = Screen::running;
    app._render();
    if (auto* s = app.shown<CloneProgressScreen>())
        s->append_log(
            QStringLiteral("[12:00:00] Zielplatte wird offline geschaltet …\n"
                           "[12:00:01] ✅ Zielplatte offline\n"));
    show("clone_progress", &app);
    app.screen = Screen::done;
    app._render();
    show("clone_done", &app);

    app._back_to_start();
    app._choose_app_mode(AppMode::wipe);
    show("wipe_select", &app);
    app._pick_wipe_target(targets.back());  // an SSD: the warning shows
    show("wipe_select_filled", &app);
    app._to_wipe_confirm();
    // One entry typed into, one showing its placeholder: both are measured.
    if (auto* s = app.shown<WipeConfirmScreen>())
        s->word_entry()->setText(QStringLiteral("LÖSCHEN"));
    show("wipe_confirm", &app);
    app.screen = Screen::wipe_running;
    app._render();
    if (auto* s = app.shown<WipeProgressScreen>())
        s->append_log(QStringLiteral("[12:00:00] Durchgang 1/3: Nullen …\n"));
    show("wipe_progress", &app);
    app.screen = Screen::wipe_done;
    app._render();
    show("wipe_done", &app);
    app._back_to_start();
}

// A grab of `top`; a dialog or the picker's panel drawn over its window as
// the user sees it (the picker's dim layer is a window of its own).
inline QImage grab_as_seen(QWidget* top) {
    QImage shot = top->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QWidget* window = top->parentWidget();
    if (window == nullptr || top->isAncestorOf(window)) return shot;
    QImage under = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QPainter p(&under);
    if (qobject_cast<CardDialog*>(top) == nullptr) {  // the dialog paints its own dim layer
        p.setOpacity(DIM_LAYER_OPACITY);
        p.fillRect(under.rect(), qcolor(DIM_LAYER));
        p.setOpacity(1.0);
    }
    p.drawImage(top->geometry().topLeft() - window->geometry().topLeft(), shot);
    return under;
}

// WCAG contrast ratio of two colours.
inline double contrast_ratio(QRgb a, QRgb b) {
    auto lum = [](QRgb c) {
        auto f = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * f(qRed(c)) + 0.7152 * f(qGreen(c)) + 0.0722 * f(qBlue(c));
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Compares two grabs of one area pixel by pixel. Pixels that differ are
// the ones the change drew (text, ring); for each, the contrast between
// what it shows and what lies there without the change. `strongest` is the
// highest such contrast: the pixel fully covered by the drawn colour.
struct PixelDiff {
    int changed = 0;
    double strongest = 0;
    QRgb drawn = 0, behind = 0;  // the pixel pair of `strongest`
    std::vector<QPoint> points;  // the changed pixels
};
inline PixelDiff diff_pixels(const QImage& with, const QImage& without) {
    PixelDiff d;
    const int w = std::min(with.width(), without.width());
    const int h = std::min(with.height(), without.height());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
            const int delta = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                              std::abs(qBlue(a) - qBlue(b));
            if (delta < 12) continue;  // rounding noise of blending, not a drawn pixel
            ++d.changed;
            d.points.emplace_back(x, y);
            const double c = contrast_ratio(a, b);
            if (c > d.strongest) {
                d.strongest = c;
                d.drawn = a;
                d.behind = b;
            }
        }
    }
    return d;
}

// The text a widget shows, and a way to take it away and give it back
// without any change of layout (nothing is laid out between the grabs).
struct ShownText {
    QWidget* widget = nullptr;
    QString text;
    std::function<void(const QString&)> set;
};
inline std::vector<ShownText> texts_in(QWidget* top) {
    std::vector<ShownText> found;
    QList<QWidget*> all = top->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->text().isEmpty() && l->pixmap().isNull())
                found.push_back({l, l->text(), [l](const QString& t) { l->setText(t); }});
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            found.push_back({b, b->text(), [b](const QString& t) { b->setText(t); }});
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (e->text().isEmpty()) {
                found.push_back(
                    {e, e->placeholderText(), [e](const QString& t) { e->setPlaceholderText(t); }});
            } else {
                // Without its text an entry would show its placeholder instead.
                found.push_back({e, e->text(), [e, hint = e->placeholderText()](const QString& t) {
                                     e->setPlaceholderText(t.isEmpty() ? QString() : hint);
                                     e->setText(t);
                                 }});
            }
        } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
            found.push_back({p, p->toPlainText(), [p](const QString& t) { p->setPlainText(t); }});
        }
    }
    return found;
}

// Emoji are drawn in their own colours, not the text's: they are left out
// of the measured text. Letters, digits, punctuation and arrows stay.
inline QString without_emoji(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSurrogate() || c.category() == QChar::Symbol_Other || c.unicode() == 0xfe0f)
            continue;
        out += c;
    }
    return out;
}

inline bool has_letters(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// The rectangle of `w` in `top`'s coordinates, cut to what is visible.
inline QRect visible_rect_in(QWidget* top, QWidget* w) {
    const QRect own = w->visibleRegion().boundingRect();
    return QRect(w->mapTo(top, own.topLeft()), own.size());
}

struct TextContrast {
    QString text;
    double ratio = 0;
    int pixels = 0;
    QRgb drawn = 0, behind = 0;
};

// Each visible text in `top`: the strongest contrast between its pixels
// and the pixels behind them, from two grabs of its area, with and without
// the text.
inline std::vector<TextContrast> measure_texts(QWidget* top) {
    std::vector<TextContrast> out;
    for (ShownText& t : texts_in(top)) {
        const QString measured = without_emoji(t.text);
        if (!has_letters(measured)) continue;
        const QRect area = visible_rect_in(top, t.widget);
        if (area.isEmpty()) continue;
        t.set(measured);
        const QImage with = top->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        t.set(QString());
        const QImage without = top->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        t.set(t.text);
        const PixelDiff d = diff_pixels(with, without);
        out.push_back({t.text, d.strongest, d.changed, d.drawn, d.behind});
    }
    return out;
}

}  // namespace velmora::test
