// Windows' rules on what a copy holds and starts from, against the whole-
// disk and volume clones: the boot configuration and the registry name
// partitions by their IDs, and BitLocker volumes read decrypted through
// their volumes and shadow copies. For each rule, what the former way ran
// into on the simulated machine, and what the job does now.
#include "windows_rules.h"

#include "jobs/boot_entries_step.h"
#include "jobs/disk_id_step.h"
#include "jobs/job_report.h"
#include "jobs/unencrypted_copies.h"
#include "os/block_device.h"
#include "partition/mounted_device_id.h"

namespace velmora::test {
namespace {

// Windows on disk 0 (GPT: the EFI partition holds its UEFI boot manager, C:
// the installation) and on disk 2 (MBR: W: holds both, and is active).
void windows_disks(SimMachine& m) {
    m.disks[0].partitions[0].boot_manager = "uefi";
    m.disks[0].partitions[1].windows = true;
    m.disks[2].partitions[0].windows = true;
    m.disks[2].partitions[0].boot_manager = "bios";
}

// The former whole-disk clone with new IDs: the copy, new IDs, online, and
// nothing else. True when the copy does not start by itself (its source does).
bool copy_with_new_ids_does_not_start(Rig& r) {
    r.sys->disk_offline(1);
    const std::string source = read_file(r.sys->image_path(0));
    write_file(r.sys->image_path(1), source + std::string(8 * UNIT, '\0'));
    {
        DevicePtr d = r.sys->open_disk(1, DeviceOptions{true, false});
        fix_copied_disk_ids(*d, source.size(), true, [](const std::string&) {});
        d->close();
    }
    r.sys->disk_online(1);
    return r.sys->starts_alone(0) && !r.sys->starts_alone(1);
}

// The copy's table as it is on disk 1 now.
StartLayout copy_layout(Rig& r) {
    DevicePtr d = BlockDevice::open(r.sys->image_path(1), DeviceOptions{}, 512);
    return read_start_layout(*d);
}

// A whole-disk clone with new IDs onto disk 1.
void clone_new_ids(Rig& r, std::int64_t source) {
    CloneJobInput in{DriveKind::disk, disk_source(*r.sys, source), disk_source(*r.sys, 1),
                     4 * UNIT};
    in.new_disk_ids = true;
    run_clone_job(*r.sys, in, r.rep, r.slot, r.planned);
}

// The call log's start steps, in order.
Lines start_calls(SimulatedSystem& sys) {
    Lines out;
    for (const SimCall& c : sys.faults().calls())
        if (c.op == "bcdboot" || c.op == "load_hive" || c.op == "set_mounted_device" ||
            c.op == "unload_hive" || c.op == "assign_letter" || c.op == "remove_letter")
            out.push_back(c.op + " " + c.arg);
    return out;
}

// What the confirmation screen warns of, from the listed volumes as the
// window has them.
Lines predict(SimulatedSystem& sys, const DiskSource& src, bool whole_disk) {
    const std::vector<VolumeRecord> volumes = sys.query_volumes();
    return predict_unencrypted_copies(
        sys,
        volumes_read_through_windows(src, whole_disk, volumes, query_volume_disks(sys, volumes)));
}

const std::vector<RuleCase> START_RULES = {
    {"boot configuration and MountedDevices name partitions by their IDs: a Windows disk "
     "cloned with new IDs gets its boot files rebuilt and C: pointed at its new partition",
     copy_with_new_ids_does_not_start,
     [](Rig& r) {
         clone_new_ids(r, 0);
         EXPECT_EQ(r.rep.clone_successes(), 1) << r.rep.lines().back();
         const StartLayout copy = copy_layout(r);
         ASSERT_EQ(copy.partitions.size(), 4u);
         const std::string value = hex_bytes(gpt_mounted_device_value(copy.partitions[1].unique));
         // C: of the copy came online as E:; its EFI partition was lent G: and
         // given it back; the hive was unloaded after its edit.
         EXPECT_EQ(
             start_calls(*r.sys),
             (Lines{
                 "assign_letter 1:" + std::to_string(2 * UNIT), "bcdboot E:\\Windows /s G: /f UEFI",
                 "load_hive E:\\Windows\\System32\\config\\SYSTEM", "set_mounted_device " + value,
                 "unload_hive HKLM\\VelmoraCopy", "remove_letter G"}));
         EXPECT_EQ(value.substr(0, 16), "444D494F3A49443A");  // "DMIO:ID:"
         EXPECT_TRUE(r.sys->loaded_hives().empty());
         EXPECT_TRUE(r.sys->temporary_letters().empty());
         EXPECT_TRUE(r.sys->starts_alone(1));
         EXPECT_TRUE(r.sys->starts_alone(0));  // the source is untouched
         const auto o = r.rep.outcome();
         ASSERT_TRUE(o);
         EXPECT_EQ(o->boot_entries, BootEntries::rewritten);
         EXPECT_EQ(o->boot_message, "");
         EXPECT_TRUE(o->problems.empty()) << o->problems[0];
         // MBR: the active partition is the Windows volume itself; bcdboot
         // /f BIOS, and C: as signature and offset.
         Rig mbr(windows_disks);
         clone_new_ids(mbr, 2);
         const StartLayout m = copy_layout(mbr);
         ASSERT_EQ(m.style, PartitionStyle::mbr);
         const auto calls = start_calls(*mbr.sys);
         ASSERT_EQ(calls.size(), 4u);
         EXPECT_EQ(calls[0].rfind("bcdboot ", 0), 0u);
         const std::string w = calls[0].substr(8, 1);
         EXPECT_EQ(calls[0], "bcdboot " + w + ":\\Windows /s " + w + ": /f BIOS");
         EXPECT_EQ(calls[2], "set_mounted_device " +
                                 hex_bytes(mbr_mounted_device_value(m.mbr_signature, UNIT)));
         EXPECT_TRUE(mbr.sys->starts_alone(1));
         ASSERT_TRUE(mbr.rep.outcome());
         EXPECT_EQ(mbr.rep.outcome()->boot_entries, BootEntries::rewritten);
     },
     windows_disks},
    {"a failed rebuild leaves a copy that does not start: bcdboot fails, the hive is still "
     "unloaded and the result says so",
     copy_with_new_ids_does_not_start,
     [](Rig& r) {
         clone_new_ids(r, 0);
         EXPECT_EQ(r.rep.clone_successes(), 1);  // the copy itself is whole
         EXPECT_EQ(call_args(*r.sys, "unload_hive"), (Lines{"HKLM\\VelmoraCopy"}));
         EXPECT_TRUE(r.sys->loaded_hives().empty());
         EXPECT_TRUE(r.sys->temporary_letters().empty());
         EXPECT_FALSE(r.sys->starts_alone(1));
         const auto o = r.rep.outcome();
         ASSERT_TRUE(o);
         EXPECT_EQ(o->boot_entries, BootEntries::failed);
         EXPECT_EQ(o->boot_message, copy_will_not_start_text());
         EXPECT_TRUE(r.has_line("⚠ bcdboot ist fehlgeschlagen: BFSVC Error"));
         EXPECT_TRUE(r.has_line("⚠ " + copy_will_not_start_text()));
         // The registry edit failing instead: the hive is unloaded all the same.
         Rig reg([](SimMachine& m) {
             windows_disks(m);
             m.registry_fails = true;
         });
         clone_new_ids(reg, 0);
         EXPECT_EQ(call_args(*reg.sys, "unload_hive").size(), 1u);
         EXPECT_TRUE(reg.sys->loaded_hives().empty());
         ASSERT_TRUE(reg.rep.outcome());
         EXPECT_EQ(reg.rep.outcome()->boot_entries, BootEntries::failed);
         EXPECT_EQ(reg.rep.outcome()->boot_message, copy_will_not_start_text());
         // No letter for the EFI partition: nothing is run, and it says so.
         Rig unlettered(windows_disks);
         unlettered.sys->faults().inject(SimOp::assign_letter, SimFault::fail());
         clone_new_ids(unlettered, 0);
         EXPECT_EQ(start_calls(*unlettered.sys),
                   (Lines{"assign_letter 1:" + std::to_string(2 * UNIT)}));
         ASSERT_TRUE(unlettered.rep.outcome());
         EXPECT_EQ(unlettered.rep.outcome()->boot_entries, BootEntries::failed);
         EXPECT_EQ(unlettered.rep.outcome()->boot_message, copy_will_not_start_text());
         // A lent letter that cannot be taken back is a warning of its own.
         Rig kept_letter(windows_disks);
         kept_letter.sys->faults().inject(SimOp::remove_letter, SimFault::fail());
         clone_new_ids(kept_letter, 0);
         EXPECT_TRUE(
             kept_letter.has_line("⚠ Vorübergehender Laufwerksbuchstabe G: ließ sich "
                                  "nicht entfernen"));
         ASSERT_TRUE(kept_letter.rep.outcome());
         EXPECT_EQ(kept_letter.rep.outcome()->boot_entries, BootEntries::rewritten);
     },
     [](SimMachine& m) {
         windows_disks(m);
         m.bcdboot_fails = true;
     }},
    {"no bcdboot on the machine: a Windows copy with new IDs is left as it is and the "
     "result says that it does not start by itself",
     copy_with_new_ids_does_not_start,
     [](Rig& r) {
         clone_new_ids(r, 0);
         EXPECT_EQ(r.rep.clone_successes(), 1);
         EXPECT_TRUE(start_calls(*r.sys).empty());
         const auto o = r.rep.outcome();
         ASSERT_TRUE(o);
         EXPECT_EQ(o->boot_entries, BootEntries::unchanged);
         EXPECT_EQ(o->boot_message, copy_will_not_start_text());
         EXPECT_TRUE(r.has_line("⚠ " + copy_will_not_start_text() + " Windows hat kein bcdboot"));
         // The confirmation screen says so before the copy.
         EXPECT_EQ(start_rebuild_missing_text(*r.sys, 0), copy_will_not_start_text());
         // Where the volumes cannot be looked at either (Linux), the table's
         // EFI and basic data partitions are reason enough to say it, with care.
         Rig blind([](SimMachine& m) {
             windows_disks(m);
             m.bcdboot_missing = true;
         });
         SimFault unseen = SimFault::fail();
         unseen.times = -1;
         blind.sys->faults().inject(SimOp::volume_start_files, unseen);
         EXPECT_EQ(start_rebuild_missing_text(*blind.sys, 0), copy_may_not_start_text());
         clone_new_ids(blind, 0);
         ASSERT_TRUE(blind.rep.outcome());
         EXPECT_EQ(blind.rep.outcome()->boot_entries, BootEntries::unchanged);
         EXPECT_EQ(blind.rep.outcome()->boot_message, copy_may_not_start_text());
         EXPECT_TRUE(start_calls(*blind.sys).empty());
     },
     [](SimMachine& m) {
         windows_disks(m);
         m.bcdboot_missing = true;
     }},
    {"bcdboot needs a Windows folder: a data disk cloned with new IDs, and a 1:1 copy of a "
     "Windows disk, keep their start as it is, without a word",
     [](Rig& r) { return !r.sys->rebuild_boot_files("V", "V", StartFirmware::uefi).ok; },
     [](Rig& r) {
         clone_new_ids(r, 2);  // MBR, W: without an active partition
         EXPECT_EQ(r.rep.clone_successes(), 1);
         EXPECT_TRUE(start_calls(*r.sys).empty());
         auto o = r.rep.outcome();
         ASSERT_TRUE(o);
         EXPECT_EQ(o->boot_entries, BootEntries::unchanged);
         EXPECT_EQ(o->boot_message, "");
         EXPECT_TRUE(o->problems.empty()) << o->problems[0];
         // A Windows disk copied 1:1 (its IDs kept) still matches its start.
         Rig kept(windows_disks);
         kept.clone(DriveKind::disk, disk_source(*kept.sys, 0), disk_source(*kept.sys, 1));
         EXPECT_TRUE(start_calls(*kept.sys).empty());
         o = kept.rep.outcome();
         ASSERT_TRUE(o);
         EXPECT_EQ(o->boot_entries, BootEntries::unchanged);
         EXPECT_EQ(o->boot_message, "");
         EXPECT_EQ(start_rebuild_missing_text(*kept.sys, 0), "");  // bcdboot is there
     }},
    {"a BitLocker volume reads decrypted through its volume and its shadow copy, the raw disk "
     "encrypted: a copy through them is unencrypted, and the confirmation, the log, the "
     "outcome and the report say so",
     [](Rig& r) {
         // The former job copied W: through its snapshot without a word.
         const ShadowCopy c = r.sys->create_vss_shadow("W", {});
         DevicePtr snap = r.sys->open_snapshot(*c.device, DeviceOptions{});
         DevicePtr disk = r.sys->open_disk(2, DeviceOptions{});
         std::string raw(512, '\0'), seen(512, '\0');
         disk->read_at(UNIT, raw.data(), raw.size());
         snap->read_at(0, seen.data(), seen.size());
         snap->close();
         disk->close();
         r.sys->delete_vss_shadow(c.id);
         return raw.substr(3, 8) == "-FVE-FS-" && seen.substr(3, 8) != "-FVE-FS-";
     },
     [](Rig& r) {
         const Lines w{"⚠ Die Kopie von W: ist unverschlüsselt."};
         EXPECT_EQ(predict(*r.sys, volume_source(*r.sys, "W"), false), (Lines{"W"}));
         r.clone(DriveKind::partition, volume_source(*r.sys, "W"), volume_source(*r.sys, "V"));
         EXPECT_EQ(r.rep.clone_successes(), 1) << r.rep.lines().back();
         EXPECT_TRUE(r.has_line(w[0]));
         const auto o = r.rep.outcome();
         ASSERT_TRUE(o);
         EXPECT_EQ(o->unencrypted_copies, (Lines{"W:"}));
         EXPECT_EQ(o->problems, w);
         const JobReport report =
             make_clone_report({.mode = DriveKind::partition, .src = {}, .dst = {}}, ReportDrive{},
                               ReportDrive{}, *o, ReportContext{});
         EXPECT_EQ(report_to_json(report)["unencrypted_copies"], nlohmann::json({"W:"}));
         bool in_copy_section = false;
         for (const ReportSection& sec : report_sections(report))
             for (const ReportRow& row : sec.rows)
                 if (sec.title == "Kopie" && row.value == "Die Kopie von W: ist unverschlüsselt.")
                     in_copy_section = true;
         EXPECT_TRUE(in_copy_section);
         // A whole disk: its live BitLocker volume C: comes from its snapshot,
         // decrypted; D:, not mounted, is copied raw and stays encrypted.
         Rig disk([](SimMachine& m) {
             m.disks[0].partitions[1].bitlocker = true;
             m.disks[0].partitions[2].bitlocker = true;
             m.disks[0].partitions[2].mounted = false;
         });
         EXPECT_EQ(predict(*disk.sys, disk_source(*disk.sys, 0), true), (Lines{"C"}));
         disk.clone(DriveKind::disk, disk_source(*disk.sys, 0), disk_source(*disk.sys, 1));
         EXPECT_EQ(disk.rep.clone_successes(), 1) << disk.rep.lines().back();
         ASSERT_TRUE(disk.rep.outcome());
         EXPECT_EQ(disk.rep.outcome()->unencrypted_copies, (Lines{"C:"}));
         // (the copy keeps the IDs, so it also stays offline beside its source)
         ASSERT_FALSE(disk.rep.outcome()->problems.empty());
         EXPECT_EQ(disk.rep.outcome()->problems[0], "⚠ Die Kopie von C: ist unverschlüsselt.");
         const std::string copy = read_file(disk.sys->image_path(1));
         EXPECT_NE(slice(copy, 4 * UNIT, 512).substr(3, 8), "-FVE-FS-");
         EXPECT_EQ(slice(copy, 20 * UNIT, 512).substr(3, 8), "-FVE-FS-");
         // No BitLocker volume, no sentence.
         Rig plain;
         EXPECT_TRUE(predict(*plain.sys, disk_source(*plain.sys, 0), true).empty());
         plain.clone(DriveKind::partition, volume_source(*plain.sys, "W"),
                     volume_source(*plain.sys, "V"));
         ASSERT_TRUE(plain.rep.outcome());
         EXPECT_TRUE(plain.rep.outcome()->unencrypted_copies.empty());
         EXPECT_FALSE(plain.has_line("⚠ Die Kopie von"));
     },
     [](SimMachine& m) { m.disks[2].partitions[0].bitlocker = true; }},
};

TEST(WindowsStartRules, EachRuleStopsTheFormerWayAndTheJobKeepsIt) {
    check_rules(START_RULES);
}

}  // namespace
}  // namespace velmora::test
