// Runs Debian's sgdisk on a copy of a device's bytes, as an independent check
// of the partition tables we write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace velmora::test {

struct SgdiskRun {
    int exit_code = -1;
    std::string output;  // stdout and stderr
};

inline bool have_sgdisk() {
#ifdef _WIN32
    return false;
#else
    return std::system("command -v sgdisk >/dev/null 2>&1") == 0;
#endif
}

// `sgdisk {args} IMAGE` on an image file holding `bytes`.
inline SgdiskRun run_sgdisk(const std::vector<std::uint8_t>& bytes, const std::string& args) {
    SgdiskRun run;
#ifndef _WIN32
    TempDir dir;
    const std::string image = dir.file("disk.img");
    {
        std::ofstream f(image, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    // The temporary path is ours (no quotes in it); quote it anyway.
    const std::string cmd = "sgdisk " + args + " '" + image + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
    const int status = pclose(p);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
    (void)bytes;
    (void)args;
#endif
    return run;
}

// sgdisk -v found nothing wrong.
inline bool sgdisk_verifies(const SgdiskRun& run) {
    return run.exit_code == 0 && run.output.find("No problems found") != std::string::npos;
}

}  // namespace velmora::test

#define VELMORA_REQUIRE_SGDISK() \
    if (!::velmora::test::have_sgdisk()) GTEST_SKIP() << "sgdisk is not installed"
