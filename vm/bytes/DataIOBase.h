#pragma once

#include <cstdint>

namespace vm {

class String;
class Toplevel;

// What every byte stream shares: its object encoding (0 AMF0, 3 AMF3), its
// byte order (0 big-endian, 1 little-endian) and the toplevel that raises its
// errors.
class DataIOBase {
public:
    static constexpr uint32_t kAmf0 = 0;
    static constexpr uint32_t kAmf3 = 3;
    static constexpr int32_t kBigEndian = 0;
    static constexpr int32_t kLittleEndian = 1;

    virtual ~DataIOBase() = default;
    virtual Toplevel* toplevel() const = 0;

    [[noreturn]] void throwEOFError() const;
    [[noreturn]] void throwMemoryError() const;
    [[noreturn]] void throwRangeError() const;

    // The script accessors of the settings with their argument checks:
    // "bigEndian" or "littleEndian" (TypeError 2007 for null, ArgumentError
    // 2008 naming "type" for other text), and encodings 0 or 3 only.
    String* endianName() const;
    void setEndianName(String* name);
    void setObjectEncoding(uint32_t encoding);

    uint32_t objectEncoding = kAmf3;
    int32_t endian = kBigEndian;
};

} // namespace vm
