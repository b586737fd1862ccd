// velmora-gallery: writes one image of the visual kit as a straight-alpha RGBA PNG, to look at
// it or to compare it with a reference.
//   velmora-gallery icon KIND PX '#rrggbb' OUT.png
//   velmora-gallery shadow W H R lg|sm OUT.png
//   velmora-gallery ring SIZE FRAC light|dark OUT.png
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/ring_progress.h"
#include "ui/kit/shadow.h"

namespace {

// Returns the exit code for wrong usage, so callers can write return usage().
int usage() {
    std::fprintf(stderr,
                 "Aufruf:\n"
                 "  velmora-gallery icon ART PX '#rrggbb' AUSGABE.png\n"
                 "  velmora-gallery shadow B H R lg|sm AUSGABE.png\n"
                 "  velmora-gallery ring GROESSE ANTEIL light|dark AUSGABE.png\n");
    return 2;
}

// Accepts a whole decimal number from 1 to 8192 and leaves out untouched otherwise. Trailing text
// such as 12px fails.
bool parse_int(const char* s, int& out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    // A number too large for long comes back from strtol as its limit and so fails the range test
    // too.
    if (end == s || *end != '\0' || v < 1 || v > 8192) return false;
    out = static_cast<int>(v);
    return true;
}

// Unlike parse_int, this writes out even on failure, so the caller must test the result before
// using the value. An empty string fails because nothing was consumed.
bool parse_double(const char* s, double& out) {
    char* end = nullptr;
    out = std::strtod(s, &end);
    return end != s && *end == '\0';
}

// Takes exactly # and six hex digits in either case: #3fa563 passes, the short form #fff doesn't.
bool is_rgb(std::string_view c) {
    if (c.size() != 7 || c[0] != '#') return false;
    for (char ch : c.substr(1)) {
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))) {
            return false;
        }
    }
    return true;
}

// The result is main's exit code: 1 for a failed write, apart from the 2 of usage. The format is
// fixed to PNG whatever the file's suffix says.
int save(const QImage& img, const char* path) {
    if (!img.save(QString::fromLocal8Bit(path), "PNG")) {
        std::fprintf(stderr, "Konnte %s nicht schreiben.\n", path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string_view cmd = argv[1];
    if (cmd == "icon" && argc == 6) {
        int px = 0;
        const std::optional<velmora::IconKind> kind = velmora::find_icon_kind(argv[2]);
        // The kind is tested first, so the dereference below can't meet an empty optional.
        if (!kind || !parse_int(argv[3], px) || !is_rgb(argv[4])) return usage();
        return save(velmora::render_icon_image(*kind, argv[4], px), argv[5]);
    }
    if (cmd == "shadow" && argc == 7) {
        int w = 0, h = 0;
        double r = 0;
        const std::string_view preset = argv[5];
        if (!parse_int(argv[2], w) || !parse_int(argv[3], h) || !parse_double(argv[4], r) ||
            (preset != "lg" && preset != "sm")) {
            return usage();
        }
        // The check above let only lg and sm through, so anything but lg is sm here.
        const velmora::ShadowSpec s = preset == "lg" ? velmora::SHADOW_LG : velmora::SHADOW_SM;
        return save(velmora::render_card_shadow_image(w, h, r, s.dy, s.blur, s.alpha, s.pad),
                    argv[6]);
    }
    if (cmd == "ring" && argc == 6) {
        int size = 0;
        double frac = 0;
        const std::string_view mode = argv[4];
        if (!parse_int(argv[2], size) || !parse_double(argv[3], frac) ||
            (mode != "light" && mode != "dark")) {
            return usage();
        }
        const auto track = mode == "dark" ? velmora::TRACK.dark : velmora::TRACK.light;
        // Only the track follows the mode; the ring's other colour is the light indigo in both.
        return save(velmora::render_ring_image(size, frac, track, velmora::INDIGO.light), argv[5]);
    }
    return usage();
}
