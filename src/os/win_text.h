// UTF-8 ↔ UTF-16 at the Win32 call boundary; the program keeps UTF-8 everywhere else.
#pragma once
#ifdef _WIN32

#include <string>

namespace velmora {

std::wstring to_wide(const std::string& utf8);
std::string from_wide(const std::wstring& utf16);

// Text in the OEM code page (what console programs such as diskpart print) as UTF-8.
std::string oem_to_utf8(const std::string& oem);

}  // namespace velmora

#endif
