#pragma once

#include <string>
#include <string_view>

namespace legacy {

// A first-generation 16-bit string. Text made for content below version 6 is old content: its
// 8-bit form is the system multi-byte encoding (Latin-1 here) instead of UTF-8.
class StringRep16 {
public:
    StringRep16(std::u16string units, bool oldContent) : m_units(std::move(units)), m_oldContent(oldContent) {}

    const std::u16string& units() const { return m_units; }
    bool oldContent() const { return m_oldContent; }
    bool empty() const { return m_units.empty(); }

    // The 8-bit form for the wire: UTF-8, or the multi-byte encoding for old content.
    std::string newEncodedCopy() const;
    // The byte length of that form, without making it.
    std::size_t encodedLength() const;
    // Decodes 8-bit text by the content version's rule.
    static std::u16string decode(std::string_view bytes, int contentVersion);
    static std::string toUtf8(std::u16string_view units);
    static std::u16string fromUtf8(std::string_view bytes);
    // ASCII letters in lower case: the key of names compared without case.
    static std::u16string foldedAscii(std::u16string units);

private:
    std::u16string m_units;
    bool m_oldContent;
};

}  // namespace legacy
