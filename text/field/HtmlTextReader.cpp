#include "text/field/HtmlTextReader.h"

#include "text/field/FieldHost.h"
#include "text/field/RichEdit.h"
#include "text/field/StyleSheetImpl.h"
#include "text/field/Utf16Text.h"

#include <algorithm>
#include <cstdlib>

namespace text {

namespace {

// Deeper nesting is read as text of the innermost kept tag, so hostile input cannot grow the stack.
constexpr size_t kMaxNesting = 256;

char asciiLower(char16_t code)
{
    return code >= u'A' && code <= u'Z' ? char(code + 32) : char(code < 0x80 ? code : '?');
}

std::string lowerAscii(std::u16string_view text)
{
    std::string lowered;
    for (char16_t code : text)
        lowered += asciiLower(code);
    return lowered;
}

bool isHtmlSpace(char16_t code)
{
    return code == u' ' || code == u'\t' || code == u'\r' || code == u'\n';
}

// Integer prefix of the value (sign allowed), clamped to a safe range; 0 when none.
int32_t integerOf(std::u16string_view value)
{
    const std::string digits = lowerAscii(value.substr(0, 16));
    const long parsed = std::strtol(digits.c_str(), nullptr, 10);
    return int32_t(std::clamp(parsed, -1000000L, 1000000L));
}

} // namespace

HtmlTextReader::HtmlTextReader(RichEdit& field) : field_(field)
{
    frames_.push_back({"", field.defaultCharFormat(), field.defaultParaFormat()});
}

void HtmlTextReader::read(std::u16string_view html)
{
    size_t at = 0;
    while (at < html.size()) {
        if (html[at] != u'<') {
            const size_t next = std::min(html.find(u'<', at), html.size());
            emit(decodeEntities(html.substr(at, next - at)));
            at = next;
            continue;
        }
        std::string tag;
        bool closing = false;
        std::vector<Attribute> attributes;
        const size_t end = parseTag(html, at, tag, closing, attributes);
        if (end == std::u16string_view::npos)
            break;
        at = end;
        if (closing)
            closeTag(tag);
        else
            openTag(tag, attributes);
    }
}

size_t HtmlTextReader::parseTag(std::u16string_view html, size_t at, std::string& tag, bool& closing,
                                std::vector<Attribute>& attributes)
{
    size_t i = at + 1;
    if (html.substr(i).starts_with(u"!--")) {
        const size_t close = html.find(u"-->", i + 3);
        return close == std::u16string_view::npos ? close : close + 3;
    }
    if (i < html.size() && (html[i] == u'!' || html[i] == u'?')) {
        const size_t close = html.find(u'>', i);
        return close == std::u16string_view::npos ? close : close + 1;
    }
    if (i < html.size() && html[i] == u'/') {
        closing = true;
        ++i;
    }
    while (i < html.size() && !isHtmlSpace(html[i]) && html[i] != u'>' && html[i] != u'/')
        tag += asciiLower(html[i++]);
    while (i < html.size()) {
        while (i < html.size() && (isHtmlSpace(html[i]) || html[i] == u'/'))
            ++i;
        if (i >= html.size())
            break;
        if (html[i] == u'>')
            return i + 1;
        Attribute attribute;
        while (i < html.size() && !isHtmlSpace(html[i]) && html[i] != u'=' && html[i] != u'>')
            attribute.name += asciiLower(html[i++]);
        while (i < html.size() && isHtmlSpace(html[i]))
            ++i;
        if (i < html.size() && html[i] == u'=') {
            ++i;
            while (i < html.size() && isHtmlSpace(html[i]))
                ++i;
            if (i < html.size() && (html[i] == u'"' || html[i] == u'\'')) {
                const char16_t quote = html[i++];
                const size_t close = html.find(quote, i);
                if (close == std::u16string_view::npos)
                    return close;
                attribute.value = html.substr(i, close - i);
                i = close + 1;
            } else {
                while (i < html.size() && !isHtmlSpace(html[i]) && html[i] != u'>')
                    attribute.value += html[i++];
            }
        }
        attributes.push_back(std::move(attribute));
    }
    return std::u16string_view::npos;
}

std::u16string HtmlTextReader::decodeEntities(std::u16string_view text) const
{
    std::u16string decoded;
    decoded.reserve(text.size());
    bool lastSpace = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t code = text[i];
        if (field_.condenseWhite() && isHtmlSpace(code)) {
            if (!lastSpace)
                decoded += u' ';
            lastSpace = true;
            continue;
        }
        lastSpace = false;
        const size_t semicolon = code == u'&' ? text.find(u';', i) : std::u16string_view::npos;
        if (semicolon == std::u16string_view::npos || semicolon - i > 10) {
            decoded += code;
            continue;
        }
        const std::string name = lowerAscii(text.substr(i + 1, semicolon - i - 1));
        uint32_t value = 0;
        if (name == "lt")
            value = '<';
        else if (name == "gt")
            value = '>';
        else if (name == "amp")
            value = '&';
        else if (name == "quot")
            value = '"';
        else if (name == "apos")
            value = '\'';
        else if (name == "nbsp")
            value = 0xA0;
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string digits = name.substr(hex ? 2 : 1);
            char* stop = nullptr;
            const unsigned long number = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            if (!digits.empty() && *stop == '\0' && number > 0 && number <= 0x10FFFF &&
                !(number >= 0xD800 && number <= 0xDFFF))
                value = uint32_t(number);
        }
        if (value == 0) {
            decoded += code;
            continue;
        }
        if (value >= 0x10000) {
            decoded += char16_t(0xD800 + ((value - 0x10000) >> 10));
            decoded += char16_t(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            decoded += char16_t(value);
        }
        i = semicolon;
    }
    return decoded;
}

void HtmlTextReader::applyStyle(std::string_view name, Frame& frame) const
{
    if (const StyleSheetImpl* sheet = field_.styleSheet())
        sheet->lookup(name, frame.charFormat, frame.paraFormat);
}

ImageTag HtmlTextReader::imageTagOf(const std::vector<Attribute>& attributes)
{
    ImageTag tag;
    for (const Attribute& attribute : attributes) {
        if (attribute.name == "src")
            tag.src = attribute.value;
        else if (attribute.name == "id")
            tag.id = attribute.value;
        else if (attribute.name == "width")
            tag.width = std::max(0, integerOf(attribute.value)) * 20;
        else if (attribute.name == "height")
            tag.height = std::max(0, integerOf(attribute.value)) * 20;
        else if (attribute.name == "checkpolicyfile")
            tag.checkPolicyFile = lowerAscii(attribute.value) == "true";
    }
    return tag;
}

void HtmlTextReader::openTag(const std::string& tag, const std::vector<Attribute>& attributes)
{
    if (tag == "br") {
        emit(u"\r");
        return;
    }
    if (tag == "img") {
        if (FieldHost* host = field_.host())
            host->showImage(imageTagOf(attributes));
        return;
    }
    static constexpr std::string_view kContainers[] = {"p", "li", "font", "b", "i", "u", "a", "textformat", "span"};
    if (std::find(std::begin(kContainers), std::end(kContainers), tag) == std::end(kContainers) ||
        frames_.size() >= kMaxNesting)
        return;
    Frame frame{tag, frames_.back().charFormat, frames_.back().paraFormat};
    ECharFormat& format = frame.charFormat;
    EParaFormat& para = frame.paraFormat;
    const int32_t version = field_.swfVersion();
    applyStyle(tag, frame);
    for (const Attribute& attribute : attributes) {
        if (attribute.name == "class")
            applyStyle("." + Utf16Text::toUtf8(attribute.value), frame);
    }
    if (tag == "b")
        format.flags |= ECharFormat::kBold;
    else if (tag == "i")
        format.flags |= ECharFormat::kItalic;
    else if (tag == "u")
        format.flags |= ECharFormat::kUnderline;
    else if (tag == "li")
        para.bullet = true;
    for (const Attribute& attribute : attributes) {
        const std::string& name = attribute.name;
        const std::u16string& value = attribute.value;
        if (tag == "p" && name == "align") {
            const std::string align = lowerAscii(value);
            para.align = align == "right"     ? EParaFormat::kRight
                         : align == "center"  ? EParaFormat::kCenter
                         : align == "justify" ? EParaFormat::kJustify
                                              : EParaFormat::kLeft;
        } else if (tag == "font" && name == "face") {
            format.setFontName(Utf16Text::toUtf8(value).c_str(), version);
        } else if (tag == "font" && name == "size") {
            const int32_t points = integerOf(value);
            const bool relative = !value.empty() && (value[0] == u'+' || value[0] == u'-');
            const int32_t size = std::clamp(relative ? -format.size / 20 + points : points, 1, 2000);
            format.size = -size * 20;
        } else if (tag == "font" && name == "color" && !value.empty() && value[0] == u'#') {
            const std::string digits = lowerAscii(value.substr(1, 6));
            format.color = 0xff000000 | uint32_t(std::strtoul(digits.c_str(), nullptr, 16));
        } else if (tag == "font" && name == "letterspacing") {
            format.letterSpacing = integerOf(value) * 20;
        } else if (tag == "font" && name == "kerning") {
            format.flags = integerOf(value) ? format.flags | ECharFormat::kKerning : format.flags & ~ECharFormat::kKerning;
        } else if (tag == "a" && name == "href") {
            format.setUrl(Utf16Text::toUtf8(value).c_str(), version >= 8);
        } else if (tag == "a" && name == "target" && !value.empty()) {
            format.target.assignCString(Utf16Text::toUtf8(value).c_str());
        } else if (tag == "textformat") {
            const int32_t twips = integerOf(value) * 20;
            if (name == "leftmargin")
                para.leftMargin = twips;
            else if (name == "rightmargin")
                para.rightMargin = twips;
            else if (name == "indent")
                para.indent = twips;
            else if (name == "blockindent")
                para.blockIndent = twips;
            else if (name == "leading")
                para.leading = twips;
            else if (name == "tabstops") {
                std::vector<int32_t> stops;
                size_t start = 0;
                while (start <= value.size() && stops.size() < 64) {
                    const size_t comma = std::min(value.find(u',', start), value.size());
                    stops.push_back(integerOf(value.substr(start, comma - start)) * 20);
                    start = comma + 1;
                }
                para.tabStops.set(stops.data(), int32_t(stops.size()));
            }
        }
    }
    format.invalidateMetrics();
    if (tag == "p" || tag == "li")
        startParagraph();
    frames_.push_back(std::move(frame));
}

void HtmlTextReader::closeTag(const std::string& tag)
{
    for (size_t i = frames_.size(); i-- > 1;) {
        if (frames_[i].tag != tag)
            continue;
        frames_.resize(i);
        if (tag == "p" || tag == "li")
            pendingBreak_ = true;
        return;
    }
}

void HtmlTextReader::startParagraph()
{
    const int32_t length = field_.length();
    if (pendingBreak_ || (length > 0 && field_.chars()[length - 1].code != u'\r'))
        emitBreak();
}

void HtmlTextReader::emitBreak()
{
    pendingBreak_ = false;
    // The paragraph break belongs to the paragraph it ends, in the format of its last character.
    const int32_t last = field_.length() - 1;
    if (last >= 0)
        field_.appendText(u"\r", field_.charFormatAt(last), field_.paraFormatAt(last));
    else
        field_.appendText(u"\r", frames_.back().charFormat, frames_.back().paraFormat);
}

void HtmlTextReader::emit(std::u16string_view text)
{
    if (text.empty())
        return;
    if (pendingBreak_)
        emitBreak();
    field_.appendText(text, frames_.back().charFormat, frames_.back().paraFormat);
}

} // namespace text
