// A look at a JSON text's shape before it is parsed: how deep it nests and
// about how many values it holds. Every JSON the program reads from outside
// (PowerShell replies, the simulated machine's manifest) passes this first.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora {

// True when `text`, outside its strings, nests no deeper than `max_depth`
// arrays and objects and holds fewer than `max_values` values. nlohmann's
// parser is iterative, but copying, comparing, printing and destroying a
// value recurse, so a text of a hundred thousand "[" must be refused before
// it becomes a value; a flood of tiny values costs far more memory than its
// bytes. Separators count values closely enough (n values, n-1 commas).
bool json_shape_within(std::string_view text, int max_depth, std::size_t max_values);

}  // namespace velmora
