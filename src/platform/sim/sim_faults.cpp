// The simulated machine's operation names, its fault kinds, and the
// thread-safe injection table and call log behind SimFaults.
#include "platform/sim/sim_faults.h"

namespace velmora {

// enter() stores this text as SimCall::op, so changing a string changes what readers of the call
// log see.
const char* sim_op_name(SimOp op) {
    switch (op) {
        case SimOp::get_boot_disk_number:
            return "get_boot_disk_number";
        case SimOp::query_disks:
            return "query_disks";
        case SimOp::query_volumes:
            return "query_volumes";
        case SimOp::query_disk_media_types:
            return "query_disk_media_types";
        case SimOp::live_volume_letters:
            return "live_volume_letters";
        case SimOp::query_disk_partitions:
            return "query_disk_partitions";
        case SimOp::create_vss_shadow:
            return "create_vss_shadow";
        case SimOp::delete_vss_shadow:
            return "delete_vss_shadow";
        case SimOp::disk_offline:
            return "disk_offline";
        case SimOp::disk_online:
            return "disk_online";
        case SimOp::query_disk_state:
            return "query_disk_state";
        case SimOp::volume_disks:
            return "volume_disks";
        case SimOp::update_properties:
            return "update_properties";
        case SimOp::volume_start_files:
            return "volume_start_files";
        case SimOp::assign_letter:
            return "assign_letter";
        case SimOp::remove_letter:
            return "remove_letter";
        case SimOp::bcdboot:
            return "bcdboot";
        case SimOp::load_hive:
            return "load_hive";
        case SimOp::set_mounted_device:
            return "set_mounted_device";
        case SimOp::unload_hive:
            return "unload_hive";
        case SimOp::get_size:
            return "get_size";
        case SimOp::open_disk:
            return "open_disk";
        case SimOp::open_volume:
            return "open_volume";
        case SimOp::open_snapshot:
            return "open_snapshot";
        case SimOp::lock_volume_device:
            return "lock_volume_device";
        case SimOp::unlock_volume:
            return "unlock_volume";
        case SimOp::flush:
            return "flush";
    }
    // Reached only by a value that is no enumerator, as each one returns above.
    return "?";
}

SimFault SimFault::os_error(std::string message, bool access_denied, std::int64_t code) {
    SimFault f;
    f.kind = Kind::os_error;
    f.message = std::move(message);
    f.access_denied = access_denied;
    f.code = code;
    return f;
}

SimFault SimFault::timeout(std::string message) {
    SimFault f;
    f.kind = Kind::timeout;
    f.message = std::move(message);
    return f;
}

SimFault SimFault::fail(std::string message) {
    SimFault f;
    f.kind = Kind::fail;
    f.message = std::move(message);
    return f;
}

SimFault SimFault::returns(std::int64_t value) {
    SimFault f;
    f.kind = Kind::value;
    f.value = value;
    return f;
}

SimFault SimFault::block() {
    SimFault f;
    f.kind = Kind::block;
    return f;
}

void SimFaults::inject(SimOp op, SimFault fault) {
    std::lock_guard lock(mu_);
    // Withdraws an earlier release; otherwise the new block fault would let its call straight
    // through.
    if (fault.kind == SimFault::Kind::block) released_[op] = false;
    faults_[op].push_back(std::move(fault));
}

void SimFaults::clear() {
    std::lock_guard lock(mu_);
    faults_.clear();
    // Calls waiting in enter() must not hang once their faults are gone. Each has an entry here,
    // since inject() creates one with every block fault.
    for (auto& [op, r] : released_) r = true;
    cv_.notify_all();
}

// Logs first, so a call that then blocks or fails is already visible in calls().
std::optional<SimFault> SimFaults::enter(SimOp op, const std::string& arg) {
    std::unique_lock lock(mu_);
    calls_.push_back(SimCall{sim_op_name(op), arg});
    // Takes the first fault that matches (block faults only when `blocks`).
    auto take = [&](bool blocks) -> std::optional<SimFault> {
        auto& list = faults_[op];
        auto it = list.begin();
        while (it != list.end() &&
               ((it->arg && *it->arg != arg) || (!blocks && it->kind == SimFault::Kind::block)))
            ++it;
        if (it == list.end()) return std::nullopt;
        // Copied before the erase below invalidates the iterator.
        SimFault f = *it;
        // Only positive counts are used up: a fault with 2 applies twice and is then removed,
        // while -1 stays until clear().
        if (it->times > 0 && --it->times == 0) list.erase(it);
        return f;
    };
    auto f = take(true);
    if (!f || f->kind != SimFault::Kind::block) return f;
    // Counted and announced before waiting, because wait_blocked() sleeps on the same condition
    // variable and looks at this number.
    ++blocked_[op];
    cv_.notify_all();
    // The wait gives up mu_, so inject(), release() and clear() can run meanwhile. If the
    // operation is already released, it returns at once.
    cv_.wait(lock, [&] { return released_[op]; });
    --blocked_[op];
    // Looks at the list afresh, as it may have changed during the wait. Skipping block faults
    // means a call waits at most once: with a block and then a fail injected, it waits and then
    // returns the fail.
    return take(false);
}

// The flag stays set, so calls that meet a remaining block fault later pass too, until another one
// is injected.
void SimFaults::release(SimOp op) {
    std::lock_guard lock(mu_);
    released_[op] = true;
    cv_.notify_all();
}

// Returns at once if a call is already waiting, so a test may start its thread before or after
// calling this.
bool SimFaults::wait_blocked(SimOp op, std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return blocked_[op] > 0; });
}

// Returns a copy, which stays valid while other threads go on logging.
std::vector<SimCall> SimFaults::calls() const {
    std::lock_guard lock(mu_);
    return calls_;
}

// Empties only the log; pending faults and blocked calls are untouched.
void SimFaults::clear_calls() {
    std::lock_guard lock(mu_);
    calls_.clear();
}

}  // namespace velmora
