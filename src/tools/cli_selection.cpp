// The command line's target choice and checks, built on the window's lists.
#include "tools/cli_selection.h"

#include <optional>
#include <vector>

#include "inventory/drive_names.h"
#include "inventory/fmt_size.h"
#include "inventory/queries.h"
#include "inventory/source_lists.h"
#include "jobs/size_shortfall.h"
#include "jobs/target_checks.h"
#include "platform/inventory_snapshot.h"

namespace velmora {

namespace {

// The inventory as the window reads it at start: the boot disk and the
// System's protection together, and the system volume as the System names it.
struct Lists {
    // Read once in the constructor; every list, mount and in-use answer comes from this one state,
    // so source and target are judged alike.
    InventorySnapshot snapshot;
    std::optional<std::string> system_drive;
    DiskPathFn disk_path;
    VolumePathFn volume_path;
    std::string os;

    // The two path functions hold `sys` by reference and ask it when a list is built, not here. A
    // Lists object must therefore not outlive the System it was made from.
    explicit Lists(System& sys) {
        snapshot = read_inventory_snapshot(sys);
        system_drive = sys.system_volume_letter();
        disk_path = [&sys](std::int64_t n) { return sys.disk_device_path(n); };
        volume_path = [&sys](const std::string& l) { return sys.volume_device_path(l); };
        os = sys.os_name();
    }

    // `targets` false gives the full source list, true the narrower target list. Comparing the two
    // is how the callers tell a drive that is barred from one that does not exist.
    std::vector<DiskSource> clone_list(DriveKind mode, bool targets) const {
        return sources(snapshot, mode, targets, system_drive, disk_path, volume_path);
    }

    // Where a source is mounted read-write, if it is.
    std::optional<std::string> write_mount(const DiskSource& d) const {
        // The lists and the raw records are separate, so the record is found again by disk number.
        // Records without a number are skipped before the optional is read.
        if (d.kind == DriveKind::disk) {
            for (const DiskRecord& r : snapshot.disks)
                if (r.Number && d.number() == *r.Number) return r.WriteMount;
            return std::nullopt;
        }
        // Volumes are matched through volume_key and same_letter, the same comparison find() uses
        // for letters.
        for (const VolumeRecord& r : snapshot.volumes)
            if (d.letter() && same_letter(volume_key(r), *d.letter())) return r.WriteMount;
        return std::nullopt;
    }

    // Why a listed drive is not offered as a target: in use, or the system's own.
    std::string not_a_target(const DiskSource& d, const std::string& what) const {
        // Expects a drive that is in the source list but missing from the target list. A recorded
        // InUse reason is the more exact answer and comes first; with none, the drive is taken to
        // be the system's own.
        if (d.kind == DriveKind::disk) {
            for (const DiskRecord& r : snapshot.disks)
                if (r.Number && d.number() == *r.Number && r.InUse)
                    return *r.InUse + " — nicht als Ziel wählbar.";
            return "Sicherheitsstopp: " + what + " ist die " + os + "-Systemplatte — nicht als " +
                   "Ziel wählbar.";
        }
        for (const VolumeRecord& r : snapshot.volumes)
            if (d.letter() && same_letter(volume_key(r), *d.letter()) && r.InUse)
                return *r.InUse + " — nicht als Ziel wählbar.";
        return "Sicherheitsstopp: " + what + " ist die " + os +
               "-Systempartition — nicht als Ziel wählbar.";
    }
};

// Returns a copy of the first match, so callers may pass a list that lives only for the call, as
// they do.
std::optional<DiskSource> find(const std::vector<DiskSource>& list, const DriveSpec& spec) {
    for (const DiskSource& d : list) {
        if (spec.kind == DriveSpec::Kind::volume) {
            if (d.letter() && same_letter(*d.letter(), spec.letter)) return d;
        } else if (!spec.device.empty()) {
            // A kernel name is tried before the number because number is −1 whenever device is
            // set. "disk:sdb" compares "sdb" here, while "disk:2" has an empty device and falls
            // through to compare 2.
            if (d.device() == spec.device) return d;
        } else if (d.number() == spec.number) {
            return d;
        }
    }
    return std::nullopt;
}

std::string quoted(const std::string& name) {
    return "„" + name + "“";
}

}  // namespace

std::variant<CloneJobInput, CliRefusal> select_clone(System& sys, const DriveSpec& source,
                                                     const DriveSpec& target,
                                                     const std::string& confirm) {
    const Lists lists(sys);
    // The source alone fixes the mode, and the target is then looked up in the list of that same
    // kind.
    const DriveKind mode =
        source.kind == DriveSpec::Kind::disk ? DriveKind::disk : DriveKind::partition;
    const std::optional<DiskSource> src = find(lists.clone_list(mode, false), source);
    if (!src) return CliRefusal{"Quelle " + source.text() + " nicht gefunden."};
    // A source mounted read-write could change while it is being copied, so it is refused. The
    // message names it by device, else by letter, else by its short display name.
    if (const auto mount = lists.write_mount(*src))
        return CliRefusal{source_write_mount_text(
            src->device().value_or(src->letter().value_or(short_name(src->display))), *mount)};
    const std::optional<DiskSource> dst = find(lists.clone_list(mode, true), target);
    if (!dst) {
        // Listed as a source but not as a target: the system's own drive, or in use.
        if (const auto listed = find(lists.clone_list(mode, false), target))
            return CliRefusal{lists.not_a_target(*listed, target.text())};
        return CliRefusal{"Ziel " + target.text() + " nicht gefunden."};
    }
    // Needed besides the size check: a drive is exactly as large as itself and would pass that
    // one.
    if (src->same_drive(*dst)) return CliRefusal{"Quelle und Ziel dürfen nicht gleich sein."};
    // Equal sizes are accepted; a target even one byte smaller is refused.
    if (dst->size < src->size) return CliRefusal{size_shortfall_text(dst->size, src->size) + "."};
    // The expected name comes from the drive found in the inventory, not from the text of the
    // call. It is checked last, so the user is asked to type a name only for a target that passed
    // everything else.
    const std::string expected = confirm_name(*dst);
    if (!typed_name_matches(confirm, expected))
        return CliRefusal{"Bitte den Namen der Zielplatte exakt eintippen: --confirm " +
                          quoted(expected) + "."};
    CloneJobInput in;
    in.mode = mode;
    in.src = *src;
    in.dst = *dst;
    return in;
}

std::variant<WipeJobInput, CliRefusal> select_wipe(System& sys, const DriveSpec& target,
                                                   const std::string& method,
                                                   const std::string& confirm) {
    const Lists lists(sys);
    // Only disks are searched, with `true` asking for the target list. The same call with `false`
    // below finds disks that exist but may not be wiped.
    const std::optional<DiskSource> disk =
        find(disk_sources(lists.snapshot, true, lists.disk_path), target);
    if (!disk) {
        if (const auto listed = find(disk_sources(lists.snapshot, false, lists.disk_path), target))
            return CliRefusal{lists.not_a_target(*listed, target.text())};
        return CliRefusal{"Platte " + target.text() + " nicht gefunden."};
    }
    // The wipe has its own name function, so the name to type is not necessarily the one a clone
    // onto the same disk asks for.
    const std::string expected = confirm_wipe_name(*disk);
    if (!typed_name_matches(confirm, expected))
        return CliRefusal{"Bitte den Namen der Platte exakt eintippen: --confirm " +
                          quoted(expected) + "."};
    WipeJobInput in;
    in.target = *disk;
    // Passed on as given, with no check here: parse_cli has already thrown for an unknown method.
    // Other callers must check it themselves.
    in.method = method;
    return in;
}

}  // namespace velmora
