#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace display {

class DecompressionOutput;

// Incremental inflater of one "CWS" (zlib) or "ZWS" (raw LZMA) movie body.
class MovieDecompressor {
public:
    enum Kind { Zlib = 0, Lzma = 1 };
    static constexpr int lzmaHeaderSize = 9;
    static constexpr uint32_t maxDictionarySize = 64u << 20;

    // `uncompressedSize` is the declared length less the 8 prefix bytes.
    MovieDecompressor(Kind kind, uint32_t uncompressedSize);
    ~MovieDecompressor();
    MovieDecompressor(const MovieDecompressor&) = delete;
    MovieDecompressor& operator=(const MovieDecompressor&) = delete;

    Kind kind() const { return kind_; }
    bool finished() const { return finished_; }

    // One step over a chunk; `consumed` receives the compressed bytes taken. False on failure.
    bool inflateStep(const uint8_t* input, size_t length, DecompressionOutput& output, size_t& consumed);
    bool lzmaStep(const uint8_t* input, size_t length, DecompressionOutput& output);
    void release();

private:
    struct State;

    bool startLzma();

    Kind kind_;
    uint32_t uncompressedSize_;
    size_t unconsumedInput_ = 0;
    bool finished_ = false;
    uint8_t lzmaHeader_[lzmaHeaderSize] = {};
    int64_t lzmaHeaderCount_ = 0;
    int64_t compressedConsumed_ = 0;
    std::unique_ptr<State> state_;
};

} // namespace display
