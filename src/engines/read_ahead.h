// ReadAhead: one reader thread that reads the chunks of a copy ahead of the
// writer, into a small ring of reusable aligned buffers, so the read of chunk
// n+1 overlaps the write of chunk n. Chunks come out strictly in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engines/aligned_buffer.h"

namespace velmora {

class ReadAhead {
  public:
    // Reads the chunk that starts at `offset` into `buf` (which holds
    // buffer_size bytes) and returns the number of bytes read; 0 ends the
    // data. Runs on the reader thread. May throw.
    using ReadChunk = std::function<std::size_t(std::uint64_t offset, std::byte* buf)>;

    struct Chunk {
        std::uint64_t offset = 0;
        const std::byte* data = nullptr;
        std::size_t size = 0;  // 0: no more data
    };

    // Reads from offset 0 until `total` bytes are read or a read returns 0.
    ReadAhead(std::uint64_t total, std::size_t buffer_size, std::size_t slots, ReadChunk read);
    ~ReadAhead();  // stops the reader and joins it
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Waits for the next chunk. Rethrows here, on the caller's thread, what
    // the read of that chunk threw. The chunk stays valid until release().
    Chunk next();
    // Hands the last chunk's buffer back to the reader.
    void release();

  private:
    struct Slot {
        AlignedBuffer buf;
        std::uint64_t offset = 0;
        std::size_t size = 0;
        std::exception_ptr error;
    };

    void reader_loop();

    const std::uint64_t total_;
    ReadChunk read_;
    std::vector<Slot> slots_;

    std::mutex mu_;
    std::condition_variable ready_cv_;  // a chunk was produced, or the reader ended
    std::condition_variable space_cv_;  // a slot was released, or stop was asked
    std::uint64_t produced_ = 0;        // chunks filled so far (written by the reader)
    std::uint64_t released_ = 0;        // chunks handed back so far (written by the consumer)
    bool stop_ = false;
    bool finished_ = false;  // the reader produced its last chunk

    std::thread reader_;  // last: starts after everything above exists
};

}  // namespace velmora
