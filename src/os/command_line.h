// Builds a Windows command line that CommandLineToArgvW (and the C runtime)
// split back into exactly the given arguments. Portable, so it is tested on
// every build; only the Win32 process runner uses it.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// One argument, quoted only when it must be: empty, or holding a blank, tab,
// line break or double quote. Inside quotes, backslashes are doubled where
// they precede a quote or the closing quote, and quotes are escaped.
std::string quote_windows_argument(const std::string& arg);

// The program path in plain quotes (argv[0] is split without escapes, and
// Windows paths cannot hold a quote), followed by the quoted arguments.
std::string build_windows_command_line(const std::string& program,
                                       const std::vector<std::string>& args);

}  // namespace velmora
