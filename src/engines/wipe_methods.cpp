// The table of wipe methods and the lookups over it and over PASS_LABELS.
#include "engines/wipe_methods.h"

namespace velmora {

const std::vector<WipeMethod>& WIPE_METHOD_LABELS() {
    static const std::vector<WipeMethod> methods{
        {"fast", "Schnell (1 Durchgang)", {PassKind::zero}, "", "1 Durchgang · Nullen"},
        {"dod",
         "DoD 5220.22-M (3 Durchgänge)",
         {PassKind::zero, PassKind::one, PassKind::random},
         " — empfohlen",
         "3 Durchgänge · 0x00, 0xFF, Zufall"},
        {"paranoid", "Paranoid (7 Durchgänge)", std::vector<PassKind>(7, PassKind::random), "",
         "7 Durchgänge · Zufall — am langsamsten"},
    };
    return methods;
}

const WipeMethod* find_wipe_method(std::string_view key) {
    for (const WipeMethod& m : WIPE_METHOD_LABELS())
        if (m.key == key) return &m;
    return nullptr;
}

// The table is indexed by the kind, so each row must sit at its kind's place.
constexpr bool rows_in_kind_order() {
    for (std::size_t i = 0; i < PASS_LABELS.size(); ++i)
        if (static_cast<std::size_t>(PASS_LABELS[i].kind) != i) return false;
    return true;
}
static_assert(rows_in_kind_order());

const PassKindInfo& pass_info(PassKind kind) {
    return PASS_LABELS[static_cast<std::size_t>(kind)];
}

std::optional<PassKind> find_pass_kind(std::string_view name) {
    for (const PassKindInfo& p : PASS_LABELS)
        if (p.name == name) return p.kind;
    return std::nullopt;
}

}  // namespace velmora
