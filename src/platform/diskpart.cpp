#include "platform/diskpart.h"

#include "os/script_values.h"
#include "os/temp_file.h"
#ifdef _WIN32
#include "os/win_text.h"
#endif

namespace velmora {

std::string diskpart_script(const std::vector<std::string>& commands) {
    std::string s;
    for (const auto& c : commands) {
        s += c;
        s += DISKPART_EOL;
    }
    return s;
}

std::vector<std::string> disk_offline_commands(std::int64_t number, bool already_offline) {
    std::vector<std::string> c{"select disk " + std::to_string(number)};
    if (!already_offline) c.push_back("offline disk");
    c.push_back("attributes disk clear readonly");
    return c;
}

std::vector<std::string> disk_online_commands(std::int64_t number) {
    return {"select disk " + std::to_string(number), "attributes disk clear readonly",
            "online disk"};
}

DiskpartResult diskpart_run(ProcessRunner& runner, const std::vector<std::string>& commands,
                            std::chrono::milliseconds limit) {
    TempFile script(".txt");  // deleted on every way out of this function
    script.write(diskpart_script(commands));
    // Held against every writer until diskpart has run: elevated, it would
    // carry out whatever another process of the user put there meanwhile.
    script.seal();
    const ProcessResult r = runner.run("diskpart", {"/s", script.path()}, limit);
#ifdef _WIN32
    // diskpart writes in the console's OEM code page ("Datenträger").
    return DiskpartResult{r.exit_code == 0, oem_to_utf8(r.out)};
#else
    return DiskpartResult{r.exit_code == 0, r.out};
#endif
}

DiskpartResult refused_disk_number(std::int64_t number) {
    return DiskpartResult{false, "Ungültige Datenträgernummer: " + std::to_string(number)};
}

DiskpartResult disk_offline(ProcessRunner& runner, std::int64_t number, bool already_offline) {
    if (!is_disk_number(number)) return refused_disk_number(number);
    return diskpart_run(runner, disk_offline_commands(number, already_offline));
}

DiskpartResult disk_online(ProcessRunner& runner, std::int64_t number) {
    if (!is_disk_number(number)) return refused_disk_number(number);
    return diskpart_run(runner, disk_online_commands(number));
}

}  // namespace velmora
