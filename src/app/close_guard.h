// What closing the window does while a clone or wipe job runs. The plain
// exit would leave the user's system as the job had it at that moment: a
// target disk offline, a target volume locked, shadow copies behind. So the
// window asks first; on "Ja" it cancels the job and closes only once the
// job's own clean-up has run (disk online, volume unlocked, snapshots
// deleted). While it waits, a second close offers to quit at once, for a
// clean-up that hangs. Without a running job the window closes as usual.
#pragma once

namespace velmora {

class App;

// Watches app's close events from now on; calling it again does nothing.
// The progress screens install it before their job starts.
void install_close_guard(App& app);

// True while a clone (or wipe) worker has not yet returned from its
// clean-up, as the job's engine slot records it.
bool clone_worker_running(const App& app);
bool wipe_worker_running(const App& app);

}  // namespace velmora
