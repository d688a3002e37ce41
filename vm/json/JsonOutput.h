#pragma once

#include <cstddef>
#include <cstdint>

namespace vm {

class String;
class VMCore;

// The stringifier's output: UTF-8 text in a list of chunks, so a growing text
// is never copied until it is turned into a String once at the end. Chunks
// start at 4096 bytes and double up to 64 KB, so a long text takes few of
// them. A total of 2^31 bytes or more is handled as out of memory.
class JsonOutput {
public:
    JsonOutput() = default;
    ~JsonOutput();
    JsonOutput(const JsonOutput&) = delete;
    JsonOutput& operator=(const JsonOutput&) = delete;

    // Short pieces that fit the last chunk, the common case, are copied here a byte at a time: a
    // library copy costs more than the few bytes of a key or a number.
    void append(const void* bytes, size_t length)
    {
        if (length <= kShortPiece && last_ && length <= last_->capacity - last_->used &&
            uint64_t(total_) + length < kLimit) {
            auto* from = static_cast<const uint8_t*>(bytes);
            uint8_t* to = last_->data() + last_->used;
            uint8_t bits = 0;
            for (size_t i = 0; i < length; ++i) {
                to[i] = from[i];
                bits |= from[i];
            }
            bytesOred_ |= bits;
            last_->used += uint32_t(length);
            total_ += uint32_t(length);
            return;
        }
        appendPieces(bytes, length);
    }
    void append(char c)
    {
        if (last_ && last_->used < last_->capacity && total_ + 1 < kLimit) {
            last_->data()[last_->used++] = uint8_t(c);
            ++total_;
            bytesOred_ |= uint8_t(c);
            return;
        }
        appendPieces(&c, 1);
    }

    uint32_t length() const { return total_; }
    // The text decoded as UTF-8; the chunks are released.
    String* takeString(VMCore* core);
    void release();

    static constexpr uint32_t kFirstChunkSize = 4096;
    static constexpr uint32_t kLargestChunkSize = 65536;
    static constexpr uint32_t kLimit = 0x80000000u;

private:
    // A chunk's text follows its header.
    struct Chunk {
        Chunk* next;
        uint32_t used;
        uint32_t capacity;
        uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
    };

    static constexpr size_t kShortPiece = 32;

    void checkLimit(size_t length);
    void addChunk();
    void appendPieces(const void* bytes, size_t length);

    Chunk* first_ = nullptr;
    Chunk* last_ = nullptr;
    uint32_t total_ = 0;
    // Every byte written, or'ed together: without the high bit the text is ASCII and needs no
    // decoding.
    uint8_t bytesOred_ = 0;
};

} // namespace vm
