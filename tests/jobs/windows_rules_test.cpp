// Windows' storage rules against both clone modes: for each rule, what the
// former way of working ran into on the simulated machine (which refuses what
// Windows refuses), and what the job does now.
#include "windows_rules.h"

#include "inventory/source_lists.h"

namespace velmora::test {
namespace {

// Pairs each Windows storage rule with two lambdas: one works the former way and returns true when
// the simulated machine makes it fail, the other runs today's job and checks the result.
// check_rules gives each lambda its own freshly built Rig, changed by the optional third lambda,
// so nothing done in one reaches the other. The outer lambdas capture nothing and share state only
// through that Rig. A job lambda must run at least one job that reports to r.rep, because the loop
// then demands an outcome there and no open handle on r.sys. Further Rigs built inside a lambda
// get only the checks written beside them.
const std::vector<RuleCase> STORAGE_RULES = {
    {"a locked volume only through its locking handle: partition clone through the lock",
     [](Rig& r) {
         // Lock on one handle, write through a second one, as before.
         DevicePtr lock = r.sys->lock_volume_device("V");
         // The open itself is what must be refused, not a later write. `lock` has to stay open
         // until the answer is in, since the refusal comes from its lock on V:, so it is closed
         // only afterwards.
         const bool refused = denied([&] { r.sys->open_volume("V", DeviceOptions{true, false}); });
         lock->close();
         return refused;
     },
     [](Rig& r) {
         r.clone(DriveKind::partition, volume_source(*r.sys, "W"), volume_source(*r.sys, "V"));
         EXPECT_EQ(r.rep.clone_successes(), 1) << r.rep.lines().back();
         EXPECT_TRUE(r.rep.failures().empty());
         // The exact list also rules out a second lock on V: and any lock on the source, which
         // would show up as a further "W".
         EXPECT_EQ(call_args(*r.sys, "lock_volume_device"), (Lines{"V"}));
         EXPECT_TRUE(call_args(*r.sys, "open_volume").empty());  // W: came from its snapshot
         EXPECT_TRUE(r.sys->locked_volumes().empty());
     }},
    {"volume and snapshot reads end at the file system unless extended DASD I/O: "
     "whole-disk clone of the live GPT system disk",
     [](Rig& r) {
         // With extended DASD I/O off, reads stop at the file system's end: C: ends 8 sectors
         // (4096 bytes) before its partition does, D: 2 sectors (1024 bytes). Today's job stands
         // in for the former one here, because the switch alone makes it fail.
         r.sys->set_extended_dasd(false);
         r.clone(DriveKind::disk, disk_source(*r.sys, 0), disk_source(*r.sys, 1));
         r.sys->set_extended_dasd(true);
         return r.has_line("❌ Kopie unvollständig") && r.rep.clone_successes() == 0;
     },
     [](Rig& r) {
         // Read before the job, so the copy is held against what the disk contained when the clone
         // began.
         const std::string source = read_file(r.sys->image_path(0));
         r.clone(DriveKind::disk, disk_source(*r.sys, 0), disk_source(*r.sys, 1));
         EXPECT_EQ(r.rep.clone_successes(), 1);
         // Only the partitions with a letter get a shadow copy, in disk order. The EFI and
         // recovery partitions have no letter and so add no call.
         EXPECT_EQ(call_args(*r.sys, "create_vss_shadow"), (Lines{"C", "D"}));
         // Byte for byte over the source's whole length, the sectors past
         // each file system included; only the sectors the backup GPT's move
         // to the larger target's end rewrites differ: the protective MBR and
         // the primary header (sectors 0 and 1) and the stale backup header
         // in the source's last sector.
         const std::string copy = slice(read_file(r.sys->image_path(1)), 0, source.size());
         // Start of the source's last sector. The comparison runs from byte 1024 up to here,
         // leaving out sectors 0 and 1 and the stale backup header.
         const std::size_t last = source.size() - S;
         // A plain boolean check on the comparison keeps a failure from printing two whole disk
         // images.
         EXPECT_TRUE(copy.substr(2 * S, last - 2 * S) == source.substr(2 * S, last - 2 * S));
         // Sector 1 must differ: if it were equal, the primary header would not have been
         // rewritten for the larger disk.
         EXPECT_NE(copy.substr(S, S), source.substr(S, S));
     }},
    {"a file system smaller than its partition: partition clone copies the partition",
     [](Rig& r) {
         // W:'s file system covers 12 UNIT of a 20 UNIT partition, so with the switch off the last
         // 8 UNIT cannot be read and the copy ends incomplete.
         r.sys->set_extended_dasd(false);
         r.clone(DriveKind::partition, volume_source(*r.sys, "W"), volume_source(*r.sys, "V"));
         r.sys->set_extended_dasd(true);
         return r.has_line("❌ Kopie unvollständig");
     },
     [](Rig& r) {
         const std::string w = volume_bytes(*r.sys, "W");
         DiskSource src = volume_source(*r.sys, "W");
         // Makes the input as small as a volume list would. The job must still plan the
         // partition's 20 UNIT, which the check on `planned` below proves; trusting this size
         // would drop 8 UNIT.
         src.size = 12 * UNIT;  // Get-Volume lists what the file system covers
         r.clone(DriveKind::partition, src, volume_source(*r.sys, "V"));
         EXPECT_EQ(r.rep.clone_successes(), 1);
         EXPECT_EQ(r.planned.load(), 20 * UNIT);
         // V: is 30 UNIT long and W: only 20, so just the front of V: is compared; what lies
         // behind the copy is not looked at.
         EXPECT_TRUE(slice(volume_bytes(*r.sys, "V"), 0, w.size()) == w);
     }},
    {"raw I/O in whole logical sectors: no 512 → 4096 disk clone",
     [](Rig& r) {
         DevicePtr d = r.sys->open_disk(3, DeviceOptions{true, false});
         std::vector<std::uint8_t> sector(512);
         try {
             // Disk 3 has 4096-byte sectors, so offset 512 and length 512 both fall inside a
             // sector, and the write is refused.
             d->write_all_at(512, sector.data(), sector.size());
         } catch (const OsError&) {
             return true;
         }
         return false;
     },
     [](Rig& r) {
         const std::string before = read_file(r.sys->image_path(3));
         r.clone(DriveKind::disk, disk_source(*r.sys, 2), disk_source(*r.sys, 3));
         EXPECT_EQ(r.rep.failures(),
                   (Lines{"❌ Sektorgröße der Quelle (512 Bytes) und des Ziels (4096 Bytes) sind "
                          "verschieden — ein 1:1-Klon ist so nicht möglich, nichts wurde "
                          "geschrieben."}));
         EXPECT_FALSE(r.slot.get());
         EXPECT_TRUE(read_file(r.sys->image_path(3)) == before);
         // This shows only the end state. The empty disk_offline list below is what rules out a
         // disk taken offline and brought back.
         EXPECT_FALSE(r.sys->is_offline(3));
         // Found before the disk was ever taken offline, and counted as refused.
         EXPECT_TRUE(call_args(*r.sys, "disk_offline").empty());
         ASSERT_TRUE(r.rep.outcome());
         EXPECT_TRUE(r.rep.outcome()->refused_before_writing);
     }},
    {"one disk of an ID online: a 1:1 copy stays offline beside its source, its IDs the "
     "source's",
     [](Rig& r) {
         // What the former job did: online the copy; Windows keeps it offline.
         r.sys->disk_offline(1);
         // Builds a 1:1 copy directly in the image file: disk 0 is 32 UNIT long and disk 1 is 40,
         // so 8 UNIT of zeros fill the rest. Both disks then carry the same ID.
         write_file(r.sys->image_path(1),
                    read_file(r.sys->image_path(0)) + std::string(8 * UNIT, '\0'));
         const bool refused = !r.sys->disk_online(1).ok;
         const auto state = r.sys->query_disk_state(1);
         // A failed online call alone could have other causes. The reason `collision` ties the
         // refusal to the shared ID.
         return refused && state && state->offline && state->reason == OfflineReason::collision;
     },
     [](Rig& r) {
         r.clone(DriveKind::disk, disk_source(*r.sys, 0), disk_source(*r.sys, 1));
         EXPECT_EQ(r.rep.clone_successes(), 1);  // the copy itself is whole
         // The job does not try and fail: it makes no online call at all for a copy that keeps its
         // source's IDs.
         EXPECT_TRUE(call_args(*r.sys, "disk_online").empty());
         EXPECT_TRUE(r.sys->is_offline(1));
         const auto copy = r.sys->query_disk_state(1);
         const auto source = r.sys->query_disk_state(0);
         ASSERT_TRUE(copy && source);
         EXPECT_EQ(copy->id, source->id);
         // Without this, two empty IDs would pass as equal in the line above.
         EXPECT_FALSE(copy->id.empty());
         const auto o = r.rep.outcome();
         ASSERT_TRUE(o);
         // Compared as an optional, so an outcome that says nothing about the online state fails
         // too, instead of counting as false.
         EXPECT_EQ(o->online, std::optional<bool>(false));
         EXPECT_TRUE(o->kept_offline);
         ASSERT_EQ(o->problems.size(), 1u);
         EXPECT_NE(o->problems[0].find("bleibt offline, bis die Quelle abgeklemmt ist"),
                   std::string::npos);
         // With new IDs the copy may go online beside its source.
         Rig fresh;
         CloneJobInput in{DriveKind::disk, disk_source(*fresh.sys, 0), disk_source(*fresh.sys, 1),
                          4 * UNIT};
         // The only difference from the job above. It needs its own Rig because disk 1 of `r` is
         // by now an offline copy with the source's ID.
         in.new_disk_ids = true;
         run_clone_job(*fresh.sys, in, fresh.rep, fresh.slot, fresh.planned);
         EXPECT_FALSE(fresh.sys->is_offline(1));
         ASSERT_TRUE(fresh.rep.outcome());
         EXPECT_EQ(fresh.rep.outcome()->online, std::optional<bool>(true));
     }},
    {"a device flushed after its last write before any success",
     [](Rig& r) {
         // Writing without the flush leaves the disk with unwritten data.
         r.sys->disk_offline(3);
         DevicePtr d = r.sys->open_disk(3, DeviceOptions{true, false});
         // One whole sector of disk 3, filled with ones. A shorter buffer would be refused for its
         // length, and the case would never get as far as the missing flush.
         std::vector<std::uint8_t> sector(4096, 1);
         d->write_all_at(0, sector.data(), sector.size());
         d->close();
         // Asked after the close, which shows that closing a handle does not count as a flush.
         const bool unflushed = r.sys->unflushed(3);
         r.sys->disk_online(3);
         return unflushed;
     },
     [](Rig& r) {
         bool clean_at_done = false;
         // The state is sampled at the moment the success line is logged, since a check after the
         // job would also accept a flush that came too late. If the line never appears, the flag
         // stays false and the test fails.
         r.rep.on_log = [&](const std::string& l) {
             if (l.rfind("✅ Klon fertig", 0) == 0) clean_at_done = !r.sys->unflushed(1);
         };
         r.clone(DriveKind::disk, disk_source(*r.sys, 0), disk_source(*r.sys, 1));
         EXPECT_TRUE(clean_at_done);
         // A flush that fails (a device that ran full) is no success, and no "✅" line.
         Rig full;
         // Set before the job starts, so that the flush fails while the writes go through. The
         // fault's own text must then come out as the single failure line.
         full.sys->faults().inject(SimOp::flush, SimFault::os_error("Gerät voll"));
         full.clone(DriveKind::disk, disk_source(*full.sys, 0), disk_source(*full.sys, 1));
         EXPECT_EQ(full.rep.failures(), (Lines{"❌ Gerät voll"}));
         EXPECT_FALSE(full.has_line("✅ Klon fertig"));
         EXPECT_EQ(full.rep.clone_successes(), 0);
         ASSERT_TRUE(full.rep.outcome());
         EXPECT_EQ(full.rep.outcome()->result, JobResult::failed);
     }},
    {"partition records checked before use: a record without Offset",
     [](Rig& r) {
         // Read as 0, such a record put C:'s snapshot over the partition
         // table, and the copy still "succeeded".
         const ShadowCopy c = r.sys->create_vss_shadow("C", {});
         DevicePtr snap = r.sys->open_snapshot(*c.device, DeviceOptions{});
         r.sys->disk_offline(1);
         DevicePtr src = r.sys->open_disk(0, DeviceOptions{});
         DevicePtr dst = r.sys->open_disk(1, DeviceOptions{true, false});
         // The snapshot region is laid at offset 0, though C: really starts at 4 UNIT. For the
         // first 16 UNIT the engine therefore reads C:'s content in place of the disk's partition
         // table and what follows it.
         CloneEngine engine(*src, *dst, 32 * UNIT, {{0, 16 * UNIT, snap.get()}}, 4 * UNIT);
         const bool finished = engine.run({}, {});
         // The engine works on these devices by reference, so they are closed only after its run,
         // and the snapshot's handle before its shadow copy is deleted.
         for (DevicePtr* d : {&snap, &src, &dst}) (*d)->close();
         r.sys->delete_vss_shadow(c.id);
         // The failure here is a silent one: the run reports that it finished, yet the first UNIT
         // of the copy is not the source's.
         return finished && read_file(r.sys->image_path(1)).substr(0, UNIT) !=
                                read_file(r.sys->image_path(0)).substr(0, UNIT);
     },
     [](Rig& r) {
         const std::string before = read_file(r.sys->image_path(1));
         // Four unusable replies for a disk of 32 UNIT: an offset of 0; a length of 0; C: covering
         // 4 to 20 UNIT while D: starts at 19, so they overlap; and C: from 30 to 46 UNIT, past
         // the disk's end. The records hold letter, offset and length in that order.
         for (const std::vector<PartitionRecord>& reply :
              {std::vector<PartitionRecord>{{"C", 0, 16 * UNIT}},
               std::vector<PartitionRecord>{{"C", 4 * UNIT, 0}},
               std::vector<PartitionRecord>{{"C", 4 * UNIT, 16 * UNIT}, {"D", 19 * UNIT, UNIT}},
               std::vector<PartitionRecord>{{"C", 30 * UNIT, 16 * UNIT}}}) {
             Rig bad;
             bad.sys->set_partition_reply(0, reply);
             bad.clone(DriveKind::disk, disk_source(*bad.sys, 0), disk_source(*bad.sys, 1));
             // Inside a lambda an ASSERT leaves only that lambda. It guards the access to element
             // 0 in the next line.
             ASSERT_EQ(bad.rep.failures().size(), 1u);
             EXPECT_EQ(bad.rep.failures()[0].rfind("❌ Partitionsangaben von Disk 0 sind", 0), 0u);
             EXPECT_FALSE(bad.slot.get());
             EXPECT_TRUE(call_args(*bad.sys, "create_vss_shadow").empty());
             EXPECT_TRUE(call_args(*bad.sys, "disk_offline").empty());
             EXPECT_TRUE(read_file(bad.sys->image_path(1)) == before);
             ASSERT_TRUE(bad.rep.outcome());
             EXPECT_EQ(bad.rep.outcome()->result, JobResult::failed);
         }
         // The loop above used Rigs of its own, so one job must still run on `r` to give
         // check_rules an outcome to look at.
         r.sys->set_partition_reply(0, {PartitionRecord{"C", 0, 16 * UNIT}});
         r.clone(DriveKind::disk, disk_source(*r.sys, 0), disk_source(*r.sys, 1));
         EXPECT_EQ(r.rep.clone_successes(), 0);
     }},
    {"diskpart stops at its first error: a read-only target (SAN policy) is cleared before "
     "it is written and before it goes online",
     [](Rig& r) {
         // The former lists: offline without clearing, then online before clearing.
         r.sys->diskpart(1, {"select disk 1", "offline disk"});
         // The disk is offline and opens for writing, but it is still read-only, so the error
         // comes at the write.
         DevicePtr d = r.sys->open_disk(1, DeviceOptions{true, false});
         std::vector<std::uint8_t> sector(512);
         bool write_failed = false;
         try {
             d->write_all_at(0, sector.data(), sector.size());
         } catch (const OsError&) {
             write_failed = true;
         }
         d->close();
         // The list stops at "online disk", which a read-only disk refuses, so the line that would
         // clear the attribute is never reached. That is why the state read next is still both
         // read-only and offline.
         const bool online_failed =
             !r.sys->diskpart(1, {"select disk 1", "online disk", "attributes disk clear readonly"})
                  .ok;
         const auto state = r.sys->query_disk_state(1);
         return write_failed && online_failed && state && state->read_only && state->offline;
     },
     [](Rig& r) {
         CloneJobInput in{DriveKind::disk, disk_source(*r.sys, 2), disk_source(*r.sys, 1),
                          4 * UNIT};
         in.new_disk_ids = true;  // so that the copy goes online beside its source
         run_clone_job(*r.sys, in, r.rep, r.slot, r.planned);
         EXPECT_EQ(r.rep.clone_successes(), 1) << r.rep.lines().back();
         EXPECT_TRUE(r.rep.failures().empty());
         const auto state = r.sys->query_disk_state(1);
         ASSERT_TRUE(state);
         EXPECT_FALSE(state->offline);
         EXPECT_FALSE(state->read_only);
     },
     [](SimMachine& m) { m.disks[1].read_only = true; }},
    {"offline disk is refused for a disk offline already: a target left offline by an "
     "earlier 1:1 clone is wiped",
     [](Rig& r) {
         return !r.sys->diskpart(3, {"select disk 3", "offline disk"}).ok;
     },
     [](Rig& r) {
         EngineSlot<WipeEngine> slot;
         run_wipe_job(*r.sys, WipeJobInput{disk_source(*r.sys, 3), "fast", 4 * UNIT}, r.rep, slot);
         EXPECT_EQ(r.rep.wipe_successes(), 1) << r.rep.lines().back();
         EXPECT_TRUE(r.rep.failures().empty());
         // disk_offline is still called, once, on a disk that is already offline. Unlike the bare
         // diskpart list of the former way, this does not stop the job.
         EXPECT_EQ(call_args(*r.sys, "disk_offline"), (Lines{"3"}));
     },
     [](SimMachine& m) { m.disks[3].offline = true; }},
    {"no write without the volume's lock: a volume kept busy by a program stops the "
     "partition clone before any write",
     [](Rig& r) {
         // The former way: dismount without the lock and write; the busy
         // program's next access mounts the volume again under the writer.
         DevicePtr v = r.sys->open_volume("V", DeviceOptions{true, false});
         // Opening V: for writing without a lock works; the write is what gets refused. denied()
         // accepts access denied alone, so another error would make this case fail.
         const bool refused = denied([&] {
             std::vector<std::uint8_t> sector(512);
             v->write_all_at(0, sector.data(), sector.size());
         });
         v->close();
         return refused;
     },
     [](Rig& r) {
         const std::string before = read_file(r.sys->image_path(1));
         r.clone(DriveKind::partition, volume_source(*r.sys, "W"), volume_source(*r.sys, "V"));
         EXPECT_EQ(r.rep.failures(), (Lines{"❌ Laufwerk V: wird noch verwendet — bitte Programme "
                                            "schließen, die darauf zugreifen."}));
         EXPECT_FALSE(r.slot.get());
         EXPECT_TRUE(read_file(r.sys->image_path(1)) == before);
         EXPECT_TRUE(r.sys->locked_volumes().empty());
         // The source's shadow copy must not outlive a job that stops at the target's lock.
         EXPECT_TRUE(r.sys->live_snapshots().empty());
     },
     [](SimMachine& m) { m.disks[1].partitions[0].busy_volume = true; }},
    {"raw devices uncached (FILE_FLAG_NO_BUFFERING): every handle the engines use, and "
     "every writer on them with sector-aligned buffers",
     [](Rig& r) {
         // A partition-table write from a plain vector onto an uncached handle.
         r.sys->disk_offline(3);
         DevicePtr d = r.sys->open_disk(3, DeviceOptions{true, true});
         // One byte more than a sector, so that data() + 1 still has 4096 bytes behind it. Offset
         // and length are whole sectors, which leaves the odd buffer address as the only reason
         // for the refusal.
         std::vector<std::uint8_t> bytes(4096 + 1);
         bool refused = false;
         try {
             d->write_all_at(0, bytes.data() + 1, 4096);
         } catch (const OsError&) {
             refused = true;
         }
         d->close();
         r.sys->disk_online(3);
         return refused;
     },
     [](Rig& r) {
         RecordingReporter volume, disk, wiped;  // one reporter per job
         run_clone_job(*r.sys,
                       CloneJobInput{DriveKind::partition, volume_source(*r.sys, "W"),
                                     volume_source(*r.sys, "V"), 4 * UNIT},
                       volume, r.slot, r.planned);
         EXPECT_EQ(volume.clone_successes(), 1) << volume.lines().back();
         // New IDs and the backup GPT moved to the larger target: the table
         // code writes through the uncached target handle.
         CloneJobInput in{DriveKind::disk, disk_source(*r.sys, 0), disk_source(*r.sys, 1),
                          4 * UNIT};
         in.new_disk_ids = true;
         run_clone_job(*r.sys, in, disk, r.slot, r.planned);
         EXPECT_EQ(disk.clone_successes(), 1) << disk.lines().back();
         EngineSlot<WipeEngine> wipe;
         // This job reports to r.rep, because check_rules reads the outcome there; the two clones
         // before it have reporters of their own.
         run_wipe_job(*r.sys, WipeJobInput{disk_source(*r.sys, 3), "fast", 4 * UNIT}, r.rep, wipe);
         EXPECT_EQ(r.rep.wipe_successes(), 1) << r.rep.lines().back();
         const auto opens = r.sys->opens();
         ASSERT_FALSE(opens.empty());
         // Covers every open of all three jobs, including handles used only to ask or to read.
         for (const auto& o : opens) EXPECT_TRUE(o.uncached) << o.path;
         // Windows re-reads a rewritten partition table and a wiped disk
         // only when told (IOCTL_DISK_UPDATE_PROPERTIES).
         EXPECT_EQ(call_args(*r.sys, "update_properties"),
                   (Lines{r.sys->disk_device_path(1), r.sys->disk_device_path(3)}));
     }},
    {"a volume's disk extents decide, not its letter: no volume on a protected disk is a "
     "target (the volume holding a booted .vhdx, a data volume beside Windows)",
     [](Rig& r) {
         // Checked by letter only, D: passes: it is not the system volume.
         return r.sys->system_volume_letter() == std::optional<std::string>("C") &&
                r.sys->volume_disks("D") == std::optional<std::set<std::int64_t>>({0}) &&
                r.sys->protected_disks().covers(0);
     },
     [](Rig& r) {
         const std::string before = read_file(r.sys->image_path(0));
         r.clone(DriveKind::partition, volume_source(*r.sys, "W"), volume_source(*r.sys, "D"));
         EXPECT_EQ(r.rep.failures(),
                   (Lines{"❌ Sicherheitsstopp: Ziel-Laufwerk D: liegt auf einer geschützten "
                          "Windows-Platte (Disk 0) — Abbruch, nichts wurde geschrieben."}));
         EXPECT_TRUE(call_args(*r.sys, "lock_volume_device").empty());
         EXPECT_TRUE(read_file(r.sys->image_path(0)) == before);
         // Extents that cannot be asked close the target too.
         Rig unknown;
         // Makes the question for V:'s disks fail. V: lies on the unprotected disk 1 and would
         // otherwise be accepted, so the refusal comes from the unknown answer alone.
         unknown.sys->faults().inject(SimOp::volume_disks, SimFault::fail());
         unknown.clone(DriveKind::partition, volume_source(*unknown.sys, "W"),
                       volume_source(*unknown.sys, "V"));
         ASSERT_EQ(unknown.rep.failures().size(), 1u);
         EXPECT_EQ(unknown.rep.failures()[0].rfind("❌ Sicherheitsstopp: Die Platte von Ziel-"
                                                   "Laufwerk V: lässt sich nicht bestimmen",
                                                   0),
                   0u);
         // The lists leave it out as well.
         InventorySnapshot snap;
         snap.volumes = r.sys->query_volumes();
         snap.boot_disk = 0;
         snap.protected_disks = r.sys->protected_disks();
         for (const VolumeRecord& v : snap.volumes)
             if (const auto d = r.sys->volume_disks(*v.DriveLetter))
                 snap.volume_disks[*v.DriveLetter] = *d;
         Lines targets;
         for (const DiskSource& t : volume_sources(snap, true, "C:"))
             targets.push_back(*t.letter());
         // C: and D: both drop out because they lie on protected disk 0. A filter by system letter
         // alone would have left D: in the list.
         EXPECT_EQ(targets, (Lines{"V", "W"}));
     }},
    {"only media errors are unreadable sectors: a source disk unplugged mid-copy",
     [](Rig& r) {
         DevicePtr d = r.sys->open_disk(2, DeviceOptions{});
         std::vector<std::uint8_t> chunk(4 * UNIT);
         // Uses up the 4 UNIT after which the disk vanishes, so the very next sector read meets
         // the removed device.
         d->read_at(0, chunk.data(), chunk.size());
         const bool fails = read_fails_not_denied(*d, 4 * UNIT);
         d->close();
         return fails;
     },
     [](Rig& r) {
         r.clone(DriveKind::disk, disk_source(*r.sys, 2), disk_source(*r.sys, 1));
         expect_failed_with(r, "Gerät wurde entfernt");
         EXPECT_TRUE(r.sys->live_snapshots().empty());
     },
     [](SimMachine& m) { m.disks[2].vanish_after_bytes = 4 * UNIT; }},
    {"only media errors are unreadable sectors: a shadow copy Windows deleted mid-copy",
     [](Rig& r) {
         const ShadowCopy c = r.sys->create_vss_shadow("W", {});
         DevicePtr d = r.sys->open_snapshot(*c.device, DeviceOptions{});
         std::vector<std::uint8_t> sector(512);
         // The first read succeeds and the shadow copy is gone by the second, so the loss falls in
         // the middle of the copy.
         d->read_at(0, sector.data(), sector.size());
         const bool fails = read_fails_not_denied(*d, 512);
         d->close();
         r.sys->delete_vss_shadow(c.id);
         return fails;
     },
     [](Rig& r) {
         r.clone(DriveKind::partition, volume_source(*r.sys, "W"), volume_source(*r.sys, "V"));
         // Besides the text, this checks that no sector was counted as unreadable: a lost shadow
         // copy must end the job, not be filled in as bad sectors.
         expect_failed_with(r, "Schattenkopie wurde vom System gelöscht");
         EXPECT_TRUE(r.sys->locked_volumes().empty());
     },
     [](SimMachine& m) { m.disks[2].partitions[0].snapshot_vanishes = true; }},
    {"a shadow copy answers no sector-size query: opened with its disk's 4096-byte sectors, "
     "the rescue reads single sectors of a 4Kn volume in whole ones",
     [](Rig& r) {
         // Opened as the former jobs did, the snapshot says 512, and a
         // single-sector read of that size is refused (invalid parameter).
         const ShadowCopy c = r.sys->create_vss_shadow("X", {});
         DevicePtr snap = r.sys->open_snapshot(*c.device, DeviceOptions{false, true});
         const bool says_512 = snap->sector_size() == 512;
         // Reads 512 bytes at offset 512, which is what a rescue trusting the reported size would
         // do on a disk with 4096-byte sectors.
         const bool refused = read_fails_not_denied(*snap, 512);
         snap->close();
         r.sys->delete_vss_shadow(c.id);
         return says_512 && refused;
     },
     [](Rig& r) {
         // One unreadable 4096-byte sector inside X: (disk 3), copied whole
         // and through a volume clone; each reads around exactly that sector.
         // (the volume first: the disk's copy then stays offline, with Y: on it)
         RecordingReporter volume;
         run_clone_job(*r.sys,
                       CloneJobInput{DriveKind::partition, volume_source(*r.sys, "X"),
                                     volume_source(*r.sys, "Y"), 4 * UNIT},
                       volume, r.slot, r.planned);
         r.clone(DriveKind::disk, disk_source(*r.sys, 3), disk_source(*r.sys, 4));
         for (const RecordingReporter* rep : {&r.rep, &volume}) {
             const auto o = rep->outcome();
             ASSERT_TRUE(o);
             EXPECT_EQ(o->result, JobResult::ok) << rep->lines().back();
             // One sector of 4096 bytes, not eight of 512: the count follows the disk's real
             // sector size.
             EXPECT_EQ(o->unreadable_sectors, 1u);
             EXPECT_EQ(o->unreadable_bytes, 4096u);
         }
         ASSERT_TRUE(volume.outcome());
         // The bad range lies at 6 UNIT on the disk and X: starts at 2 UNIT, so within the volume
         // it is found at 4 UNIT.
         EXPECT_EQ(volume.outcome()->unreadable, (std::vector<ByteRange>{{4 * UNIT, 4096}}));
     },
     [](SimMachine& m) {
         m.disks[3].partitions = {part("X", 2, 16, "Daten", "NTFS")};
         m.disks[3].bad_ranges = {{6 * UNIT, 4096}};
         // The target needs 4096-byte sectors as well, or the disk clone would be refused for
         // differing sizes. Its 40 UNIT match disk 3, and Y: with 30 UNIT has room for X: with 16.
         SimDisk d4 = disk(4, "GPT", 40, 4096);
         d4.partitions = {part("Y", 2, 30, "Ziel", "NTFS")};
         m.disks.push_back(d4);
     }},
    {"offline disk is refused on removable media: a USB stick target is cloned onto and "
     "wiped with its volumes locked and dismounted instead",
     [](Rig& r) {
         return !r.sys->diskpart(1, {"select disk 1", "offline disk"}).ok;
     },
     [](Rig& r) {
         CloneJobInput in{DriveKind::disk, disk_source(*r.sys, 2), disk_source(*r.sys, 1),
                          4 * UNIT};
         in.new_disk_ids = true;
         run_clone_job(*r.sys, in, r.rep, r.slot, r.planned);
         EXPECT_EQ(r.rep.clone_successes(), 1) << r.rep.lines().back();
         EXPECT_TRUE(r.rep.failures().empty());
         EXPECT_TRUE(r.has_line("🔒 Ziel-Platte (Disk 1) ist ein Wechseldatenträger"));
         EXPECT_EQ(call_args(*r.sys, "lock_volume_device"), (Lines{"V"}));
         // Starts at 1 UNIT, where W: begins, because the partition table in front of it was given
         // new IDs and differs on purpose.
         EXPECT_TRUE(slice(read_file(r.sys->image_path(1)), UNIT, 20 * UNIT) ==
                     slice(read_file(r.sys->image_path(2)), UNIT, 20 * UNIT));
         // The copy's volume, as Windows read the new table, is locked for the wipe.
         const SimMachine now = r.sys->machine();
         // V: is gone from disk 1 and the source's one partition has taken its place. Its letter
         // is read from the machine, not assumed, for the lock check further down.
         ASSERT_EQ(now.disks[1].partitions.size(), 1u);
         const std::string copy_letter = now.disks[1].partitions[0].letter;
         RecordingReporter wiped;
         EngineSlot<WipeEngine> slot;
         run_wipe_job(*r.sys, WipeJobInput{disk_source(*r.sys, 1), "fast", 4 * UNIT}, wiped, slot);
         EXPECT_EQ(wiped.wipe_successes(), 1) << wiped.lines().back();
         // The call list runs on over both jobs: V: was locked for the clone, the copy's own
         // volume for the wipe.
         EXPECT_EQ(call_args(*r.sys, "lock_volume_device"), (Lines{"V", copy_letter}));
         EXPECT_TRUE(call_args(*r.sys, "disk_offline").empty());
         EXPECT_TRUE(call_args(*r.sys, "disk_online").empty());
         EXPECT_TRUE(r.sys->locked_volumes().empty());
         EXPECT_EQ(read_file(r.sys->image_path(1)), std::string(40 * UNIT, '\0'));
     },
     [](SimMachine& m) {
         m.disks[1].removable = true;
         m.disks[1].bus_type = "USB";
     }},
};

// One test runs the whole table, and the trace names the rule that failed. A job that leaves no
// outcome ends check_rules at once, so the rules after it are not run.
TEST(WindowsRules, EachRuleStopsTheFormerWayAndTheJobKeepsIt) {
    check_rules(STORAGE_RULES);
}

}  // namespace
}  // namespace velmora::test
