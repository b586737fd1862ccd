// The table of wipe methods and the lookups over it and over PASS_LABELS.
#include "engines/wipe_methods.h"

namespace velmora {

const std::vector<WipeMethod>& WIPE_METHOD_LABELS() {
    static const std::vector<WipeMethod> methods{
        {"fast", "Schnell (1 Durchgang)", {"zero"}, "", "1 Durchgang · Nullen"},
        {"dod",
         "DoD 5220.22-M (3 Durchgänge)",
         {"zero", "one", "random"},
         " — empfohlen",
         "3 Durchgänge · 0x00, 0xFF, Zufall"},
        {"paranoid", "Paranoid (7 Durchgänge)", std::vector<std::string>(7, "random"), "",
         "7 Durchgänge · Zufall — am langsamsten"},
    };
    return methods;
}

const WipeMethod* find_wipe_method(std::string_view key) {
    for (const WipeMethod& m : WIPE_METHOD_LABELS())
        if (m.key == key) return &m;
    return nullptr;
}

std::string_view pass_label(std::string_view kind) {
    for (const PassLabel& p : PASS_LABELS)
        if (p.kind == kind) return p.label;
    return {};
}

}  // namespace velmora
