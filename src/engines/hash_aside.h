// HashAside: a helper thread that hashes a chunk while the caller writes the
// same chunk, so recording chunk hashes adds no time to a copy whose reader
// and writer both run at device speed.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "engines/chunk_hashes.h"

namespace velmora {

class HashAside {
  public:
    HashAside();
    ~HashAside();  // stops and joins the helper
    HashAside(const HashAside&) = delete;
    HashAside& operator=(const HashAside&) = delete;

    // Starts hashing `size` bytes at `data`; they must stay unchanged until
    // finish() returns. One chunk at a time.
    void start(const void* data, std::size_t size);
    // Waits for the hash of the chunk given to start().
    Hash128 finish();

  private:
    void helper_loop();

    std::mutex mu_;
    std::condition_variable cv_;
    const void* data_ = nullptr;
    std::size_t size_ = 0;
    bool pending_ = false;  // a chunk was given and is not hashed yet
    bool stop_ = false;
    Hash128 hash_;

    std::thread helper_;  // last: starts after everything above exists
};

}  // namespace velmora
