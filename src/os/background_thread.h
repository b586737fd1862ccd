// Marks the calling thread as background work: it gets its share of the CPU
// but does not push aside threads that wait on a device when they wake up.
#pragma once

namespace velmora {

// Best effort: where the OS refuses, the thread runs on unchanged.
void mark_thread_background();

}  // namespace velmora
