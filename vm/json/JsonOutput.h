#pragma once

#include <cstddef>
#include <cstdint>

namespace vm {

class String;
class VMCore;

// The stringifier's output: UTF-8 text in a list of 4096-byte chunks, so a
// growing text is never copied until it is turned into a String once at the
// end. A total of 2^31 bytes or more is handled as out of memory.
class JsonOutput {
public:
    JsonOutput() = default;
    ~JsonOutput();
    JsonOutput(const JsonOutput&) = delete;
    JsonOutput& operator=(const JsonOutput&) = delete;

    void append(const void* bytes, size_t length);
    void append(char c)
    {
        if (last_ && last_->used < kChunkData) {
            checkLimit(1);
            last_->data[last_->used++] = uint8_t(c);
            ++total_;
            bytesOred_ |= uint8_t(c);
            return;
        }
        append(&c, 1);
    }

    uint32_t length() const { return total_; }
    // The text decoded as UTF-8; the chunks are released.
    String* takeString(VMCore* core);
    void release();

    static constexpr uint32_t kChunkSize = 4096;
    static constexpr uint32_t kLimit = 0x80000000u;

private:
    struct ChunkHeader {
        ChunkHeader* next;
        uint32_t used;
    };
    static constexpr uint32_t kChunkData = kChunkSize - 16;
    struct Chunk : ChunkHeader {
        uint8_t data[kChunkData];
    };
    static_assert(sizeof(Chunk) == kChunkSize, "a chunk is a header and its text");

    void checkLimit(size_t length);
    void addChunk();

    Chunk* first_ = nullptr;
    Chunk* last_ = nullptr;
    uint32_t total_ = 0;
    // Every byte written, or'ed together: without the high bit the text is ASCII and needs no
    // decoding.
    uint8_t bytesOred_ = 0;
};

} // namespace vm
