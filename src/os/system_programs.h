// Where the programs this process starts live: the Windows system folder
// only, so an elevated run never starts a stand-in planted elsewhere.
#pragma once

#include <string>

namespace velmora {

// Win32: the absolute path of a system program by its bare name, built from
// GetSystemDirectoryW: "powershell" → the one in System32's
// WindowsPowerShell\v1.0 folder, any other name → System32\{name}.exe; "" when the system
// folder cannot be read. Elsewhere the name unchanged (tests put stand-ins
// on PATH or pass a path).
std::string system_program_path(const std::string& name);

}  // namespace velmora
