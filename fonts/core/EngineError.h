#pragma once

#include <cstdint>

namespace fonts {

// Bits 0-7 kind, 8-15 module, 16-31 site; only the kind means anything to callers.
using EngineError = uint32_t;

enum class ErrorKind : uint32_t {
    none = 0,
    outOfMemory = 1,
    indexOutOfRange = 2,
    invalidArgument = 3,
    unsupportedFormat = 4,
    missingTable = 5,
    truncatedData = 6,
    badFontData = 7,
    resizeFailed = 14,
    limitExceeded = 15,
    platformFontFailed = 16,
    numericOverflow = 17,
};

// Module numbers of the raising sites, for diagnosis only.
enum class EngineModule : uint32_t {
    source = 1,
    table = 2,
    charMap = 3,
    face = 4,
    metrics = 5,
    names = 6,
    cache = 7,
    systemFont = 8,
    host = 9,
    layout = 10,
    scaler = 11,
    cff = 12,
    outline = 13,
    rasterizer = 14,
    truetypeScaler = 15,
};

constexpr EngineError makeEngineError(ErrorKind kind, EngineModule module, uint32_t site)
{
    return static_cast<uint32_t>(kind) | (static_cast<uint32_t>(module) << 8) | (site << 16);
}

constexpr ErrorKind errorKind(EngineError error)
{
    return static_cast<ErrorKind>(error & 0xFF);
}

// The first error of a sequence survives, so callers may test the cell once at the end.
inline void setEngineError(EngineError* cell, EngineError code)
{
    if (errorKind(*cell) == ErrorKind::none)
        *cell = code;
}

inline void setEngineError(EngineError* cell, ErrorKind kind, EngineModule module, uint32_t site)
{
    setEngineError(cell, makeEngineError(kind, module, site));
}

inline bool hasEngineError(const EngineError* cell)
{
    return errorKind(*cell) != ErrorKind::none;
}

} // namespace fonts
