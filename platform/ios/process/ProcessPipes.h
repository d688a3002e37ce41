#pragma once

#include "platform/host/foundation/Pipe.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class DataInputBuffer;

// The process side of an output stream: its reading end is non-blocking, so neither the loop nor
// the final drain can be held by a grandchild that keeps the writing end open.
class InboundPipe {
public:
    // Makes the pipe when there is none; answers the end the child writes (-1 when none could be made).
    int ensurePipe();
    void releaseChildEnd();
    bool isClosed() const { return !pipe_; }
    void close();
    void setBuffer(DataInputBuffer* buffer) { buffer_ = buffer; }
    DataInputBuffer* buffer() const { return buffer_; }
    bool hasError() const { return error_; }
    int descriptor() const { return descriptor_; }

    int32_t readAvailable();
    int32_t readAll();

private:
    std::unique_ptr<ns::Pipe> pipe_;
    int descriptor_ = -1;
    DataInputBuffer* buffer_ = nullptr;
    bool error_ = false;
};

// The process side of standard input. Writes come from the job worker's thread, close from the
// player's; the lock keeps a write from landing on a descriptor that was closed and reused.
class OutboundPipe {
public:
    int ensurePipe();
    void releaseChildEnd();
    bool isClosed();
    void close();
    // False when the child no longer reads (or the pipe was closed meanwhile).
    bool write(const void* bytes, uint32_t count);

private:
    bool writeAll(const void* bytes, uint32_t count);

    std::mutex lock_;
    std::unique_ptr<ns::Pipe> pipe_;
    int descriptor_ = -1;
};

} // namespace platform
