#pragma once

#include <cstdarg>
#include <cstdint>

namespace player {

// The player's counted 8-bit string. Empty values share one static text, so they cost no
// allocation; a string that never had contents (or was cleared) holds no text at all.
class SkellanString {
public:
    SkellanString() = default;
    explicit SkellanString(const char* text) { assign(text, -1); }
    SkellanString(const SkellanString& other) { assignString(other); }
    SkellanString(SkellanString&& other) noexcept;
    SkellanString& operator=(const SkellanString& other);
    SkellanString& operator=(SkellanString&& other) noexcept;
    ~SkellanString() { clear(); }

    const char* text() const { return m_text; }
    std::int32_t length() const { return m_length; }
    std::int32_t capacity() const { return m_capacity; }
    bool isEmpty() const { return m_length == 0; }
    bool usesSharedEmptyText() const;

    void initFromCString(const char* text);
    void initCopy(const SkellanString& other);
    void initWithCapacity(std::int32_t capacity);

    void assign(const char* text, std::int32_t maxLength);
    void assignCString(const char* text) { assign(text, -1); }
    void assignString(const SkellanString& other);
    void clear();
    void truncate(std::int32_t newLength);

    void appendChar(char c);
    void appendBytes(const char* text, std::int64_t maxLength);
    void appendCString(const char* text);
    void appendInteger(std::int64_t value, int radix);
    void appendPadded(std::int32_t value, int width);
    void appendThreeChars(const char* text);
    void appendHexByte(std::uint8_t byte);
    void appendNumber(double value);
    void appendUrlEncoded(const char* text, int contentVersion, bool spaceAsPlus, bool toCodePage);
    void format(const char* format, ...);
    void appendFormat(const char* format, ...);
    void appendFormatV(const char* format, std::va_list arguments);

    bool equals(const SkellanString& other) const;
    bool equalsCString(const char* text) const;
    bool lessThan(const SkellanString& other) const;
    double charCodeAt(std::int32_t index) const;
    SkellanString substring(std::int32_t first, std::int32_t last) const;
    void toLowerCase();
    void toUpperCase();
    // A new C text (the caller's to free), or null for an empty string.
    char* urlEscapeUtf8(bool strict) const;

private:
    void release();
    void growFor(std::int64_t newLength);

    char* m_text = nullptr;
    std::int32_t m_length = 0;
    std::int32_t m_capacity = 0;
};

}  // namespace player
