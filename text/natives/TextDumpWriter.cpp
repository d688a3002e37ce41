#include "text/natives/TextDumpWriter.h"

#include "text/natives/ContentElementView.h"
#include "text/natives/LineClientArea.h"
#include "text/natives/TextLineObject.h"
#include "text/natives/TextScriptHost.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/TextRotation.h"
#include "fonts/layout/LineDisplayList.h"
#include "vm/core/UnicodeUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace text {

namespace {

constexpr size_t kFontNameLimit = 99;

std::string escaped(const std::string& value)
{
    std::string out;
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

struct FirstFamilyName
{
    bool found = false;
    std::string name;
    bool bold = false;
    bool italic = false;
};

int takeFirstFamilyName(void* context, const uint16_t* units, uint32_t count, int bold, int italic)
{
    auto* first = static_cast<FirstFamilyName*>(context);
    first->found = true;
    const auto* text = reinterpret_cast<const char16_t*>(units);
    const int32_t length = vm::Utf16ToUtf8(text, int32_t(count), nullptr, 0);
    first->name.assign(size_t(length), '\0');
    vm::Utf16ToUtf8(text, int32_t(count), reinterpret_cast<uint8_t*>(first->name.data()), length);
    if (first->name.size() > kFontNameLimit)
        first->name.clear();
    first->bold = bold != 0;
    first->italic = italic != 0;
    return 0;
}

int32_t rotationDegrees(uint32_t code)
{
    switch (code & 3) {
    case 1: return 270;
    case 2: return 180;
    case 3: return 90;
    default: return 0;
    }
}

} // namespace

TextDumpWriter::TextDumpWriter(TextLineObject& line, int32_t indent)
    : line_(line), indent_(indent), rotation_(line.rotation())
{
}

std::string TextDumpWriter::fixedText(int32_t value)
{
    const int64_t magnitude = std::llabs(int64_t(value));
    char buffer[48];
    // v / 2048 has at most eleven decimals: the fraction times 10^11 / 2^11 is exact.
    std::snprintf(buffer, sizeof buffer, "%s%lld.%011lld", value < 0 ? "-" : "", static_cast<long long>(magnitude / 2048),
                  static_cast<long long>((magnitude % 2048) * 48828125));
    return buffer;
}

void TextDumpWriter::startElement(const char* name)
{
    out_.append(size_t(indent_) * 2, ' ');
    out_ += name;
}

void TextDumpWriter::writeFixed(const char* name, int32_t value)
{
    out_ += ' ';
    out_ += name;
    out_ += "='" + fixedText(value) + "'";
}

void TextDumpWriter::writeInteger(const char* name, int32_t value)
{
    out_ += ' ';
    out_ += name;
    out_ += "='" + std::to_string(value) + "'";
}

void TextDumpWriter::writeFlag(const char* name, bool value)
{
    out_ += ' ';
    out_ += name;
    out_ += value ? "='y'" : "='n'";
}

void TextDumpWriter::writeText(const char* name, const std::string& value)
{
    out_ += ' ';
    out_ += name;
    out_ += "='" + escaped(value) + "'";
}

void TextDumpWriter::writeRotation(uint32_t code)
{
    writeInteger("rotation", rotationDegrees(code));
}

void TextDumpWriter::transform(int32_t x, int32_t y, int32_t* outX, int32_t* outY) const
{
    switch (rotation_ & 3) {
    case 1: *outX = originX_ - y, *outY = originY_ + x; break;
    case 2: *outX = originX_ - x, *outY = originY_ - y; break;
    case 3: *outX = originX_ + y, *outY = originY_ - x; break;
    default: *outX = originX_ + x, *outY = originY_ + y; break;
    }
}

void TextDumpWriter::writeLine()
{
    startElement("<line");
    writeFixed("ascent", line_.ascent_);
    writeFixed("descent", -line_.descent_);
    writeRotation(rotation_);
    out_ += ">\n";
    ++indent_;
    startElement("<elements>\n");
    ++indent_;
    clustersOnly_ = false;
    if (line_.displayList())
        fonts::LineDisplayList::replay(line_.displayList(), this);
    --indent_;
    startElement("</elements>\n");
    startElement("<clusters>\n");
    ++indent_;
    clustersOnly_ = true;
    if (line_.displayList())
        fonts::LineDisplayList::replay(line_.displayList(), this);
    --indent_;
    startElement("</clusters>\n");
    --indent_;
    startElement("</line>\n");
}

void TextDumpWriter::writeFontAttributes(fonts::FontFace* face)
{
    if (face && face->isSystemFont()) {
        FirstFamilyName first;
        fonts::EngineError error = 0;
        face->familyNames(&error, takeFirstFamilyName, &first);
        writeFlag("isEmbedded", false);
        writeText("fontName", first.name);
        writeFlag("isBold", first.bold);
        writeFlag("isItalic", first.italic);
        return;
    }
    std::string name;
    uint32_t style = 0;
    if (face && line_.host_.embeddedFontRecord(face, &name, &style)) {
        if (name.empty())
            name = "Builtin-Notdef";
    } else {
        name.clear();
        style = 0;
    }
    writeFlag("isEmbedded", true);
    writeText("fontName", name);
    writeFlag("isBold", style & 1);
    writeFlag("isItalic", style & 2);
}

void TextDumpWriter::glyph(fonts::FontFace* face, uint32_t glyph, fonts::Fixed11 size, const uint8_t* clientArea,
                           int32_t x, int32_t y, uint32_t rotation)
{
    if (clustersOnly_)
        return;
    startElement("<glyph");
    writeFontAttributes(face);
    writeInteger("gid", int32_t(glyph));
    writeFixed("pointSize", size);
    int32_t px = 0, py = 0;
    transform(x, y, &px, &py);
    writeFixed("x", px);
    writeFixed("y", -py);
    writeRotation(fonts::combineTextRotation(rotation_, rotation));
    uint32_t colour = 0;
    std::memcpy(&colour, clientArea + kClientColour, sizeof colour);
    char hex[12];
    std::snprintf(hex, sizeof hex, "%08X", colour);
    out_ += " color='#";
    out_ += hex;
    out_ += "'/>\n";
}

void TextDumpWriter::graphic(uint32_t, const uint8_t* clientArea, int32_t x, int32_t y, uint32_t rotation)
{
    if (clustersOnly_)
        return;
    ContentElementView* element = nullptr;
    std::memcpy(&element, clientArea + kClientGraphic, sizeof element);
    startElement("<graphic");
    writeInteger("child", element ? line_.host_.graphicChildIndex(line_, element) : -1);
    int32_t px = 0, py = 0;
    transform(x, y, &px, &py);
    writeFixed("x", px);
    writeFixed("y", -py);
    writeRotation(fonts::combineTextRotation(rotation_, rotation));
    out_ += "/>\n";
}

void TextDumpWriter::beginEmbeddedRun(uint32_t, int32_t x, int32_t y, uint32_t rotation, int32_t ascent,
                                      int32_t descent)
{
    if (clustersOnly_)
        return;
    int32_t px = 0, py = 0;
    transform(x, y, &px, &py);
    startElement("<embeddedRun");
    writeFixed("x", px);
    writeFixed("y", -py);
    out_ += ">\n";
    ++indent_;
    savedX_ = originX_, savedY_ = originY_, savedRotation_ = rotation_;
    originX_ = px, originY_ = py;
    rotation_ = fonts::combineTextRotation(rotation_, rotation);
    startElement("<line");
    writeFixed("ascent", ascent);
    writeFixed("descent", -descent);
    writeRotation(rotation_);
    out_ += ">\n";
    ++indent_;
    startElement("<elements>\n");
    ++indent_;
}

void TextDumpWriter::endEmbeddedRun()
{
    if (clustersOnly_)
        return;
    --indent_;
    startElement("</elements>\n");
    --indent_;
    startElement("</line>\n");
    originX_ = savedX_, originY_ = savedY_, rotation_ = savedRotation_;
    --indent_;
    startElement("</embeddedRun>\n");
}

void TextDumpWriter::cluster(const fonts::CursorCluster& c)
{
    if (!clustersOnly_)
        return;
    startElement("<cluster");
    writeFixed("xLeft", c.xLeft);
    writeFixed("xCenter", c.xCenter);
    writeFixed("xRight", c.xRight);
    writeFlag("cursorOnLeft", c.leadingOffset != 0);
    writeFlag("cursorOnRight", c.trailingOffset != 0);
    writeFlag("wordBoundaryOnLeft", c.leadingWordBoundary != 0);
    writeFlag("wordBoundaryOnRight", c.trailingWordBoundary != 0);
    out_ += "/>\n";
}

} // namespace text
