#pragma once

#include <cstdint>
#include <mutex>

namespace net {

// A seekable byte store that one writer (the download) and one reader (the stream's worker)
// share. The reader keeps its position across locks: `lock(true)` returns to the position saved
// by its last `unlock(true)`, so a short read is simply read again once more bytes are there.
class ByteStream {
public:
    enum Whence { kFromCurrent = 0, kFromBeginning = 1, kFromEnd = 2 };

    virtual ~ByteStream() = default;

    // With restore: back to the saved reader position (saving the current one when none is).
    void lock(bool restore);
    // With save: the current position becomes the saved reader position.
    void unlock(bool save);
    int64_t savedPosition() const { return savedPosition_; }

    virtual bool open() = 0;
    virtual bool isOpen() const = 0;
    virtual bool seek(int64_t offset, Whence whence, int64_t* position = nullptr) = 0;
    virtual bool read(uint8_t* destination, int32_t length, int32_t& count) = 0;
    virtual bool write(const uint8_t* source, int64_t length) = 0;
    virtual bool tell(int64_t& position) = 0;
    virtual bool size(int64_t& size) = 0;

    // Reads exactly length bytes; false on a short read.
    bool readAll(uint8_t* destination, int32_t length);

protected:
    std::recursive_mutex mutex_;

private:
    int64_t savedPosition_ = -1;
};

} // namespace net
