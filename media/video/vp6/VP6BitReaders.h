#pragma once

#include <cstdint>

namespace media::vp6 {

// The two-symbol arithmetic decoder. Bytes at or past the end read as zero, so a short partition
// decodes to wrong pixels, never past its buffer.
struct VP6BoolDecoder
{
    uint32_t range = 255;
    // The coded bits, the ones the split is compared with on top; count of those that follow them.
    uint64_t value = 0;
    int32_t count = -8;
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;

    void init(const uint8_t* from, const uint8_t* to)
    {
        next = from;
        end = to < from ? from : to;
        range = 255;
        value = 0;
        count = -8;
        fill();
    }

    // Whole bytes into the value up to its last one.
    void fill()
    {
        for (int32_t shift = 48 - count; shift >= 0; shift -= 8) {
            const uint64_t byte = next < end ? *next++ : 0u;
            value |= byte << shift;
            count += 8;
        }
    }

    // prob is the chance of a 0 in 256ths.
    int decodeBool(uint32_t prob)
    {
        if (count < 0)
            fill();
        const uint32_t split = 1 + (((range - 1) * prob) >> 8);
        const uint64_t bigSplit = uint64_t(split) << 56;
        int bit;
        if (value >= bigSplit) {
            range -= split;
            value -= bigSplit;
            bit = 1;
        } else {
            range = split;
            bit = 0;
        }
        // Doubled until the range reaches 128 again, all the shifts at once.
        if (range < 128) {
            const int32_t shift = __builtin_clz(range) - 24;
            range <<= shift;
            value <<= shift;
            count -= shift;
        }
        return bit;
    }

    // Equiprobable: one shift whatever the new range, so a 0 from range 255 leaves 256.
    int decodeBit()
    {
        if (count < 0)
            fill();
        const uint32_t split = (range + 1) >> 1;
        const uint64_t bigSplit = uint64_t(split) << 56;
        int bit;
        if (value >= bigSplit) {
            range -= split;
            value -= bigSplit;
            bit = 1;
        } else {
            range = split;
            bit = 0;
        }
        range <<= 1;
        value <<= 1;
        --count;
        return bit;
    }

    uint32_t readLiteral(int bits)
    {
        uint32_t v = 0;
        while (bits-- > 0)
            v = v << 1 | uint32_t(decodeBit());
        return v;
    }

    // A 7-bit probability: doubled, 0 becoming 1.
    uint8_t readProbability()
    {
        const uint32_t v = readLiteral(7);
        return v ? uint8_t(v << 1) : 1;
    }
};

// Raw bits, most significant first, of the frame header's first bytes.
struct VP6HeaderReader
{
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t window = 0;
    int32_t bits = 0;
    uint32_t refill = 0;

    void init(const uint8_t* bytes, uint32_t size)
    {
        data = bytes;
        length = size;
        window = loadWord(0);
        bits = 32;
        refill = 4;
    }

    uint32_t loadWord(uint32_t at) const
    {
        uint32_t w = 0;
        for (uint32_t i = 0; i < 4; ++i)
            w = w << 8 | (at + i < length ? data[at + i] : 0u);
        return w;
    }

    uint32_t readBits(int n)
    {
        uint32_t result;
        if (n <= bits) {
            result = n == 32 ? window : window >> (32 - n);
            window = n == 32 ? 0 : window << n;
            bits -= n;
            return result;
        }
        const int high = bits;
        result = high ? window >> (32 - high) : 0;
        window = loadWord(refill);
        refill += 4;
        bits = 32;
        const int low = n - high;
        result = (high ? result << low : 0) | (window >> (32 - low));
        window = low == 32 ? 0 : window << low;
        bits -= low;
        return result;
    }
};

// The Huffman tokens' bit stream, most significant bit first, zeros past the end.
struct VP6HuffmanReader
{
    uint64_t cache = 0;
    int32_t count = 0;
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;

    void init(const uint8_t* from, const uint8_t* to)
    {
        next = from;
        end = to < from ? from : to;
        cache = 0;
        count = 0;
    }

    // At least 57 bits in the cache afterwards.
    void fill()
    {
        while (count <= 56) {
            const uint64_t byte = next < end ? *next++ : 0u;
            cache |= byte << (56 - count);
            count += 8;
        }
    }

    // The next n bits (1..32) without taking them.
    uint32_t peekBits(int n)
    {
        if (count < n)
            fill();
        return uint32_t(cache >> (64 - n));
    }

    void skipBits(int n)
    {
        cache <<= n;
        count -= n;
    }

    uint32_t readBit()
    {
        if (count < 1)
            fill();
        const uint32_t bit = uint32_t(cache >> 63);
        cache <<= 1;
        --count;
        return bit;
    }

    uint32_t readBits(int n)
    {
        if (n <= 0)
            return 0;
        const uint32_t v = peekBits(n);
        skipBits(n);
        return v;
    }
};

} // namespace media::vp6
