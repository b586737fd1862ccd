// Rebuilding a Windows copy's start after new IDs: what the copy holds, a
// letter lent to its start partition, bcdboot, the registry edit.
#include "jobs/boot_entries_step.h"

#include <chrono>
#include <thread>

#include "jobs/job_support.h"
#include "os/script_values.h"
#include "partition/mounted_device_id.h"

namespace velmora {

namespace {

const char* const NOT_STARTING =
    "Die Kopie startet nicht von selbst: ihre Startdateien verweisen noch auf die alten "
    "Kennungen.";
const char* const MAY_NOT_START =
    "Falls die Kopie Windows enthält, startet sie nicht von selbst: ihre Startdateien "
    "verweisen noch auf die alten Kennungen.";

// Whether the table alone suggests a Windows start: a start partition and a
// partition of a Windows volume's type.
bool table_suggests_windows(const StartLayout& l) {
    if (!l.start_partition()) return false;
    for (const StartPartition& p : l.partitions)
        if (p.windows_type) return true;
    return false;
}

// The sentence for disk `number` with table `l` that keeps its old start:
// the plain one when one of its volumes holds Windows, the cautious one when
// the table suggests Windows but its volumes could not be looked at (Linux
// names no drive letters), else "".
std::string unchanged_start_sentence(System& sys, std::int64_t number, const StartLayout& l) {
    if (!l.start_partition()) return {};
    const std::vector<PartitionRecord> records = sys.query_disk_partitions(number);
    bool unseen = records.empty();
    for (const PartitionRecord& r : records) {
        if (!is_drive_letter(r.DriveLetter)) {
            unseen = true;
            continue;
        }
        const std::optional<StartFiles> files = sys.volume_start_files(r.DriveLetter);
        if (!files)
            unseen = true;
        else if (files->windows)
            return NOT_STARTING;
    }
    return unseen && table_suggests_windows(l) ? MAY_NOT_START : "";
}

class Step {
  public:
    Step(System& sys, const BootEntriesInput& in, JobOutcome& outcome, const LogCallback& log)
        : sys_(sys), in_(in), out_(outcome), log_(log) {}

    void run() {
        out_.boot_entries = BootEntries::unchanged;
        // A copy that keeps the source's IDs still matches its own start.
        if (!in_.new_ids || !in_.layout) return;
        const StartLayout& l = *in_.layout;
        const StartPartition* boot = l.start_partition();
        if (!boot) return;  // nothing a firmware starts from: a data disk
        if (!sys_.can_rebuild_windows_start()) {
            const std::string sentence = unchanged_start_sentence(sys_, in_.target, l);
            if (!sentence.empty())
                not_rebuilt(sys_.os_name() + " hat kein bcdboot, um sie neu zu schreiben.",
                            sentence == MAY_NOT_START);
            return;
        }
        if (!out_.online.value_or(false)) {
            if (table_suggests_windows(l))
                not_rebuilt("Die Kopie ist offline, ihre Startdateien wurden nicht erneuert.",
                            true);
            return;
        }
        const std::vector<PartitionRecord> lettered = lettered_partitions(l);
        auto letter_at = [&](std::uint64_t offset) -> std::string {
            for (const PartitionRecord& r : lettered)
                if (r.Offset == offset && is_drive_letter(r.DriveLetter))
                    return normalise_drive_letter(r.DriveLetter);
            return {};
        };
        // The Windows installation: the first lettered volume that holds one.
        const StartPartition* win = nullptr;
        std::string win_letter;
        bool unseen = false;
        for (const StartPartition& p : l.partitions) {
            const std::string letter = letter_at(p.offset);
            if (letter.empty()) {
                unseen = unseen || (p.windows_type && &p != boot);
                continue;
            }
            const std::optional<StartFiles> files = sys_.volume_start_files(letter);
            if (!files) {
                unseen = true;
            } else if (files->windows) {
                win = &p;
                win_letter = letter;
                break;
            }
        }
        if (!win) {
            // No Windows on the copy's volumes: nothing names the old IDs.
            if (unseen && table_suggests_windows(l))
                not_rebuilt("Ihre Laufwerke ließen sich nicht nach Windows durchsuchen.", true);
            return;
        }
        const bool uefi = l.style == PartitionStyle::gpt;
        std::string boot_letter = letter_at(boot->offset);
        bool lent = false;
        if (boot_letter.empty()) {
            log("Gebe der Startpartition der Kopie vorübergehend einen Laufwerksbuchstaben …");
            const std::optional<std::string> got =
                sys_.assign_temporary_letter(in_.target, boot->offset);
            if (!got || !is_drive_letter(*got)) {
                failed("Die Startpartition der Kopie bekam keinen Laufwerksbuchstaben.");
                return;
            }
            boot_letter = normalise_drive_letter(*got);
            lent = true;
            log("Startpartition der Kopie vorübergehend als " + boot_letter + ": eingebunden.");
        }
        rebuild(l, *win, win_letter, boot_letter, uefi);
        if (lent) {
            if (sys_.remove_temporary_letter(in_.target, boot->offset, boot_letter))
                log("Vorübergehenden Laufwerksbuchstaben " + boot_letter + ": wieder entfernt.");
            else
                log("⚠ Vorübergehender Laufwerksbuchstabe " + boot_letter +
                    ": ließ sich nicht entfernen — bitte in der Datenträgerverwaltung entfernen.");
        }
    }

  private:
    // The copy's lettered partitions. Windows mounts the volumes of a disk
    // that just came online a moment later, so an answer without a letter
    // for any Windows-type partition is asked again for a few seconds.
    std::vector<PartitionRecord> lettered_partitions(const StartLayout& l) {
        std::vector<PartitionRecord> got;
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
            got = sys_.query_disk_partitions(in_.target);
            for (const PartitionRecord& r : got)
                if (const StartPartition* p = l.at(r.Offset);
                    p && p->windows_type && is_drive_letter(r.DriveLetter))
                    return got;
        }
        return got;
    }

    void log(const std::string& line) {
        if (log_) log_(line);
    }

    void rebuild(const StartLayout& l, const StartPartition& win, const std::string& win_letter,
                 const std::string& boot_letter, bool uefi) {
        const std::optional<StartFiles> files = sys_.volume_start_files(boot_letter);
        if (files && !(uefi ? files->uefi_manager : files->bios_manager)) {
            // The start partition holds no Windows boot manager: whatever
            // starts from it is no Windows this job could rebuild.
            log("Auf der Startpartition der Kopie liegt kein Windows-Start-Manager — "
                "Startdateien unverändert.");
            return;
        }
        const char* fw = uefi ? "UEFI" : "BIOS";
        log("Schreibe die Startdateien der Kopie neu: bcdboot " + win_letter + ":\\Windows /s " +
            boot_letter + ": /f " + fw + " …");
        const ToolResult bcd = sys_.rebuild_boot_files(
            win_letter, boot_letter, uefi ? StartFirmware::uefi : StartFirmware::bios);
        if (bcd.ok)
            log("✅ Startdateien der Kopie neu geschrieben: sie nennen die neuen Kennungen.");
        else
            log("⚠ bcdboot ist fehlgeschlagen" + detail(bcd.out));
        const std::vector<std::uint8_t> value = mounted_device_value(l, win);
        log("Trage die neue Kennung von Laufwerk C: in die Registry der Kopie ein "
            "(MountedDevices) …");
        const ToolResult reg = sys_.set_system_drive_value(win_letter, value);
        if (reg.ok)
            log("✅ Registry der Kopie: \\DosDevices\\C: zeigt auf die neue Partition (" +
                hex_bytes(value) + ").");
        else
            log("⚠ Registry der Kopie nicht geändert" + detail(reg.out));
        if (bcd.ok && reg.ok) {
            out_.boot_entries = BootEntries::rewritten;
            return;
        }
        out_.boot_entries = BootEntries::failed;
        out_.boot_message = NOT_STARTING;
        log(std::string("⚠ ") + NOT_STARTING);
    }

    static std::string detail(const std::string& text) { return text.empty() ? "." : ": " + text; }

    // Could not be done: the copy stays as it is.
    void not_rebuilt(const std::string& why, bool unsure = false) {
        out_.boot_message = unsure ? MAY_NOT_START : NOT_STARTING;
        log("⚠ " + out_.boot_message + " " + why);
    }

    void failed(const std::string& why) {
        out_.boot_entries = BootEntries::failed;
        out_.boot_message = NOT_STARTING;
        log(std::string("⚠ ") + NOT_STARTING + " " + why);
    }

    System& sys_;
    const BootEntriesInput& in_;
    JobOutcome& out_;
    const LogCallback& log_;
};

}  // namespace

std::string copy_will_not_start_text() {
    return NOT_STARTING;
}

std::string copy_may_not_start_text() {
    return MAY_NOT_START;
}

void boot_entries_step(System& sys, const BootEntriesInput& in, JobOutcome& outcome,
                       const LogCallback& log) {
    try {
        Step(sys, in, outcome, log).run();
    } catch (...) {
        outcome.boot_entries = BootEntries::failed;
        outcome.boot_message = NOT_STARTING;
        if (log)
            log(std::string("⚠ ") + NOT_STARTING + " " + job_error_line(std::current_exception()));
    }
}

std::string start_rebuild_missing_text(System& sys, std::int64_t source) {
    try {
        if (sys.can_rebuild_windows_start()) return {};
        StartLayout l;
        {
            DevicePtr dev = sys.open_disk(source, DeviceOptions{false, true});
            l = read_start_layout(*dev);
            dev->close();
        }
        return unchanged_start_sentence(sys, source, l);
    } catch (...) {
        return {};
    }
}

}  // namespace velmora
