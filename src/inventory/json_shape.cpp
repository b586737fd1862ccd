// The shape check run on a JSON text before it is parsed.
#include "inventory/json_shape.h"

namespace velmora {

// Bounds the nesting and the number of values of a JSON text in one pass, counting brackets and
// separators outside strings and stopping at the first limit exceeded.
bool json_shape_within(std::string_view s, int max_depth, std::size_t max_values) {
    int depth = 0;
    std::size_t separators = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : s) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' || c == ':') {
            // With max_values 3, [1,2,3] passes with two separators, and the third one in
            // [1,2,3,4] fails.
            if (++separators >= max_values) return false;
        }
    }
    return true;
}

}  // namespace velmora
