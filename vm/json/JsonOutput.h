#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vm {

class String;
class VMCore;

// The stringifier's output: UTF-8 text in a list of chunks, so a growing text
// is never copied until it is turned into a String once at the end. Chunks
// start at 4096 bytes and double up to 64 KB, so a long text takes few of
// them. A total of 2^31 bytes or more is handled as out of memory.
//
// Writers append at a cursor into the last chunk; the room behind the cursor
// never reaches past that limit, so only a write that needs a new chunk
// checks the total.
class JsonOutput {
public:
    JsonOutput();
    ~JsonOutput();
    JsonOutput(const JsonOutput&) = delete;
    JsonOutput& operator=(const JsonOutput&) = delete;

    // Bytes below 0x80 only: text that needs no decoding.
    void appendAscii(const void* bytes, size_t length)
    {
        if (length <= size_t(limit_ - cursor_)) {
            std::memcpy(cursor_, bytes, length);
            cursor_ += length;
            return;
        }
        appendPieces(bytes, length);
    }
    void appendAscii(char c)
    {
        if (cursor_ != limit_) {
            *cursor_++ = uint8_t(c);
            return;
        }
        appendPieces(&c, 1);
    }
    // The cursor when at least length bytes fit behind it in the current chunk, else null: a
    // writer then writes straight into the chunk and hands back the end it reached.
    uint8_t* room(size_t length) { return length <= size_t(limit_ - cursor_) ? cursor_ : nullptr; }
    void advanceTo(uint8_t* end) { cursor_ = end; }
    // Some byte of 0x80 or more was or will be written: the text is decoded as UTF-8 at the end.
    void markNonAscii() { nonAscii_ = true; }

    uint32_t length() const { return finished_ + (last_ ? uint32_t(cursor_ - last_->data()) : 0); }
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

    void addChunk();
    void closeChunk();
    void appendPieces(const void* bytes, size_t length);

    Chunk* first_ = nullptr;
    Chunk* last_ = nullptr;
    uint8_t* cursor_ = nullptr;
    uint8_t* limit_ = nullptr;
    // The bytes of the chunks before the last.
    uint32_t finished_ = 0;
    bool nonAscii_ = false;
};

} // namespace vm
