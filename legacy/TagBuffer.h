#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace legacy {

// A big-endian byte buffer: growable when made for writing, a bounded reader over caller memory
// otherwise. Reads past the end never fail loudly: they set a sticky error flag, give 0 or an
// empty string and still advance, so callers test `error()` after a group of reads.
class TagBuffer {
public:
    static constexpr int kStringMarker = 2;
    static constexpr int kLongStringMarker = 12;

    TagBuffer() = default;
    // Reads the caller's bytes, which must outlive the buffer; never grows.
    TagBuffer(const std::uint8_t* data, std::int32_t size)
        : m_owns(false), m_data(const_cast<std::uint8_t*>(data)), m_size(size)
    {
    }
    ~TagBuffer();
    TagBuffer(const TagBuffer&) = delete;
    TagBuffer& operator=(const TagBuffer&) = delete;

    bool error() const { return m_error; }
    // Readers that find the bytes well-formed but unacceptable fail the same sticky way.
    void markError() { m_error = true; }
    std::int32_t position() const { return m_position; }
    void setPosition(std::int32_t position) { m_position = position; }
    // For reading: the valid bytes; for writing: the capacity.
    std::int32_t size() const { return m_size; }
    const std::uint8_t* data() const { return m_data; }
    std::int32_t remaining() const { return m_position < m_size ? m_size - m_position : 0; }

    bool ensure(std::int32_t extra);
    void writeU8(std::uint32_t value);
    void writeU16(std::uint32_t value);
    void writeU32(std::uint32_t value);
    void writeDouble(double value);
    void writeBytes(const void* bytes, std::int32_t count);
    // Marker 2 writes a 16-bit length, marker 12 a 32-bit one; any other marker writes nothing.
    void writeString(std::string_view text, int marker);
    // Overwrites four bytes already written (a length patched in after its body).
    void patchU32(std::int32_t at, std::uint32_t value);

    std::uint32_t readU8();
    std::uint32_t readU16();
    std::uint32_t readU32();
    double readDouble();
    // Marker 2 reads a 16-bit length, any other marker a 32-bit one.
    std::string readString(int marker);

    void beginTag(std::uint16_t code, bool longForm);
    void endTag();
    // The tag code, or -1 after a read error.
    int readTagHeader(std::int32_t& length);

private:
    bool readable(std::int32_t count);

    bool m_error = false;
    bool m_owns = true;
    std::uint8_t* m_data = nullptr;
    std::int32_t m_position = 0;
    std::int32_t m_size = 0;
    std::uint16_t m_tagCode = 0;
    std::int32_t m_tagStart = 0;
    bool m_longTag = false;
};

}  // namespace legacy
