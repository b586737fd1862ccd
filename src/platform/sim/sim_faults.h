// Fault injection and the call log of the simulated machine: tests tell an
// operation to fail in a chosen way, or to block until released, and read
// back which operations ran with which argument, in order. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The operations of the System interface, named as their methods.
enum class SimOp {
    get_boot_disk_number,
    query_disks,
    query_volumes,
    query_disk_media_types,
    live_volume_letters,
    query_disk_partitions,
    create_vss_shadow,
    delete_vss_shadow,
    disk_offline,
    disk_online,
    query_disk_state,
    volume_disks,
    get_size,  // a handle's length query (Device::size())
    open_disk,
    open_volume,
    open_snapshot,
    lock_volume_device,
    unlock_volume,      // a locking handle closed (logged only; closing always unlocks)
    flush,              // a device flush
    update_properties,  // a disk told to read its partition table again (logged only)
    // A copied Windows' start: the files looked at, a letter lent and taken
    // back, bcdboot (its arguments as one line), the copy's hive loaded (its
    // path), "\DosDevices\C:" set (the value in hex) and the hive unloaded.
    volume_start_files,
    assign_letter,
    remove_letter,
    bcdboot,
    load_hive,
    set_mounted_device,
    unload_hive,
};

const char* sim_op_name(SimOp op);

struct SimFault {
    enum class Kind {
        // Throw OsError(code, message, access_denied). An empty message means the
        // operation's own text (for lock_volume_device: "nicht oeffnen").
        os_error,
        // Throw ProcessTimeout(message) (diskpart run past its limit).
        timeout,
        // The operation's own failure result, nothing thrown:
        //   disk_offline/disk_online: ok false, `message` as diskpart's output;
        //   create_vss_shadow: the reply {ok: false, err: message} (err empty → no detail);
        //   the queries: their empty result (boot disk -1);
        //   lock_volume_device: the "nicht aushaengen" error;
        //   open_*: the device cannot be opened; flush: the flush fails (device full);
        //   delete_vss_shadow: the call does nothing.
        // (get_size alone throws: an OsError, the length cannot be read.)
        fail,
        // get_boot_disk_number returns `value`; get_size returns `value`, and a
        // larger one makes the device that long from then on.
        value,
        // The call waits until release(op), then goes on normally (or with the
        // next matching fault).
        block,
    };

    Kind kind = Kind::fail;
    std::string message;
    std::int64_t code = 0;
    bool access_denied = false;
    std::int64_t value = 0;
    int times = 1;                   // calls this fault applies to; -1 for every call
    std::optional<std::string> arg;  // only calls with this argument (as logged)

    static SimFault os_error(std::string message = {}, bool access_denied = false,
                             std::int64_t code = 5);
    static SimFault timeout(std::string message = "Zeitlimit überschritten");
    static SimFault fail(std::string message = {});
    static SimFault returns(std::int64_t value);
    static SimFault block();
    SimFault& always() {
        times = -1;
        return *this;
    }
    SimFault& count(int n) {
        times = n;
        return *this;
    }
    SimFault& only(std::string argument) {
        arg = std::move(argument);
        return *this;
    }
};

struct SimCall {
    std::string op;   // the method name, e.g. "disk_online"
    std::string arg;  // its argument as text ("2", "C", a snapshot ID, a path); may be empty
    bool operator==(const SimCall&) const = default;
};

class SimFaults {
  public:
    // Faults for one operation apply in the order they were injected; a call
    // takes the first one whose `arg` matches and uses up one of its `times`.
    void inject(SimOp op, SimFault fault);
    void clear();

    // Logs the call and returns the fault it has to show, if any. A `block`
    // fault is handled here: the call waits until released.
    std::optional<SimFault> enter(SimOp op, const std::string& arg);

    // Lets every call blocked at `op` (now or later, until the next block
    // fault is injected) go on.
    void release(SimOp op);
    // Waits until a call is blocked at `op`; false when `limit` passes first.
    bool wait_blocked(SimOp op, std::chrono::milliseconds limit);

    std::vector<SimCall> calls() const;
    void clear_calls();

  private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::map<SimOp, std::vector<SimFault>> faults_;
    std::map<SimOp, bool> released_;
    std::map<SimOp, int> blocked_;
    std::vector<SimCall> calls_;
};

}  // namespace velmora
