// The user's Documents folder as Windows knows it.
#pragma once

#include <string>

namespace velmora {

// Windows: SHGetKnownFolderPath(FOLDERID_Documents) as UTF-8; empty when it
// fails. Elsewhere empty: the Qt layer asks the desktop's own locations.
std::string windows_documents_folder();

}  // namespace velmora
