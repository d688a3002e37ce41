#include "net/text/XmlTextParser.h"

#include "net/text/TextConversions.h"
#include "net/text/AsciiText.h"

#include <cstdlib>
#include <cstring>

namespace net {

const char kXmlTextEntities[] = "&amp\0\"quot\0'apos\0<lt\0>gt\0\xA0nbsp\0";

namespace {


// The digits of a numeric reference after "&#" up to its ';': their value and the ';'.
bool readReferenceNumber(std::string_view text, size_t at, int base, uint32_t& number, size_t& semicolon)
{
    size_t start = at;
    number = 0;
    for (; at < text.size(); ++at) {
        int digit = hexDigitValue(text[at]);
        if (digit < 0 || digit >= base)
            break;
        number = number * uint32_t(base) + uint32_t(digit);
    }
    if (at == start || at >= text.size() || text[at] != ';')
        return false;
    semicolon = at;
    return true;
}

std::string referenceBytes(uint32_t number, int32_t version, bool useCodepage)
{
    std::string raw;
    if (version < 6 || useCodepage) {
        if (number < 256) {
            raw += char(number);
        } else {
            raw += char((number >> 8) & 0xFF);
            raw += char(number & 0xFF);
        }
        return version < 6 ? raw : convertToUtf8(raw, systemCodePage, 1);
    }
    char utf8[4];
    size_t length = encodeUtf8Char(char16_t(number & 0xFFFF), 0, utf8, utf8 + 4);
    return std::string(utf8, length);
}


} // namespace

bool isXmlWhite(char c) { return c == 9 || c == 10 || c == 13 || c == 32; }

void decodeXmlEntities8(std::string& text, int32_t version, bool useCodepage, const char* entities)
{
    if (text.find('&') == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        size_t semicolon = 0;
        uint32_t number = 0;
        if (i + 1 < text.size() && text[i + 1] == '#') {
            bool decimal = readReferenceNumber(text, i + 2, 10, number, semicolon);
            bool hex = !decimal && i + 2 < text.size() && text[i + 2] == 'x' && readReferenceNumber(text, i + 3, 16, number, semicolon);
            if (decimal || hex) {
                out += referenceBytes(number, version, useCodepage);
                i = semicolon;
                continue;
            }
        }
        size_t end = text.find(';', i + 1);
        bool named = false;
        if (end != std::string::npos) {
            std::string_view name = std::string_view(text).substr(i + 1, end - i - 1);
            for (const char* entry = entities; entry && *entry; entry += std::strlen(entry + 1) + 2) {
                if (equalsNoCase(name, entry + 1)) {
                    out += entry[0];
                    i = end;
                    named = true;
                    break;
                }
            }
        }
        if (!named)
            out += '&';
    }
    text = std::move(out);
}

void XmlTextNode::clear()
{
    text.clear();
    kind = 0;
    empty = false;
    attributes.clear();
}

const char* XmlTextNode::attribute(std::string_view name) const
{
    for (auto entry = attributes.rbegin(); entry != attributes.rend(); ++entry)
        if (equalsNoCase(entry->name, name))
            return entry->value.c_str();
    return nullptr;
}

bool XmlTextNode::attributeNumber(std::string_view name, double& out) const
{
    const char* value = attribute(name);
    if (!value)
        return false;
    const char* at = value;
    while (isXmlWhite(*at))
        ++at;
    if (*at == '+' || *at == '-')
        ++at;
    if (!(*at >= '0' && *at <= '9') && !(*at == '.' && at[1] >= '0' && at[1] <= '9'))
        return false;
    char* end = nullptr;
    out = std::strtod(value, &end);
    return end != value;
}

bool XmlTextNode::attributeInt(std::string_view name, int32_t& out) const
{
    const char* value = attribute(name);
    if (!value)
        return false;
    const char* at = value;
    while (isXmlWhite(*at))
        ++at;
    bool negative = *at == '-';
    if (*at == '+' || *at == '-')
        ++at;
    if (!(*at >= '0' && *at <= '9'))
        return false;
    int64_t number = 0;
    for (; *at >= '0' && *at <= '9'; ++at)
        number = number * 10 + (*at - '0') > INT32_MAX ? int64_t(INT32_MAX) + 1 : number * 10 + (*at - '0');
    out = int32_t(negative ? -number : number);
    return true;
}

void XmlTextParser::init(std::string_view text, int32_t version, bool useCodepage, bool copyText, bool ignoreWhite)
{
    owned_.clear();
    if (copyText) {
        owned_.assign(text);
        text = owned_;
    }
    text_ = text;
    cursor_ = 0;
    ignoreWhite_ = ignoreWhite;
    version_ = version;
    encoding = version < 6 ? systemCodePage : utf8Encoding;
    useCodepage_ = version >= 6 && useCodepage;
    condenseWhite = false;
}

bool XmlTextParser::startsWithIgnoringCase(std::string_view prefix) const
{
    return text_.size() - cursor_ >= prefix.size() && equalsNoCase(text_.substr(cursor_, prefix.size()), prefix);
}

bool XmlTextParser::decodeAndConvert(std::string& text, const char* entities) const
{
    decodeXmlEntities8(text, version_, useCodepage_, entities);
    if (version_ >= 6 && encoding != utf8Encoding && !text.empty()) {
        std::string converted = convertToUtf8(text, encoding, 0);
        if (converted.empty())
            return false;
        text = std::move(converted);
    }
    return true;
}

int XmlTextParser::next(XmlTextNode& node, const char* entities)
{
    for (;;) {
        node.clear();
        if (cursor_ >= text_.size())
            return kEndOfInput;
        if (ignoreWhite_) {
            size_t skipped = cursor_;
            while (skipped < text_.size() && isXmlWhite(text_[skipped]))
                ++skipped;
            if (skipped == text_.size() || text_[skipped] == '<')
                cursor_ = skipped;
            if (version_ >= 6 && cursor_ == text_.size())
                return kEndOfInput;
        }
        if (cursor_ >= text_.size() || text_[cursor_] != '<') {
            size_t end = text_.find('<', cursor_);
            if (end == std::string_view::npos)
                end = text_.size();
            node.text.assign(text_.substr(cursor_, end - cursor_));
            if (condenseWhite) {
                std::string condensed;
                bool inRun = false;
                for (char c : node.text) {
                    if (!isXmlWhite(c))
                        condensed += c;
                    else if (!inRun)
                        condensed += ' ';
                    inRun = isXmlWhite(c);
                }
                node.text = std::move(condensed);
            }
            cursor_ = end;
            node.kind = XmlTextNode::kText;
            return decodeAndConvert(node.text, entities) ? kNode : kConversionFailed;
        }
        if (startsWithIgnoringCase("<?xml")) {
            size_t end = text_.find("?>", cursor_ + 5);
            if (end == std::string_view::npos)
                return kUnterminatedXmlDeclaration;
            node.kind = XmlTextNode::kXmlDeclaration;
            node.text.assign(text_.substr(cursor_, end + 2 - cursor_));
            cursor_ = end + 2;
            return kNode;
        }
        if (startsWithIgnoringCase("<!DOCTYPE")) {
            int depth = 0;
            for (size_t i = cursor_ + 9; i < text_.size(); ++i) {
                if (text_[i] == '<') {
                    ++depth;
                } else if (text_[i] == '>' && depth-- == 0) {
                    node.kind = XmlTextNode::kDoctype;
                    node.text.assign(text_.substr(cursor_, i + 1 - cursor_));
                    cursor_ = i + 1;
                    return kNode;
                }
            }
            return kUnterminatedDoctype;
        }
        if (startsWithIgnoringCase("<![CDATA[")) {
            size_t end = text_.find("]]>", cursor_ + 9);
            if (end == std::string_view::npos)
                return kUnterminatedCdata;
            node.kind = XmlTextNode::kCdata;
            node.text.assign(text_.substr(cursor_ + 9, end - cursor_ - 9));
            cursor_ = end + 3;
            return kNode;
        }
        if (startsWithIgnoringCase("<!--")) {
            size_t end = text_.find("-->", cursor_ + 4);
            if (end == std::string_view::npos)
                return kUnterminatedComment;
            cursor_ = end + 3;
            continue;
        }
        return readTag(node, entities);
    }
}

int XmlTextParser::readTag(XmlTextNode& node, const char* entities)
{
    auto at = [this](size_t index, char c) { return index < text_.size() && text_[index] == c; };
    size_t i = cursor_ + 1;
    size_t nameStart = i;
    while (i < text_.size() && !isXmlWhite(text_[i]) && text_[i] != '>' && !(text_[i] == '/' && at(i + 1, '>')))
        ++i;
    if (i == nameStart || i >= text_.size())
        return kMalformedTag;
    node.kind = XmlTextNode::kTag;
    node.text.assign(text_.substr(nameStart, i - nameStart));
    if (!decodeAndConvert(node.text, entities))
        return kConversionFailed;
    if (text_[nameStart] == '!' || text_[nameStart] == '?') {
        // Declarations and processing instructions carry no attributes of ours.
        size_t close = text_.find('>', i);
        if (close == std::string_view::npos)
            return kMalformedTag;
        cursor_ = close + 1;
        return kNode;
    }
    for (;;) {
        while (i < text_.size() && isXmlWhite(text_[i]))
            ++i;
        if (i >= text_.size())
            return kMalformedTag;
        if (text_[i] == '>') {
            cursor_ = i + 1;
            return kNode;
        }
        if (text_[i] == '/' && at(i + 1, '>')) {
            node.empty = true;
            cursor_ = i + 2;
            return kNode;
        }
        size_t attributeStart = i;
        while (i < text_.size() && !isXmlWhite(text_[i]) && text_[i] != '=' && text_[i] != '>')
            ++i;
        if (i >= text_.size() || i == attributeStart)
            return kMalformedTag;
        XmlTextAttribute attribute{std::string(text_.substr(attributeStart, i - attributeStart)), {}};
        while (i < text_.size() && isXmlWhite(text_[i]))
            ++i;
        if (!at(i, '='))
            return kMalformedTag;
        ++i;
        while (i < text_.size() && isXmlWhite(text_[i]))
            ++i;
        if (!at(i, '"') && !at(i, '\''))
            return kMalformedTag;
        char quote = text_[i++];
        size_t valueStart = i;
        for (;; ++i) {
            if (i >= text_.size())
                return kMalformedTag;
            char c = text_[i];
            if (c == quote)
                break;
            if (c == '<' || c == 0 || (version_ <= 6 && (c == 10 || c == 13)))
                return kBadAttributeValue;
        }
        attribute.value.assign(text_.substr(valueStart, i - valueStart));
        if (!decodeAndConvert(attribute.name, entities) || !decodeAndConvert(attribute.value, entities))
            return kConversionFailed;
        node.attributes.push_back(std::move(attribute));
        ++i;
    }
}

} // namespace net
