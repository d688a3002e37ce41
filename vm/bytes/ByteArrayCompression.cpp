#include "vm/bytes/ByteArray.h"

#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vm {

namespace {

constexpr uint32_t kLzmaHeaderSize = 13;
constexpr uint32_t kDecodeChunkSize = 8192;
constexpr uint32_t kLzmaDictionarySize = 0x100000;

[[noreturn]] void throwDecompressionError(Toplevel* toplevel)
{
    toplevel->throwError(kClassIOError, 2058);
}

} // namespace

// What compression keeps of the array while it builds the new contents.
struct ByteArray::Detached {
    uint8_t* data;
    uint32_t capacity;
    uint32_t length;
    uint32_t position;
    bool notOwned;
};

ByteArray::Detached ByteArray::detach()
{
    Detached saved {buffer_->data, buffer_->capacity, buffer_->length, position_, buffer_->notOwned};
    buffer_->data = nullptr;
    buffer_->capacity = 0;
    buffer_->length = 0;
    buffer_->notOwned = false;
    position_ = 0;
    return saved;
}

void ByteArray::restore(const Detached& saved)
{
    releaseOwned(buffer_->data, buffer_->capacity, !buffer_->notOwned);
    buffer_->data = saved.data;
    buffer_->capacity = saved.capacity;
    buffer_->length = saved.length;
    buffer_->notOwned = saved.notOwned;
    position_ = saved.position;
}

ByteArray::Algorithm ByteArray::algorithmNamed(String* name) const
{
    if (!name)
        toplevel_->throwTypeError(2007, toplevel_->core()->newConstantString("algorithm"));
    if (name->equalsLatin1("zlib"))
        return kZlib;
    if (name->equalsLatin1("deflate"))
        return kDeflate;
    if (name->equalsLatin1("lzma"))
        return kLzma;
    throwDecompressionError(toplevel_);
}

// Compression swaps the storage, which other workers or domain-memory views still point into.
void ByteArray::rejectSharedOrSubscribed() const
{
    if ((shareable_ && buffer_->references.load() >= 2) || hasSubscribers())
        toplevel_->throwArgumentError(3735);
}

void ByteArray::compress(Algorithm algorithm)
{
    rejectSharedOrSubscribed();
    if (buffer_->length == 0)
        return;
    if (algorithm == kLzma)
        compressLzma();
    else
        deflateWith(algorithm == kZlib ? 15 : -15);
}

void ByteArray::uncompress(Algorithm algorithm)
{
    rejectSharedOrSubscribed();
    if (algorithm == kLzma) {
        uncompressLzma();
        return;
    }
    if (buffer_->length == 0)
        return;
    inflateWith(algorithm == kZlib ? 15 : -15);
}

void ByteArray::deflateWith(int32_t windowBits)
{
    Detached saved = detach();
    z_stream stream {};
    try {
        if (deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throwMemoryError();
        uLong bound = deflateBound(&stream, saved.length);
        if (bound >= kMaxCapacity)
            throwMemoryError();
        ensureCapacity(uint32_t(bound));
        stream.next_in = saved.data;
        stream.avail_in = saved.length;
        stream.next_out = buffer_->data;
        stream.avail_out = buffer_->capacity;
        int result = deflate(&stream, Z_FINISH);
        uint32_t produced = uint32_t(stream.total_out);
        deflateEnd(&stream);
        if (result != Z_STREAM_END)
            throwMemoryError();
        buffer_->length = produced;
        position_ = produced;
    } catch (const ScriptUnwind&) {
        deflateEnd(&stream);
        restore(saved);
        throw;
    }
    releaseOwned(saved.data, saved.capacity, !saved.notOwned);
}

void ByteArray::inflateWith(int32_t windowBits)
{
    Detached saved = detach();
    z_stream stream {};
    bool open = false;
    try {
        ensureCapacity(saved.capacity);
        if (inflateInit2(&stream, windowBits) != Z_OK)
            throwMemoryError();
        open = true;
        stream.next_in = saved.data;
        stream.avail_in = saved.length;
        // The output grows as it is decoded, straight into the storage: no declared size is trusted.
        int result = Z_OK;
        while (result == Z_OK) {
            uint32_t length = buffer_->length;
            if (buffer_->capacity - length < kDecodeChunkSize)
                ensureCapacity(length + kDecodeChunkSize);
            uint32_t room = buffer_->capacity - length;
            stream.next_out = buffer_->data + length;
            stream.avail_out = room;
            result = inflate(&stream, Z_NO_FLUSH);
            buffer_->length = length + (room - uint32_t(stream.avail_out));
        }
        inflateEnd(&stream);
        open = false;
        if (result != Z_STREAM_END)
            throwDecompressionError(toplevel_);
        position_ = 0;
    } catch (const ScriptUnwind&) {
        if (open)
            inflateEnd(&stream);
        restore(saved);
        throw;
    }
    releaseOwned(saved.data, saved.capacity, !saved.notOwned);
}

void ByteArray::compressLzma()
{
    Detached saved = detach();
    try {
        lzma_options_lzma options;
        if (lzma_lzma_preset(&options, 9))
            throwDecompressionError(toplevel_);
        options.dict_size = kLzmaDictionarySize;
        // The length travels in the header, so the stream carries no end marker.
        options.ext_flags = 0;
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        uint32_t wanted = std::max(saved.capacity, kLzmaHeaderSize);
        for (;;) {
            ensureCapacity(wanted);
            uint8_t* out = buffer_->data;
            std::memset(out, 0, kLzmaHeaderSize);
            size_t produced = 0;
            lzma_ret result = lzma_raw_buffer_encode(filters, nullptr, saved.data, saved.length,
                                                     out + kLzmaHeaderSize, &produced,
                                                     buffer_->capacity - kLzmaHeaderSize);
            if (result == LZMA_BUF_ERROR) {
                uint64_t next = uint64_t(buffer_->capacity) + std::max(saved.capacity, 1u);
                wanted = next >= kMaxCapacity ? kMaxCapacity : uint32_t(next);
                continue;
            }
            // A failed compression keeps the data (IOError instead of an emptied array).
            if (result != LZMA_OK)
                throwDecompressionError(toplevel_);
            filters[0].id = LZMA_FILTER_LZMA1;
            if (lzma_properties_encode(&filters[0], out) != LZMA_OK)
                throwDecompressionError(toplevel_);
            uint32_t length = saved.length;
            for (int i = 0; i < 4; ++i)
                out[5 + i] = uint8_t(length >> (8 * i));
            buffer_->length = kLzmaHeaderSize + uint32_t(produced);
            position_ = buffer_->length;
            break;
        }
    } catch (const ScriptUnwind&) {
        restore(saved);
        throw;
    }
    releaseOwned(saved.data, saved.capacity, !saved.notOwned);
}

void ByteArray::uncompressLzma()
{
    const uint8_t* header = buffer_->data;
    if (!header || buffer_->length <= 12)
        return;
    if (header[9] | header[10] | header[11] | header[12])
        throwMemoryError();
    uint32_t declared = uint32_t(header[5]) | uint32_t(header[6]) << 8 | uint32_t(header[7]) << 16
                        | uint32_t(header[8]) << 24;
    Detached saved = detach();
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    try {
        if (lzma_properties_decode(&filters[0], nullptr, saved.data, 5) != LZMA_OK)
            throwDecompressionError(toplevel_);
        auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
        // A dictionary beyond the whole output is never used.
        options->dict_size = std::min(options->dict_size, std::max(declared, uint32_t(LZMA_DICT_SIZE_MIN)));
        filters[0].id = LZMA_FILTER_LZMA1EXT;
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        lzma_set_ext_size(*options, uint64_t(declared));
        if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
            throwDecompressionError(toplevel_);
        stream.next_in = saved.data + kLzmaHeaderSize;
        stream.avail_in = saved.length - kLzmaHeaderSize;
        uint8_t scratch[kDecodeChunkSize];
        lzma_ret result = LZMA_OK;
        // The output grows as it is decoded: the declared size is not trusted.
        while (result == LZMA_OK) {
            stream.next_out = scratch;
            stream.avail_out = kDecodeChunkSize;
            result = lzma_code(&stream, LZMA_FINISH);
            write(scratch, kDecodeChunkSize - uint32_t(stream.avail_out));
        }
        if (result != LZMA_STREAM_END || stream.total_out != declared)
            throwDecompressionError(toplevel_);
        position_ = 0;
    } catch (const ScriptUnwind&) {
        lzma_end(&stream);
        std::free(filters[0].options);
        restore(saved);
        throw;
    }
    lzma_end(&stream);
    std::free(filters[0].options);
    releaseOwned(saved.data, saved.capacity, !saved.notOwned);
}

} // namespace vm
