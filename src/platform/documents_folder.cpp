// SHGetKnownFolderPath(FOLDERID_Documents) behind a plain function.
#include "platform/documents_folder.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>  // first: the shell headers need its types
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
// clang-format on

#include "os/win_text.h"
#endif

namespace velmora {

#ifdef _WIN32

std::string windows_documents_folder() {
    PWSTR path = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path)
        out = from_wide(path);
    CoTaskMemFree(path);  // also when the call failed
    return out;
}

#else

std::string windows_documents_folder() {
    return {};
}

#endif

}  // namespace velmora
