#include "net/text/XmlTextParser16.h"

namespace net {

namespace {

char16_t upperAscii(char16_t unit)
{
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
}

int digitValue(char16_t unit, int base)
{
    int value = unit >= u'0' && unit <= u'9'   ? unit - u'0'
                : unit >= u'a' && unit <= u'f' ? unit - u'a' + 10
                : unit >= u'A' && unit <= u'F' ? unit - u'A' + 10
                                               : 99;
    return value < base ? value : -1;
}

// The number of a numeric reference body after "#"; false when it holds no digit.
bool parseReferenceNumber(std::u16string_view body, bool lenient, std::uint32_t& out)
{
    std::size_t i = 0;
    int base = 10;
    if (!body.empty() && body[0] == u'x') {
        base = 16;
        i = 1;
    }
    bool negative = false;
    if (lenient) {
        while (i < body.size() && isXmlWhite(body[i]))
            ++i;
        if (i < body.size() && (body[i] == u'+' || body[i] == u'-'))
            negative = body[i++] == u'-';
    }
    std::uint32_t number = 0;
    std::size_t digits = 0;
    for (; i < body.size(); ++i, ++digits) {
        int digit = digitValue(body[i], base);
        if (digit < 0)
            break;
        number = number * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    }
    if (digits == 0 || (!lenient && i != body.size()))
        return false;
    out = negative ? 0u - number : number;
    return true;
}

void appendCharacter(std::u16string& out, std::uint32_t value, int version, bool useCodepage)
{
    // The system code page is Latin-1 here: each byte is its own character.
    if (version >= 6 && useCodepage && (value & 0xFFFF) >= 256) {
        out += static_cast<char16_t>((value >> 8) & 0xFF);
        out += static_cast<char16_t>(value & 0xFF);
        return;
    }
    out += static_cast<char16_t>(value & 0xFFFF);
}

char16_t namedEntity(std::u16string_view name)
{
    if (name == u"amp")
        return u'&';
    if (name == u"apos")
        return u'\'';
    if (name == u"gt")
        return u'>';
    if (name == u"lt")
        return u'<';
    if (name == u"nbsp")
        return 0xA0;
    if (name == u"quot")
        return u'"';
    return 0;
}

}  // namespace

bool isXmlWhite(char16_t unit)
{
    return unit == 9 || unit == 10 || unit == 13 || unit == 32;
}

std::u16string decodeXmlEntities(std::u16string_view text, int version, bool useCodepage, bool lenientNumbers)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
            continue;
        }
        std::size_t semicolon = text.find(u';', i + 1);
        if (semicolon == std::u16string_view::npos) {
            out += u'&';
            continue;
        }
        std::u16string_view body = text.substr(i + 1, semicolon - i - 1);
        if (!body.empty() && body[0] == u'#') {
            std::uint32_t number = 0;
            if (!parseReferenceNumber(body.substr(1), lenientNumbers, number)) {
                out += u'&';
                continue;
            }
            appendCharacter(out, number, version, useCodepage);
            i = semicolon;
            continue;
        }
        if (char16_t character = namedEntity(body)) {
            out += character;
            i = semicolon;
            continue;
        }
        out += u'&';
    }
    return out;
}

void XmlTextNode16::clear()
{
    kind = 0;
    empty = false;
    hasEntities = false;
    endTag = false;
    attributes.clear();
    offset = 0;
    length = 0;
}

void XmlTextParser16::init(std::u16string_view text, int version, bool useCodepage, bool ignoreWhite)
{
    m_text = text;
    m_cursor = 0;
    m_version = version;
    m_useCodepage = version >= 6 && useCodepage;
    m_ignoreWhite = ignoreWhite;
}

bool XmlTextParser16::startsWithIgnoringCase(std::u16string_view prefix) const
{
    if (m_text.size() - m_cursor < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (upperAscii(m_text[m_cursor + i]) != upperAscii(prefix[i]))
            return false;
    }
    return true;
}

std::size_t XmlTextParser16::find(std::u16string_view needle, std::size_t from) const
{
    return from > m_text.size() ? std::u16string_view::npos : m_text.find(needle, from);
}

int XmlTextParser16::next(XmlTextNode16& node)
{
    for (;;) {
        node.clear();
        if (m_cursor >= m_text.size())
            return kEndOfInput;
        if (m_ignoreWhite) {
            std::size_t skipped = m_cursor;
            while (skipped < m_text.size() && isXmlWhite(m_text[skipped]))
                ++skipped;
            if (skipped == m_text.size() || m_text[skipped] == u'<')
                m_cursor = skipped;
            if (m_version >= 6 && m_cursor == m_text.size())
                return kEndOfInput;
        }
        if (!at(m_cursor, u'<')) {
            std::size_t end = m_text.find(u'<', m_cursor);
            if (end == std::u16string_view::npos)
                end = m_text.size();
            node.kind = XmlTextNode16::kText;
            node.offset = static_cast<std::uint32_t>(m_cursor);
            node.length = static_cast<std::uint32_t>(end - m_cursor);
            node.hasEntities = m_text.substr(m_cursor, end - m_cursor).find(u'&') != std::u16string_view::npos;
            m_cursor = end;
            return kNode;
        }
        if (startsWithIgnoringCase(u"<?xml")) {
            std::size_t end = find(u"?>", m_cursor + 5);
            if (end == std::u16string_view::npos)
                return kUnterminatedXmlDeclaration;
            node.kind = XmlTextNode16::kXmlDeclaration;
            node.offset = static_cast<std::uint32_t>(m_cursor);
            node.length = static_cast<std::uint32_t>(end + 2 - m_cursor);
            m_cursor = end + 2;
            return kNode;
        }
        if (startsWithIgnoringCase(u"<!DOCTYPE")) {
            int depth = 0;
            for (std::size_t i = m_cursor + 9; i < m_text.size(); ++i) {
                if (m_text[i] == u'<') {
                    ++depth;
                } else if (m_text[i] == u'>') {
                    if (depth-- > 0)
                        continue;
                    node.kind = XmlTextNode16::kDoctype;
                    node.offset = static_cast<std::uint32_t>(m_cursor);
                    node.length = static_cast<std::uint32_t>(i + 1 - m_cursor);
                    m_cursor = i + 1;
                    return kNode;
                }
            }
            return kUnterminatedDoctype;
        }
        if (startsWithIgnoringCase(u"<![CDATA[")) {
            std::size_t end = find(u"]]>", m_cursor + 9);
            if (end == std::u16string_view::npos)
                return kUnterminatedCdata;
            node.kind = XmlTextNode16::kCdata;
            node.offset = static_cast<std::uint32_t>(m_cursor + 9);
            node.length = static_cast<std::uint32_t>(end - m_cursor - 9);
            m_cursor = end + 3;
            return kNode;
        }
        if (startsWithIgnoringCase(u"<!--")) {
            std::size_t end = find(u"-->", m_cursor + 4);
            if (end == std::u16string_view::npos)
                return kUnterminatedComment;
            m_cursor = end + 3;
            continue;
        }
        return readTag(node);
    }
}

int XmlTextParser16::readTag(XmlTextNode16& node)
{
    std::size_t i = m_cursor + 1;
    std::size_t nameStart = i;
    while (i < m_text.size() && !isXmlWhite(m_text[i]) && m_text[i] != u'>' && !(m_text[i] == u'/' && at(i + 1, u'>')))
        ++i;
    if (i == nameStart || i >= m_text.size())
        return kMalformedTag;
    node.kind = XmlTextNode16::kTag;
    node.offset = static_cast<std::uint32_t>(nameStart);
    node.length = static_cast<std::uint32_t>(i - nameStart);
    node.endTag = m_text[nameStart] == u'/';
    if (m_text[nameStart] == u'!' || m_text[nameStart] == u'?') {
        // Declarations and processing instructions carry no attributes of ours.
        std::size_t close = m_text.find(u'>', i);
        if (close == std::u16string_view::npos)
            return kMalformedTag;
        m_cursor = close + 1;
        return kNode;
    }
    auto decoded = [this](std::u16string_view text) {
        return text.find(u'&') == std::u16string_view::npos ? std::u16string(text)
                                                            : decodeXmlEntities(text, m_version, m_useCodepage, false);
    };
    for (;;) {
        while (i < m_text.size() && isXmlWhite(m_text[i]))
            ++i;
        if (i >= m_text.size())
            return kMalformedTag;
        if (m_text[i] == u'>') {
            m_cursor = i + 1;
            return kNode;
        }
        if (m_text[i] == u'/' && at(i + 1, u'>')) {
            node.empty = true;
            m_cursor = i + 2;
            return kNode;
        }
        std::size_t attributeStart = i;
        while (i < m_text.size() && !isXmlWhite(m_text[i]) && m_text[i] != u'=' && m_text[i] != u'>')
            ++i;
        if (i >= m_text.size() || i == attributeStart)
            return kMalformedTag;
        std::u16string_view name = m_text.substr(attributeStart, i - attributeStart);
        while (i < m_text.size() && isXmlWhite(m_text[i]))
            ++i;
        if (!at(i, u'='))
            return kMalformedTag;
        ++i;
        while (i < m_text.size() && isXmlWhite(m_text[i]))
            ++i;
        if (!at(i, u'"') && !at(i, u'\''))
            return kMalformedTag;
        char16_t quote = m_text[i++];
        std::size_t valueStart = i;
        for (;; ++i) {
            if (i >= m_text.size())
                return kMalformedTag;
            char16_t unit = m_text[i];
            if (unit == quote)
                break;
            if (unit == u'<' || unit == 0 || (m_version <= 6 && (unit == 10 || unit == 13)))
                return kBadAttributeValue;
        }
        node.attributes.push_back({decoded(name), decoded(m_text.substr(valueStart, i - valueStart))});
        ++i;
    }
}

}  // namespace net
