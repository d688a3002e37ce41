#pragma once

#include <cstdint>

namespace player {

// A run of bytes taken out of a subject by the pattern functions. The bytes come from the
// regular-expression library's allocator and are released through it.
class PatternPiece {
public:
    PatternPiece() = default;
    PatternPiece(const PatternPiece&) = delete;
    PatternPiece& operator=(const PatternPiece&) = delete;
    virtual ~PatternPiece();

    const char* data() const { return m_data; }
    std::int32_t length() const { return m_length; }

    // Copies bytes in (no data for an empty run); false when memory runs out.
    bool assign(const char* bytes, std::int32_t length);
    // Takes over a buffer of the library's allocator.
    void adopt(char* data, std::int32_t length);
    void clear();

private:
    char* m_data = nullptr;
    std::int32_t m_length = 0;
};

}  // namespace player
