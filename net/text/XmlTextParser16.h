#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct XmlTextAttribute16 {
    std::u16string name;
    std::u16string value;
};

// One node of 16-bit XML text: a span of the input, plus decoded copies of the attributes.
struct XmlTextNode16 {
    enum Kind : std::uint32_t { kTag = 1, kText = 3, kXmlDeclaration = 4, kDoctype = 5, kCdata = 6 };

    std::uint32_t kind = 0;
    // The tag ended with "/>".
    bool empty = false;
    // A text node holds an ampersand.
    bool hasEntities = false;
    // The tag name begins with "/".
    bool endTag = false;
    // In the order of the text.
    std::vector<XmlTextAttribute16> attributes;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;

    void clear();
};

// A pull tokenizer over 16-bit XML-like text: one node per call, no tree, no end-tag matching.
class XmlTextParser16 {
public:
    enum Result : int {
        kNode = 0,
        kEndOfInput = -1,
        kUnterminatedCdata = -2,
        kUnterminatedXmlDeclaration = -3,
        kUnterminatedDoctype = -4,
        kUnterminatedComment = -5,
        kMalformedTag = -6,
        kConversionFailed = -7,
        kBadAttributeValue = -8,
    };

    void init(std::u16string_view text, int version, bool useCodepage, bool ignoreWhite);
    int next(XmlTextNode16& node);

private:
    int readTag(XmlTextNode16& node);
    bool at(std::size_t index, char16_t unit) const { return index < m_text.size() && m_text[index] == unit; }
    bool startsWithIgnoringCase(std::u16string_view prefix) const;
    std::size_t find(std::u16string_view needle, std::size_t from) const;

    std::u16string_view m_text;
    std::size_t m_cursor = 0;
    int m_version = 0;
    bool m_useCodepage = false;
    bool m_ignoreWhite = false;
};

bool isXmlWhite(char16_t unit);
// Replaces the references amp, apos, gt, lt, nbsp, quot and numeric ones (decimal, or hex after
// "#x"); anything unrecognised keeps its "&". Lenient numbers take leading white space and a
// sign and may end before the ";".
std::u16string decodeXmlEntities(std::u16string_view text, int version, bool useCodepage, bool lenientNumbers);

}  // namespace net
