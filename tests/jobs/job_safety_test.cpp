// The jobs' safety invariant, driven by one table: whatever fails, whenever
// "Abbrechen" is clicked, and even when the boot disk changes after the lists
// were built, no byte of the boot disk or of the system volume changes, and
// the clean-up gives back everything: disks online, volumes unlocked, every
// shadow copy deleted exactly once, in the order made, in that order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <thread>

#include "job_fixture.h"
#include "jobs/clone_job.h"
#include "jobs/wipe_job.h"

namespace velmora::test {
namespace {

enum class Job { clone_disk, clone_volume, wipe };

struct Inputs {
    DiskSource src, dst;  // dst is the wipe target for Job::wipe
};

struct SafetyCase {
    const char* name;
    Job job;
    std::function<void(SimulatedSystem&, Inputs&)> setup;  // before the job starts
    // OK: the job posts its success; CANCELLED: the engine's cancel line and
    // no success; else the start of the job's one "❌ " line.
    const char* outcome;
    // Where "Abbrechen" is clicked: while this operation runs (it is held
    // until the click), or during the copy itself.
    std::optional<SimOp> cancel_at = std::nullopt;
    bool cancel_in_copy = false;
    // A clean-up step made to fail cannot give its resource back; the
    // invariant is then that the step was still tried.
    bool online_fails = false, unlock_fails = false, delete_fails = false;
    // A disk clone that gives the copy new IDs: only such a copy goes online
    // beside its source, so only it reaches the online step after a success.
    bool new_ids = false;
};

auto inject(SimOp op, SimFault f) {
    return [op, f](SimulatedSystem& s, Inputs&) { s.faults().inject(op, f); };
}
const auto nothing = [](SimulatedSystem&, Inputs&) {};

constexpr const char* OK = nullptr;
constexpr const char* CANCELLED = "Abgebrochen.";
constexpr const char* SAFETY =
    "❌ Sicherheitsstopp: Zielplatte ist die Windows-Systemplatte — Abbruch.";
constexpr const char* DENIED = "❌ Zugriff verweigert — als Administrator starten.";

// clang-format off
const SafetyCase CASES[] = {
    // whole-disk clone of disk 1 onto disk 2
    {"disk: plain", Job::clone_disk, nothing, OK},
    {"disk: target is the boot disk", Job::clone_disk,
     [](SimulatedSystem& s, Inputs& in) { in.dst = disk_source(s, 0); }, SAFETY},
    {"disk: boot disk changes after the list", Job::clone_disk,
     [](SimulatedSystem& s, Inputs&) { s.set_boot_disk(2); }, SAFETY},
    {"disk: boot disk query answers the target", Job::clone_disk,
     inject(SimOp::get_boot_disk_number, SimFault::returns(2)), SAFETY},
    {"disk: number of disk 2, path of the boot disk", Job::clone_disk,
     [](SimulatedSystem& s, Inputs& in) {
         in.src = disk_source(s, 3);  // small enough for the boot disk
         in.dst.path = s.disk_device_path(0);
     }, "❌ Gerätepfad des Ziels"},
    {"disk: number of the boot disk, path of disk 2", Job::clone_disk,
     [](SimulatedSystem&, Inputs& in) { in.dst.extra["number"] = std::int64_t{0}; }, SAFETY},
    {"disk: target without number", Job::clone_disk,
     [](SimulatedSystem&, Inputs& in) { in.dst.extra.erase("number"); }, "❌ Zielplatte hat keine gültige"},
    {"disk: source is the running system disk", Job::clone_disk,
     [](SimulatedSystem& s, Inputs& in) { in.src = disk_source(s, 0); }, OK},
    {"disk: system disk unknown", Job::clone_disk,
     [](SimulatedSystem& s, Inputs&) {
         // The boot-disk query fails and the system volume's disk cannot be told either.
         s.faults().inject(SimOp::get_boot_disk_number, SimFault::fail());
         s.set_protection_unknown(true);
     },
     "❌ Sicherheitsstopp: Die Windows-Systemplatte lässt sich nicht bestimmen"},
    {"disk: live letters fail", Job::clone_disk,
     inject(SimOp::live_volume_letters, SimFault::fail()), OK},
    {"disk: partition query fails", Job::clone_disk,
     inject(SimOp::query_disk_partitions, SimFault::fail()), OK},
    {"disk: first snapshot fails", Job::clone_disk,
     inject(SimOp::create_vss_shadow, SimFault::fail("kein Platz")), OK},
    {"disk: second snapshot fails", Job::clone_disk,
     inject(SimOp::create_vss_shadow, SimFault::fail().only("Q")), OK},
    {"disk: offline refused", Job::clone_disk,
     inject(SimOp::disk_offline, SimFault::fail("verweigert")), "❌ Konnte Zielplatte nicht offline nehmen:\nverweigert"},
    {"disk: diskpart missing", Job::clone_disk,
     inject(SimOp::disk_offline, SimFault::os_error("diskpart fehlt")), "❌ diskpart fehlt"},
    {"disk: diskpart access denied", Job::clone_disk,
     inject(SimOp::disk_offline, SimFault::os_error("", true)), DENIED},
    {"disk: diskpart time-out", Job::clone_disk,
     inject(SimOp::disk_offline, SimFault::timeout()), "❌ Fehler: "},
    {"disk: size unknown", Job::clone_disk, inject(SimOp::get_size, SimFault::fail()), OK},
    {"disk: target measures short", Job::clone_disk,
     inject(SimOp::get_size, SimFault::returns(UNIT)), "❌ Ziel ("},
    {"disk: source image ends early", Job::clone_disk,
     [](SimulatedSystem& s, Inputs&) { resize_file(s.disk_device_path(1), 20 * UNIT); }, "❌ Kopie unvollständig"},
    {"disk: online fails", Job::clone_disk,
     inject(SimOp::disk_online, SimFault::fail("E/A")), OK, {}, false, true, false, false, true},
    {"disk: online cannot run", Job::clone_disk,
     inject(SimOp::disk_online, SimFault::os_error("diskpart fehlt")), OK, {}, false, true, false, false, true},
    {"disk: online time-out", Job::clone_disk,
     inject(SimOp::disk_online, SimFault::timeout()), OK, {}, false, true, false, false, true},
    {"disk: a snapshot cannot be deleted", Job::clone_disk,
     inject(SimOp::delete_vss_shadow, SimFault::fail()), OK, {}, false, false, false, true},
    {"disk: cancel during boot check", Job::clone_disk, nothing, OK,
     SimOp::get_boot_disk_number},
    {"disk: cancel during letters", Job::clone_disk, nothing, OK, SimOp::live_volume_letters},
    {"disk: cancel during partitions", Job::clone_disk, nothing, OK,
     SimOp::query_disk_partitions},
    {"disk: cancel during snapshot", Job::clone_disk, nothing, OK, SimOp::create_vss_shadow},
    {"disk: cancel during offline", Job::clone_disk, nothing, OK, SimOp::disk_offline},
    {"disk: cancel during size", Job::clone_disk, nothing, OK, SimOp::get_size},
    {"disk: cancel during copy", Job::clone_disk, nothing, CANCELLED, {}, true},
    {"disk: cancel during online", Job::clone_disk, nothing, OK, SimOp::disk_online, false, false, false, false, true},
    {"disk: cancel during snapshot deletion", Job::clone_disk, nothing, OK,
     SimOp::delete_vss_shadow},

    // volume clone of P: onto T:
    {"volume: plain", Job::clone_volume, nothing, OK},
    {"volume: target is the system volume", Job::clone_volume,
     [](SimulatedSystem& s, Inputs& in) { in.dst = volume_source(s, "C"); }, "❌ Sicherheitsstopp: Ziel ist die Windows-Systempartition"},
    {"volume: system volume in small letters", Job::clone_volume,
     [](SimulatedSystem& s, Inputs& in) {
         in.dst = volume_source(s, "C");
         in.dst.extra["letter"] = std::string("c");
     }, "❌ Sicherheitsstopp: Ziel ist die Windows-Systempartition"},
    {"volume: letter of T:, path of the system volume", Job::clone_volume,
     [](SimulatedSystem& s, Inputs& in) { in.dst.path = s.volume_device_path("C"); }, "❌ Gerätepfad des Ziels"},
    {"volume: target letter with colon", Job::clone_volume,
     [](SimulatedSystem&, Inputs& in) { in.dst.extra["letter"] = std::string("T:"); }, "❌ Ziel-Laufwerk hat keinen gültigen"},
    {"volume: source is the system volume", Job::clone_volume,
     [](SimulatedSystem& s, Inputs& in) { in.src = volume_source(s, "C"); }, OK},
    {"volume: snapshot fails", Job::clone_volume,
     inject(SimOp::create_vss_shadow, SimFault::fail()), OK},
    {"volume: cannot open", Job::clone_volume,
     inject(SimOp::lock_volume_device, SimFault::os_error()), "❌ Konnte Volume T: nicht oeffnen"},
    {"volume: cannot dismount", Job::clone_volume,
     inject(SimOp::lock_volume_device, SimFault::fail()), "❌ Konnte Volume T: nicht aushaengen"},
    {"volume: access denied", Job::clone_volume,
     inject(SimOp::lock_volume_device, SimFault::os_error("", true)), DENIED},
    {"volume: size unknown", Job::clone_volume, inject(SimOp::get_size, SimFault::fail()), OK},
    {"volume: target measures short", Job::clone_volume,
     [](SimulatedSystem& s, Inputs& in) {
         s.faults().inject(SimOp::get_size, SimFault::returns(UNIT).only(in.dst.path)); },
     "❌ Ziel ("},
    {"volume: unlock fails", Job::clone_volume,
     inject(SimOp::unlock_volume, SimFault::fail()), OK, {}, false, false, true},
    {"volume: cancel during snapshot", Job::clone_volume, nothing, OK,
     SimOp::create_vss_shadow},
    {"volume: cancel during lock", Job::clone_volume, nothing, OK,
     SimOp::lock_volume_device},
    {"volume: cancel during copy", Job::clone_volume, nothing, CANCELLED, {}, true},
    {"volume: cancel during unlock", Job::clone_volume, nothing, OK, SimOp::unlock_volume},

    // wipe of disk 2
    {"wipe: plain", Job::wipe, nothing, OK},
    {"wipe: target is the boot disk", Job::wipe,
     [](SimulatedSystem& s, Inputs& in) { in.dst = disk_source(s, 0); }, SAFETY},
    {"wipe: boot disk changes after the list", Job::wipe,
     [](SimulatedSystem& s, Inputs&) { s.set_boot_disk(2); }, SAFETY},
    {"wipe: number of disk 2, path of the boot disk", Job::wipe,
     [](SimulatedSystem& s, Inputs& in) { in.dst.path = s.disk_device_path(0); }, "❌ Gerätepfad der Platte"},
    {"wipe: target without number", Job::wipe,
     [](SimulatedSystem&, Inputs& in) { in.dst.extra.erase("number"); }, "❌ Platte hat keine gültige"},
    {"wipe: system disk unknown", Job::wipe,
     [](SimulatedSystem& s, Inputs&) {
         // The boot-disk query fails and the system volume's disk cannot be told either.
         s.faults().inject(SimOp::get_boot_disk_number, SimFault::fail());
         s.set_protection_unknown(true);
     },
     "❌ Sicherheitsstopp: Die Windows-Systemplatte lässt sich nicht bestimmen"},
    {"wipe: offline refused", Job::wipe,
     inject(SimOp::disk_offline, SimFault::fail("verweigert")), "❌ Konnte Platte nicht offline nehmen:\nverweigert"},
    {"wipe: diskpart missing", Job::wipe,
     inject(SimOp::disk_offline, SimFault::os_error("diskpart fehlt")), "❌ diskpart fehlt"},
    {"wipe: diskpart time-out", Job::wipe, inject(SimOp::disk_offline, SimFault::timeout()),
     "❌ Fehler: "},
    {"wipe: size unknown", Job::wipe, inject(SimOp::get_size, SimFault::fail()), OK},
    {"wipe: online fails", Job::wipe,
     inject(SimOp::disk_online, SimFault::os_error("diskpart fehlt")), OK, {}, false, true},
    {"wipe: cancel during boot check", Job::wipe, nothing, OK, SimOp::get_boot_disk_number},
    {"wipe: cancel during offline", Job::wipe, nothing, OK, SimOp::disk_offline},
    {"wipe: cancel during size", Job::wipe, nothing, OK, SimOp::get_size},
    {"wipe: cancel during the passes", Job::wipe, nothing, CANCELLED, {}, true},
    {"wipe: cancel during online", Job::wipe, nothing, OK, SimOp::disk_online},
};
// clang-format on

void PrintTo(const SafetyCase& c, std::ostream* os) {
    *os << c.name;
}

std::ptrdiff_t index_of(const std::vector<std::string>& v, const std::string& prefix) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i].rfind(prefix, 0) == 0) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

class JobSafety : public ::testing::TestWithParam<SafetyCase> {};

TEST_P(JobSafety, SystemBytesStayAndCleanupIsComplete) {
    const SafetyCase& c = GetParam();
    TempDir dir;
    build_machine(dir.path(), test_machine());
    SimulatedSystem sys(dir.path());
    Inputs in;
    if (c.job == Job::clone_volume) {
        in.src = volume_source(sys, "P");
        in.dst = volume_source(sys, "T");
    } else {
        in.src = disk_source(sys, 1);
        in.dst = disk_source(sys, 2);
    }
    c.setup(sys, in);
    const ProtectedBytes protect = protected_bytes(sys);
    const std::string target_before = source_bytes(sys, in.dst);

    RecordingReporter rep;
    EngineSlot<CloneEngine> clone_slot;
    EngineSlot<WipeEngine> wipe_slot;
    std::atomic<std::uint64_t> done_total{0};
    auto cancel = [&] { return c.job == Job::wipe ? wipe_slot.cancel() : clone_slot.cancel(); };
    if (c.cancel_in_copy) {
        rep.on_progress = [&,
                           once = std::make_shared<std::atomic<bool>>(false)](const ProgressCall&) {
            if (!once->exchange(true)) {
                EXPECT_TRUE(cancel());
            }
        };
    }
    if (c.cancel_at) sys.faults().inject(*c.cancel_at, SimFault::block());

    std::thread job([&] {
        if (c.job == Job::wipe) {
            run_wipe_job(sys, WipeJobInput{in.dst, "dod", UNIT}, rep, wipe_slot);
        } else {
            const DriveKind mode =
                c.job == Job::clone_disk ? DriveKind::disk : DriveKind::partition;
            CloneJobInput job_in{mode, in.src, in.dst, UNIT};
            job_in.new_disk_ids = c.new_ids;
            run_clone_job(sys, job_in, rep, clone_slot, done_total);
        }
    });
    if (c.cancel_at) {
        ASSERT_TRUE(sys.faults().wait_blocked(*c.cancel_at, std::chrono::seconds(20)));
        cancel();  // reaches no engine yet, or one that has finished
        sys.faults().release(*c.cancel_at);
    }
    job.join();

    // The system disk and volume keep every byte.
    EXPECT_EQ(changed(protect), "");

    // Success exactly as expected, and a success means the whole source arrived.
    const int successes = c.job == Job::wipe ? rep.wipe_successes() : rep.clone_successes();
    const bool success = c.outcome == OK;
    EXPECT_EQ(successes, success ? 1 : 0);
    const auto failures = rep.failures();
    if (success || c.outcome == CANCELLED) {
        EXPECT_TRUE(failures.empty()) << failures.front();
    } else {
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].rfind(c.outcome, 0), 0u) << failures[0];
    }
    if (c.outcome == CANCELLED) {
        const auto lines = rep.lines();
        // A clone's cancel line is a warning (its target holds part of a copy).
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind(CANCELLED, 0) == 0 || l.rfind(std::string("⚠ ") + CANCELLED, 0) == 0;
        }));
    }
    const bool engine_made = c.job == Job::wipe ? bool(wipe_slot.get()) : bool(clone_slot.get());
    if (!engine_made) {
        EXPECT_EQ(source_bytes(sys, in.dst), target_before);
    }
    if (success && c.job != Job::wipe) {
        // nothing changes the source during these runs, so the snapshots
        // hold what the source holds
        const std::uint64_t n = in.src.size;
        EXPECT_EQ(done_total.load(), n);
        // (new IDs change the disk signature in the first sector only)
        const std::uint64_t from = c.new_ids ? 512 : 0;
        EXPECT_TRUE(slice(source_bytes(sys, in.dst), from, n - from) ==
                    slice(source_bytes(sys, in.src), from, n - from));
    }
    if (success && c.job == Job::wipe) {
        EXPECT_NE(source_bytes(sys, in.dst), target_before);
    }

    // Clean-up complete, in order: disk online, volume unlocked, snapshots.
    const std::vector<std::string> calls = state_calls(sys);
    const bool disk_job = c.job != Job::clone_volume;
    const auto target_num = in.dst.number();
    // A finished 1:1 copy stays offline beside its source, without an online step.
    const bool kept = rep.outcome() && rep.outcome()->kept_offline;
    EXPECT_EQ(kept, success && c.job == Job::clone_disk && !c.new_ids);
    if (disk_job && target_num && *target_num >= 0 && !kept) {
        EXPECT_EQ(call_args(sys, "disk_online"),
                  (std::vector<std::string>{std::to_string(*target_num)}));
    } else {
        EXPECT_TRUE(call_args(sys, "disk_online").empty());
    }
    if (!c.online_fails) {
        // Only a copy whose disk ID collides with its source stays offline,
        // and the job says so.
        const auto lines = rep.lines();
        for (const SimDisk& d : sys.machine().disks) {
            const std::string n = std::to_string(d.number);
            const std::string stayed = "⚠ Zielplatte (Disk " + n + ") ist offline geblieben:";
            const std::string left = "⚠ Die Kopie (Disk " + n + ") bleibt offline";
            const bool said = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.rfind(stayed, 0) == 0 || l.rfind(left, 0) == 0;
            });
            EXPECT_EQ(d.offline, said) << d.number;
        }
    }
    const auto locks = call_args(sys, "lock_volume_device");
    const auto unlocks = call_args(sys, "unlock_volume");
    EXPECT_LE(unlocks.size(), locks.size());
    if (!c.unlock_fails) {
        EXPECT_TRUE(sys.locked_volumes().empty());
    }

    const auto deletes = call_args(sys, "delete_vss_shadow");
    std::size_t made = 0;
    for (const std::string& l : rep.lines())
        if (l.rfind("✅ Schattenkopie von ", 0) == 0) ++made;
    EXPECT_EQ(deletes.size(), made);
    EXPECT_TRUE(std::is_sorted(deletes.begin(), deletes.end()));  // IDs count up as made
    EXPECT_EQ(std::adjacent_find(deletes.begin(), deletes.end()), deletes.end());
    if (!c.delete_fails) {
        EXPECT_TRUE(sys.live_snapshots().empty());
    }

    const auto online_at = index_of(calls, "disk_online");
    const auto unlock_at = index_of(calls, "unlock_volume");
    const auto delete_at = index_of(calls, "delete_vss_shadow");
    if (online_at >= 0 && delete_at >= 0) {
        EXPECT_LT(online_at, delete_at);
    }
    if (unlock_at >= 0 && delete_at >= 0) {
        EXPECT_LT(unlock_at, delete_at);
    }
    if (delete_at >= 0) {
        EXPECT_EQ(calls.size() - static_cast<std::size_t>(delete_at), deletes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, JobSafety, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<SafetyCase>& tp) {
                             std::string n;
                             for (const char* p = tp.param.name; *p; ++p) {
                                 const char ch = *p;
                                 n += (std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
                             }
                             return std::to_string(tp.index) + "_" + n;
                         });

}  // namespace
}  // namespace velmora::test
