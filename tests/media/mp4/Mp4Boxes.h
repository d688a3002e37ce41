#pragma once

// Small MP4 files written box by box, for the cases ffmpeg does not make.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace media::testing {

inline std::string be(uint64_t value, int bytes)
{
    std::string s;
    for (int i = bytes - 1; i >= 0; --i)
        s.push_back(char(value >> (8 * i)));
    return s;
}
inline std::string u8(uint32_t v) { return be(v, 1); }
inline std::string u16(uint32_t v) { return be(v, 2); }
inline std::string u32(uint32_t v) { return be(v, 4); }
inline std::string u64(uint64_t v) { return be(v, 8); }
inline std::string zeros(size_t n) { return std::string(n, '\0'); }

inline std::string box(const char* type, const std::string& payload) { return u32(uint32_t(8 + payload.size())) + type + payload; }
inline std::string fullBox(const char* type, uint32_t version, const std::string& payload)
{
    return box(type, u8(version) + zeros(3) + payload);
}
inline std::string cat(std::initializer_list<std::string> parts)
{
    std::string s;
    for (const std::string& p : parts)
        s += p;
    return s;
}

inline std::string mvhd(uint32_t timescale) { return fullBox("mvhd", 0, zeros(8) + u32(timescale) + u32(0) + zeros(80)); }

inline std::string tkhd(std::vector<int32_t> matrix = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000})
{
    std::string m;
    for (int32_t v : matrix)
        m += u32(uint32_t(v));
    return fullBox("tkhd", 0, zeros(20) + zeros(16) + m + u32(0) + u32(0));
}

inline uint16_t packedLanguage(const char* l) { return uint16_t((l[0] - 0x60) << 10 | (l[1] - 0x60) << 5 | (l[2] - 0x60)); }

inline std::string mdhd(uint32_t timescale, uint32_t duration, const char* language = "und")
{
    return fullBox("mdhd", 0, zeros(8) + u32(timescale) + u32(duration) + u16(packedLanguage(language)) + u16(0));
}

inline std::string avcC(uint8_t profile = 100, uint8_t level = 30) { return box("avcC", u8(1) + u8(profile) + u8(0) + u8(level) + zeros(4)); }

inline std::string visualEntry(const char* format, uint16_t width, uint16_t height, const std::string& extensions)
{
    const std::string body = zeros(6) + u16(1) + zeros(16) + u16(width) + u16(height) + zeros(8) + u32(0) + u16(1) +
                             zeros(32) + u16(0x18) + u16(0xFFFF) + extensions;
    return u32(uint32_t(8 + body.size())) + format + body;
}

// An AAC configuration inside "esds": audio object type 2 with the given two or five bytes.
inline std::string esds(const std::string& config)
{
    const std::string specific = u8(5) + u8(uint32_t(config.size())) + config;
    const std::string decoder = u8(4) + u8(uint32_t(13 + specific.size())) + u8(0x40) + u8(0x15) + zeros(11) + specific;
    const std::string es = u8(3) + u8(uint32_t(3 + decoder.size())) + u16(1) + u8(0) + decoder;
    return fullBox("esds", 0, es);
}

inline std::string audioEntry(const char* format, uint16_t channels, uint32_t rate, const std::string& extensions)
{
    const std::string body = zeros(6) + u16(1) + u16(0) + zeros(6) + u16(channels) + u16(16) + zeros(4) + u32(rate << 16) + extensions;
    return u32(uint32_t(8 + body.size())) + format + body;
}

inline std::string stsd(std::initializer_list<std::string> entries)
{
    std::string s;
    for (const std::string& e : entries)
        s += e;
    return fullBox("stsd", 0, u32(uint32_t(entries.size())) + s);
}

inline std::string pairs(const char* type, std::initializer_list<std::pair<uint32_t, uint32_t>> values)
{
    std::string s;
    for (auto [a, b] : values)
        s += u32(a) + u32(b);
    return fullBox(type, 0, u32(uint32_t(values.size())) + s);
}

inline std::string stsc(std::initializer_list<std::vector<uint32_t>> entries)
{
    std::string s;
    for (const std::vector<uint32_t>& e : entries)
        s += u32(e[0]) + u32(e[1]) + u32(e[2]);
    return fullBox("stsc", 0, u32(uint32_t(entries.size())) + s);
}

inline std::string stsz(uint32_t constant, std::vector<uint32_t> sizes, uint32_t count = 0)
{
    std::string s;
    for (uint32_t v : sizes)
        s += u32(v);
    return fullBox("stsz", 0, u32(constant) + u32(constant ? count : uint32_t(sizes.size())) + s);
}

inline std::string list32(const char* type, std::vector<uint32_t> values)
{
    std::string s;
    for (uint32_t v : values)
        s += u32(v);
    return fullBox(type, 0, u32(uint32_t(values.size())) + s);
}

// A track of `count` samples of `size` bytes, one chunk at `offset`, each `delta` long.
inline std::string track(const std::string& entry, uint32_t timescale, uint32_t count, uint32_t delta, uint32_t size,
                         uint32_t offset, const std::string& extraTables = "", const std::string& header = tkhd())
{
    const std::string stbl = box("stbl", stsd({entry}) + pairs("stts", {{count, delta}}) + stsc({{1, count, 1}}) +
                                             stsz(size, {}, count) + list32("stco", {offset}) + extraTables);
    return box("trak", header + box("mdia", mdhd(timescale, count * delta) + box("minf", stbl)));
}

inline std::string tag(const char* item, uint32_t type, const std::string& value)
{
    return box(item, box("data", u32(type) + u32(0) + value));
}

} // namespace media::testing
