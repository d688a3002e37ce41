#include "legacy/TagBuffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace legacy {

namespace {

constexpr std::int64_t kLinearGrowth = 65536;

}  // namespace

TagBuffer::~TagBuffer()
{
    if (m_owns)
        std::free(m_data);
}

bool TagBuffer::ensure(std::int32_t extra)
{
    std::int64_t needed = static_cast<std::int64_t>(m_position) + extra;
    if (needed <= m_size)
        return true;
    if (!m_owns || extra < 0)
        return false;
    std::int64_t capacity = m_size <= kLinearGrowth ? std::int64_t{m_size} * 2 : m_size + kLinearGrowth;
    if (capacity < 256)
        capacity = 256;
    if (capacity < needed)
        capacity = needed + 1024;
    if (capacity > std::numeric_limits<std::int32_t>::max())
        return false;
    // Growth past 64 KiB is linear, so large buffers rely on realloc moving pages, not bytes.
    auto* grown = static_cast<std::uint8_t*>(std::realloc(m_data, static_cast<std::size_t>(capacity)));
    if (!grown)
        return false;
    m_data = grown;
    m_size = static_cast<std::int32_t>(capacity);
    return true;
}

void TagBuffer::writeU8(std::uint32_t value)
{
    if (!ensure(1))
        return;
    m_data[m_position++] = static_cast<std::uint8_t>(value);
}

void TagBuffer::writeU16(std::uint32_t value)
{
    if (!ensure(2))
        return;
    m_data[m_position++] = static_cast<std::uint8_t>(value >> 8);
    m_data[m_position++] = static_cast<std::uint8_t>(value);
}

void TagBuffer::writeU32(std::uint32_t value)
{
    if (!ensure(4))
        return;
    for (int shift = 24; shift >= 0; shift -= 8)
        m_data[m_position++] = static_cast<std::uint8_t>(value >> shift);
}

void TagBuffer::writeDouble(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (!ensure(8))
        return;
    writeU32(static_cast<std::uint32_t>(bits >> 32));
    writeU32(static_cast<std::uint32_t>(bits));
}

void TagBuffer::writeBytes(const void* bytes, std::int32_t count)
{
    if (count <= 0 || !ensure(count))
        return;
    std::memcpy(m_data + m_position, bytes, static_cast<std::size_t>(count));
    m_position += count;
}

void TagBuffer::writeString(std::string_view text, int marker)
{
    auto length = static_cast<std::uint32_t>(text.size());
    if (marker == kStringMarker)
        writeU16(length);
    else if (marker == kLongStringMarker)
        writeU32(length);
    else
        return;
    writeBytes(text.data(), static_cast<std::int32_t>(length));
}

void TagBuffer::patchU32(std::int32_t at, std::uint32_t value)
{
    std::int32_t end = m_position;
    m_position = at;
    writeU32(value);
    m_position = end;
}

bool TagBuffer::readable(std::int32_t count)
{
    if (m_position >= 0 && static_cast<std::int64_t>(m_position) + count <= m_size)
        return true;
    m_error = true;
    m_position += count;
    return false;
}

std::uint32_t TagBuffer::readU8()
{
    if (!readable(1))
        return 0;
    return m_data[m_position++];
}

std::uint32_t TagBuffer::readU16()
{
    if (!readable(2))
        return 0;
    std::uint32_t value = std::uint32_t{m_data[m_position]} << 8 | m_data[m_position + 1];
    m_position += 2;
    return value;
}

std::uint32_t TagBuffer::readU32()
{
    if (!readable(4))
        return 0;
    const std::uint8_t* bytes = m_data + m_position;
    m_position += 4;
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

double TagBuffer::readDouble()
{
    if (!readable(8))
        return 0;
    std::uint64_t bits = std::uint64_t{readU32()} << 32;
    bits |= readU32();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string TagBuffer::readString(int marker)
{
    std::int64_t length = marker == kStringMarker ? std::int64_t{readU16()}
                                                  : std::int64_t{static_cast<std::int32_t>(readU32())};
    std::int64_t end = static_cast<std::int64_t>(m_position) + length;
    if (m_error || length < 0 || end > std::numeric_limits<std::int32_t>::max() || end > m_size) {
        m_error = true;
        if (length >= 1 && end <= std::numeric_limits<std::int32_t>::max())
            m_position = static_cast<std::int32_t>(end);
        return {};
    }
    std::string text(reinterpret_cast<const char*>(m_data + m_position), static_cast<std::size_t>(length));
    m_position = static_cast<std::int32_t>(end);
    return text;
}

void TagBuffer::beginTag(std::uint16_t code, bool longForm)
{
    m_tagCode = code;
    m_longTag = longForm;
    m_tagStart = m_position;
    writeU16(0);
    if (longForm)
        writeU32(0);
}

void TagBuffer::endTag()
{
    std::int32_t end = m_position;
    std::int32_t length = end - m_tagStart - (m_longTag ? 6 : 2);
    m_position = m_tagStart;
    if (m_longTag) {
        writeU16(static_cast<std::uint32_t>(m_tagCode) << 6 | 63);
        writeU32(static_cast<std::uint32_t>(length));
    } else {
        writeU16(static_cast<std::uint32_t>(m_tagCode) << 6 | static_cast<std::uint32_t>(length));
    }
    m_position = end;
    m_tagCode = 0;
}

int TagBuffer::readTagHeader(std::int32_t& length)
{
    std::uint32_t header = readU16();
    if (m_error)
        return -1;
    length = static_cast<std::int32_t>(header & 63);
    if (length == 63)
        length = static_cast<std::int32_t>(readU32());
    return static_cast<int>(header >> 6);
}

}  // namespace legacy
