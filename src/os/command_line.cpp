// Quoting of single arguments and whole command lines the way CommandLineToArgvW
// splits them again, so a child on Windows sees exactly the arguments we meant.
#include "os/command_line.h"

namespace velmora {

std::string quote_windows_argument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // 2n+1 backslashes: n literal ones and one that escapes the quote.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Backslashes before the closing quote are doubled so it stays a quote.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string build_windows_command_line(const std::string& program,
                                       const std::vector<std::string>& args) {
    std::string line = "\"" + program + "\"";
    for (const auto& a : args) {
        line += ' ';
        line += quote_windows_argument(a);
    }
    return line;
}

}  // namespace velmora
