#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct XmlTextAttribute {
    std::string name;
    std::string value;
};

// One node of 8-bit XML text with its decoded text, reused from call to call.
struct XmlTextNode {
    enum Kind : uint32_t { kTag = 1, kText = 3, kXmlDeclaration = 4, kDoctype = 5, kCdata = 6 };

    std::string text;
    uint32_t kind = 0;
    // The tag ended with "/>".
    bool empty = false;
    // In source order; a name given twice answers with its last value.
    std::vector<XmlTextAttribute> attributes;

    void clear();
    // Names compare ignoring ASCII case.
    const char* attribute(std::string_view name) const;
    bool attributeNumber(std::string_view name, double& out) const;
    bool attributeInt(std::string_view name, int32_t& out) const;
};

// Entity names and the byte each stands for: {byte, NUL-terminated name}..., then a zero byte.
extern const char kXmlTextEntities[];

// A pull tokenizer over 8-bit XML-like text on the grammar of the 16-bit one: one node per call,
// no tree, no end-tag matching. Version 5 and below is code-page text, later versions UTF-8.
class XmlTextParser {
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

    void init(std::string_view text, int32_t version, bool useCodepage, bool copyText, bool ignoreWhite);
    int next(XmlTextNode& node, const char* entities = kXmlTextEntities);

    // The input's encoding (a TextEncoding); non-zero from version 6 converts texts to UTF-8.
    uint32_t encoding = 0;
    // Runs of white space inside text nodes become one space.
    bool condenseWhite = false;

private:
    int readTag(XmlTextNode& node, const char* entities);
    bool decodeAndConvert(std::string& text, const char* entities) const;
    bool startsWithIgnoringCase(std::string_view prefix) const;

    std::string owned_;
    std::string_view text_;
    size_t cursor_ = 0;
    bool ignoreWhite_ = false;
    int32_t version_ = 0;
    bool useCodepage_ = false;
};

bool isXmlWhite(char c);
// Replaces entity and numeric references in place as content of the given version reads them.
void decodeXmlEntities8(std::string& text, int32_t version, bool useCodepage, const char* entities);

} // namespace net
