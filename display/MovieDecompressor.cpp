#include "display/MovieDecompressor.h"

#include "display/DecompressionOutput.h"

#include <lzma.h>
#include <zlib.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace display {

namespace {

// The decoder allocates its whole dictionary at once. Large blocks are mapped without
// reserving memory, so that pages are committed only as decoded bytes reach them.
constexpr size_t mappedBlockThreshold = 1 << 20;
constexpr size_t blockHeader = 16;

void* lzmaAllocate(void*, size_t count, size_t size)
{
    if (size && count > SIZE_MAX / size - blockHeader)
        return nullptr;
    const size_t bytes = count * size + blockHeader;
    void* block;
    if (bytes >= mappedBlockThreshold) {
        block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block == MAP_FAILED)
            return nullptr;
    } else {
        block = std::malloc(bytes);
        if (!block)
            return nullptr;
    }
    *static_cast<size_t*>(block) = bytes;
    return static_cast<uint8_t*>(block) + blockHeader;
}

void lzmaFree(void*, void* memory)
{
    if (!memory)
        return;
    void* block = static_cast<uint8_t*>(memory) - blockHeader;
    const size_t bytes = *static_cast<size_t*>(block);
    if (bytes >= mappedBlockThreshold)
        munmap(block, bytes);
    else
        std::free(block);
}

const lzma_allocator runtimeAllocator = {lzmaAllocate, lzmaFree, nullptr};

} // namespace

struct MovieDecompressor::State {
    z_stream zlib {};
    bool zlibReady = false;
    lzma_stream lzma = LZMA_STREAM_INIT;
    bool lzmaReady = false;
};

MovieDecompressor::MovieDecompressor(Kind kind, uint32_t uncompressedSize)
    : kind_(kind)
    , uncompressedSize_(uncompressedSize)
    , state_(std::make_unique<State>())
{
    if (kind_ == Zlib)
        state_->zlibReady = inflateInit2_(&state_->zlib, 15, "1.2.5", int(sizeof(z_stream))) == Z_OK;
}

MovieDecompressor::~MovieDecompressor()
{
    release();
}

void MovieDecompressor::release()
{
    if (state_->lzmaReady) {
        lzma_end(&state_->lzma);
        state_->lzmaReady = false;
    }
    if (state_->zlibReady) {
        inflateEnd(&state_->zlib);
        state_->zlibReady = false;
    }
    unconsumedInput_ = 0;
    finished_ = false;
    lzmaHeaderCount_ = 0;
    compressedConsumed_ = 0;
}

bool MovieDecompressor::inflateStep(const uint8_t* input, size_t length, DecompressionOutput& output, size_t& consumed)
{
    consumed = 0;
    if (!state_->zlibReady)
        return false;
    if (finished_)
        return true;
    if (unconsumedInput_ > 0)
        return false;
    if (length == 0)
        return true;
    z_stream& zs = state_->zlib;
    zs.next_in = const_cast<Bytef*>(input);
    zs.avail_in = uInt(std::min<size_t>(length, UINT32_MAX));
    for (;;) {
        size_t available = 0;
        uint8_t* window = output.space(available);
        if (available == 0 && output.grow())
            window = output.space(available);
        zs.next_out = window;
        zs.avail_out = uInt(std::min<size_t>(available, UINT32_MAX));
        const uInt before = zs.avail_out;
        const int status = inflate(&zs, Z_NO_FLUSH);
        output.produced(before - zs.avail_out);
        if (status == Z_STREAM_END) {
            finished_ = true;
            break;
        }
        if (status != Z_OK) {
            consumed = length - zs.avail_in;
            return false;
        }
        if (zs.avail_in == 0 || (zs.avail_out == 0 && !output.grow()))
            break;
    }
    consumed = length - zs.avail_in;
    unconsumedInput_ = finished_ ? 0 : zs.avail_in;
    return true;
}

bool MovieDecompressor::startLzma()
{
    lzma_options_lzma* options = nullptr;
    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1;
    filters[0].options = nullptr;
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;
    if (lzma_properties_decode(&filters[0], &runtimeAllocator, lzmaHeader_ + 4, 5) != LZMA_OK)
        return false;
    options = static_cast<lzma_options_lzma*>(filters[0].options);
    // Matches never reach further back than the output, so a dictionary larger than the
    // movie is never needed, whatever the properties claim; and the dictionary is allocated
    // at once, so its size is bounded before the data has shown what it needs.
    const uint32_t needed = std::min(uncompressedSize_, maxDictionarySize);
    options->dict_size = std::clamp<uint32_t>(options->dict_size, LZMA_DICT_SIZE_MIN, std::max<uint32_t>(needed, LZMA_DICT_SIZE_MIN));
    state_->lzma.allocator = &runtimeAllocator;
    const bool ok = lzma_raw_decoder(&state_->lzma, filters) == LZMA_OK;
    lzmaFree(nullptr, options);
    state_->lzmaReady = ok;
    return ok;
}

bool MovieDecompressor::lzmaStep(const uint8_t* input, size_t length, DecompressionOutput& output)
{
    while (lzmaHeaderCount_ < lzmaHeaderSize && length > 0) {
        lzmaHeader_[lzmaHeaderCount_++] = *input++;
        --length;
    }
    if (lzmaHeaderCount_ < lzmaHeaderSize || length == 0)
        return true;
    if (finished_)
        return true;
    const uint32_t compressedLength = uint32_t(lzmaHeader_[0]) | uint32_t(lzmaHeader_[1]) << 8
        | uint32_t(lzmaHeader_[2]) << 16 | uint32_t(lzmaHeader_[3]) << 24;
    if (compressedConsumed_ >= int64_t(compressedLength))
        return false;
    if (!state_->lzmaReady && !startLzma())
        return false;
    lzma_stream& ls = state_->lzma;
    ls.next_in = input;
    ls.avail_in = length;
    for (;;) {
        size_t available = 0;
        uint8_t* window = output.space(available);
        if (available == 0 && output.grow())
            window = output.space(available);
        // With the declared length reached, the decoder may still have to read the end
        // marker; anything it produces into the scratch area is data beyond the movie.
        uint8_t scratch[32];
        const bool full = available == 0;
        ls.next_out = full ? scratch : window;
        ls.avail_out = full ? sizeof scratch : available;
        const size_t before = ls.avail_out;
        const size_t inBefore = ls.avail_in;
        const lzma_ret status = lzma_code(&ls, LZMA_RUN);
        const size_t made = before - ls.avail_out;
        compressedConsumed_ += int64_t(inBefore - ls.avail_in);
        if (full && made > 0)
            return false;
        if (!full)
            output.produced(made);
        if (status == LZMA_STREAM_END) {
            finished_ = true;
            return true;
        }
        if (status != LZMA_OK)
            return false;
        if (ls.avail_in == 0)
            return true;
        if (full && inBefore == ls.avail_in)
            return false;
    }
}

} // namespace display
