// The refusal of a clone onto a target smaller than its source, naming how
// much larger the target would have to be; the window, the job and the
// command line say it alike.
#pragma once

#include <cstdint>
#include <string>

#include "inventory/fmt_size.h"

namespace velmora {

// "Ziel (…) ist kleiner als die Quelle (…) — Klon nicht möglich, das Ziel
// müsste {difference} größer sein". `target` must be smaller than `source`.
inline std::string size_shortfall_text(std::uint64_t target, std::uint64_t source) {
    return "Ziel (" + fmt_size(target) + ") ist kleiner als die Quelle (" + fmt_size(source) +
           ") — Klon nicht möglich, das Ziel müsste " + fmt_size(source - target) + " größer sein";
}

}  // namespace velmora
