// Layout of the one-page report: a header with the program's name, the title
// and the result, then one card per section with label/value rows.
#include "ui/report/report_pdf.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <algorithm>

#include "os/log_marks.h"
#include "ui/kit/palette.h"

namespace velmora {
namespace {

// Draws a job report on one A4 page through QPdfWriter. write_report_pdf sets up the page, then
// calls Layout::run repeatedly without a painter to measure the height, lowering first the scale
// and then the number of problem rows, and finally runs it once more with the painter. Measuring
// and drawing share one code path, so a change to the layout affects both alike. Lengths are in
// device units, mostly written as millimetres times MM and the scale.
constexpr int DPI = 300;
// 300 / 25.4 is about 11.81, so a padding of 4 * MM is about 47 units.
constexpr double MM = DPI / 25.4;  // device units per millimetre

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QColor light(const ColorPair& c) {
    return QColor(qstr(c.light));  // paper is light
}

// A problem line's marker, drawn as a shape: fonts rarely hold these glyphs.
enum class Marker { none, warning, failure };

Marker marker_of(const std::string& line, std::string& rest) {
    // The marker may follow a "[HH:MM:SS] " stamp.
    std::size_t at = 0;
    const std::size_t close = line.find("] ");
    // In "[12:34:56] text" the "] " is found at index 9, so at becomes 11. The limit of 10 keeps a
    // bracket further along in the message from being taken for the end of a stamp.
    if (line.starts_with("[") && close != std::string::npos && close <= 10) at = close + 2;
    const std::optional<MarkedLine> marked = split_mark(std::string_view(line).substr(at));
    const Marker kind = !marked                            ? Marker::none
                        : marked->mark == LogMark::warning ? Marker::warning
                        : marked->mark == LogMark::failure ? Marker::failure
                                                           : Marker::none;
    // Only the mark is cut out and the stamp stays in front. A line with no mark, or with one that
    // is neither warning nor failure, is passed on whole.
    rest = kind == Marker::none ? line : line.substr(0, at) + std::string(marked->text);
    return kind;
}

void draw_marker(QPainter& p, Marker m, QPointF centre, double r) {
    if (m == Marker::none) return;
    // Pen, brush and render hint change below; the save and restore pair keeps them from leaking
    // into the rows drawn next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(light(CORAL));
    if (m == Marker::warning) {
        QPainterPath tri;
        tri.moveTo(centre.x(), centre.y() - r);
        tri.lineTo(centre.x() + r, centre.y() + r * 0.8);
        tri.lineTo(centre.x() - r, centre.y() + r * 0.8);
        tri.closeSubpath();
        p.drawPath(tri);
        p.setPen(QPen(Qt::white, r * 0.25, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(centre.x(), centre.y() - r * 0.35),
                   QPointF(centre.x(), centre.y() + r * 0.2));
        // The round cap turns this point into a dot as wide as the pen, the lower part of the
        // exclamation mark.
        p.drawPoint(QPointF(centre.x(), centre.y() + r * 0.52));
    } else {
        p.drawEllipse(centre, r, r);
        p.setPen(QPen(Qt::white, r * 0.25, Qt::SolidLine, Qt::RoundCap));
        const double d = r * 0.4;
        p.drawLine(centre + QPointF(-d, -d), centre + QPointF(d, d));
        p.drawLine(centre + QPointF(-d, d), centre + QPointF(d, -d));
    }
    p.restore();
}

QFont font(std::string_view family, double pt, bool bold = false) {
    QFont f(qstr(family));
    f.setPointSizeF(pt);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

// One pass over the page: measures, and draws when `p` is given. Returns the
// height used; `max_problems` limits the problem rows shown.
struct Layout {
    const JobReport& r;
    QPaintDevice* device;  // measured on, also when not drawing
    double width;          // content width
    double scale;          // 1 = full size
    int max_problems;

    // Each height is computed whether or not p is given, and y moves by the same amounts, so a dry
    // run returns the height that the drawing will take. Any new drawing step must advance y
    // outside its "if (p)" block.
    double run(QPainter* p, double top) const {
        const QColor accent = light(r.job == ReportJob::wipe ? CORAL : INDIGO);
        double y = top;
        const QFont brand = font(FONT, 13 * scale, true);
        const QFont title = font(FONT, 24 * scale, true);
        const QFont sub = font(FONT, 9.5 * scale);
        const QFont section = font(FONT, 11 * scale, true);
        const QFont label = font(FONT, 9 * scale);
        const QFont value = font(ENTRY_FONT, 9.5 * scale);
        const double pad = 4 * MM * scale;

        // Callers pass boxes much taller than the text, as room for wrapping; the returned height
        // is what the text really used, and that is what moves the position on.
        auto text = [&](const QFont& f, const QColor& c, const QRectF& box, int flags,
                        const QString& s) {
            QFontMetricsF fm(f, device);
            const QRectF used = fm.boundingRect(box, flags, s);
            if (p) {
                p->setFont(f);
                p->setPen(c);
                p->drawText(box, flags, s);
            }
            return used.height();
        };

        // Header: accent bar, brand, title, result pill.
        if (p) {
            p->setPen(Qt::NoPen);
            p->setBrush(accent);
            p->drawRoundedRect(QRectF(0, y, width, 2.2 * MM * scale), 1 * MM, 1 * MM);
        }
        y += 6 * MM * scale;
        y += text(brand, light(INDIGO), QRectF(0, y, width, 100 * MM), Qt::AlignLeft, "Velmora");
        y += 1 * MM * scale;
        // The title wraps within 62 % of the width, leaving the right side to the result. Its
        // height is kept because the pill is centred on it before y moves on.
        const double title_h = text(title, light(TEXT), QRectF(0, y, width * 0.62, 100 * MM),
                                    Qt::AlignLeft | Qt::TextWordWrap, q(report_title(r)));
        // The result, top right.
        {
            const QString res = q(result_text(r));
            QFontMetricsF fm(section, device);
            const double w = fm.horizontalAdvance(res) + 2 * pad;
            const double h = fm.height() + pad;
            const QRectF pill(width - w, y + (title_h - h) / 2, w, h);
            const bool ok = r.result == JobResult::ok;
            if (p) {
                p->setPen(Qt::NoPen);
                p->setBrush(light(ok ? GREEN_DONE_TINT : CORAL_DANGER_BG));
                // A radius of half the height makes the ends full half circles.
                p->drawRoundedRect(pill, h / 2, h / 2);
            }
            text(section, light(ok ? GREEN_DONE : CORAL_TEXT), pill, Qt::AlignCenter, res);
        }
        y += title_h + 1 * MM * scale;
        const std::string line =
            r.program + " " + r.version + (r.computer.empty() ? "" : " · Computer " + r.computer);
        y += text(sub, light(SUBTEXT), QRectF(0, y, width, 100 * MM), Qt::AlignLeft, q(line));
        y += 6 * MM * scale;

        const double label_w = 42 * MM * scale;
        for (const ReportSection& s : report_sections(r)) {
            const double card_top = y;
            double cy = y + pad;
            cy += text(section, accent, QRectF(pad, cy, width - 2 * pad, 100 * MM), Qt::AlignLeft,
                       q(s.title));
            cy += 1.5 * MM * scale;
            std::size_t shown = s.rows.size();
            const bool problems = s.title == "Warnungen und Fehler";
            // Only the problem section is ever shortened; the other sections show all their rows.
            if (problems && static_cast<int>(shown) > max_problems)
                shown = static_cast<std::size_t>(std::max(0, max_problems));
            for (std::size_t i = 0; i < shown; ++i) {
                const ReportRow& row = s.rows[i];
                std::string rest;
                const Marker m = marker_of(row.value, rest);
                double x = pad;
                if (!row.label.empty()) {
                    text(label, light(SUBTEXT), QRectF(x, cy, label_w, 100 * MM),
                         Qt::AlignLeft | Qt::TextWordWrap, q(row.label));
                    x += label_w;
                }
                if (m != Marker::none) {
                    const double r0 = 1.4 * MM * scale;
                    if (p) draw_marker(*p, m, QPointF(x + r0, cy + 2.0 * MM * scale), r0);
                    // Moves the text past the marker's diameter plus a gap: at full scale 2.8 mm +
                    // 2 mm = 4.8 mm.
                    x += 2 * r0 + 2 * MM * scale;
                }
                const double h = text(value, light(TEXT), QRectF(x, cy, width - pad - x, 200 * MM),
                                      Qt::AlignLeft | Qt::TextWordWrap, q(rest));
                cy += h + 1.2 * MM * scale;
            }
            if (shown < s.rows.size()) {
                // With 12 problem rows and a limit of 9, the line reports 3 more. It takes up
                // height itself, so the dry runs count it as well.
                const std::string more = "… und " + std::to_string(s.rows.size() - shown) +
                                         " weitere Meldungen (vollständig im JSON-Bericht)";
                cy += text(value, light(SUBTEXT), QRectF(pad, cy, width - 2 * pad, 100 * MM),
                           Qt::AlignLeft | Qt::TextWordWrap, q(more));
                cy += 1.2 * MM * scale;
            }
            // The last row has already added its 1.2 mm gap; taking it back leaves the same
            // padding below the rows as above the heading.
            const double card_h = cy - card_top + pad - 1.2 * MM * scale;
            if (p) {
                p->save();
                p->setRenderHint(QPainter::Antialiasing);
                // The frame comes after the rows because its height is known only now, so it must
                // have no fill or it would cover their text.
                p->setBrush(Qt::NoBrush);
                p->setPen(QPen(light(s.title == "Hinweis" ? CORAL_BORDER : BORDER), 0.35 * MM));
                p->drawRoundedRect(QRectF(0, card_top, width, card_h), 3 * MM, 3 * MM);
                p->restore();
            }
            y = card_top + card_h + 4 * MM * scale;
        }
        return y - top;
    }
};

}  // namespace

int load_report_fonts(const std::string& branding_dir) {
    QDir dir(QDir(q(branding_dir)).filePath("fonts"));
    int added = 0;
    // addApplicationFont returns -1 for a file it cannot load, so such files are not counted. A
    // missing folder lists nothing and gives 0.
    for (const QString& name : dir.entryList({"*.ttf", "*.otf", "*.TTF", "*.OTF"}, QDir::Files))
        if (QFontDatabase::addApplicationFont(dir.filePath(name)) >= 0) ++added;
    return added;
}

bool write_report_pdf(const JobReport& r, QIODevice& device) {
    QPdfWriter pdf(&device);
    // Resolution and page layout must be set before painter.begin, which starts the first page
    // with them.
    pdf.setResolution(DPI);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(16, 14, 16, 14), QPageLayout::Millimeter));
    pdf.setTitle(q(report_title(r)));
    pdf.setCreator(q(r.program + " " + r.version));
    QPainter painter;
    if (!painter.begin(&pdf)) return false;
    const QRect page = pdf.pageLayout().paintRectPixels(DPI);
    const double width = page.width();
    const double footer = 8 * MM;
    // A4 less its margins leaves 178 x 269 mm; the footer strip takes 8 mm, so the layout has 261
    // mm.
    const double height = page.height() - footer;

    // Shrink until it fits; then drop problem rows until it fits.
    const int problems = static_cast<int>(r.problems.size());
    // Full size and all problem rows are the starting point. The scale falls in steps of 0.05 to
    // about 0.8, and only then are problem rows dropped, one per dry run. Measuring on the PDF
    // writer itself gives the same font metrics as the drawing.
    Layout layout{r, &pdf, width, 1.0, problems};
    while (layout.scale > 0.8 && layout.run(nullptr, 0) > height) layout.scale -= 0.05;
    while (layout.max_problems > 0 && layout.run(nullptr, 0) > height) --layout.max_problems;
    layout.run(&painter, 0);

    // Footer: where the facts are kept in full.
    painter.setFont(font(FONT, 7.5));
    painter.setPen(light(SUBTEXT));
    painter.drawText(QRectF(0, height, width, footer), Qt::AlignLeft | Qt::AlignBottom,
                     q("Erstellt von " + r.program + " " + r.version + " · " + r.ended));
    // end() completes the PDF on the device, so its result counts as part of success, and the
    // caller may flush the file only afterwards.
    return painter.end();
}

}  // namespace velmora
