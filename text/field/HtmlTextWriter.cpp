#include "text/field/HtmlTextWriter.h"

#include "text/device/ECharFormat.h"
#include "text/device/EFont.h"
#include "text/field/RichEdit.h"
#include "text/field/Utf16Text.h"

#include <cstdio>

namespace text {

namespace {

void appendEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
}

void appendAttribute(std::string& out, const char* name, std::string_view value)
{
    out += ' ';
    out += name;
    out += "=\"";
    appendEscaped(out, value);
    out += '"';
}

// Twips as whole pixels.
void appendPixels(std::string& out, const char* name, int32_t twips)
{
    appendAttribute(out, name, std::to_string(twips / 20));
}

} // namespace

std::string HtmlTextWriter::write() const
{
    std::string out;
    const int32_t length = field_.length();
    int32_t begin = 0;
    do {
        const int32_t end = begin + field_.paragraphLength(begin);
        writeParagraph(out, begin, end);
        begin = end;
    } while (begin < length);
    // A text that ends with a break ends with an empty paragraph.
    if (length > 0 && field_.chars()[length - 1].code == u'\r')
        writeParagraph(out, length, length);
    return out;
}

void HtmlTextWriter::writeParagraph(std::string& out, int32_t begin, int32_t end) const
{
    const EParaFormat& para = field_.paraFormatAt(begin);
    const bool layout = para.leftMargin || para.rightMargin || para.indent || para.blockIndent || para.leading ||
                        para.tabStops.count();
    if (layout) {
        out += "<TEXTFORMAT";
        if (para.leftMargin)
            appendPixels(out, "LEFTMARGIN", para.leftMargin);
        if (para.rightMargin)
            appendPixels(out, "RIGHTMARGIN", para.rightMargin);
        if (para.indent)
            appendPixels(out, "INDENT", para.indent);
        if (para.blockIndent)
            appendPixels(out, "BLOCKINDENT", para.blockIndent);
        if (para.leading)
            appendPixels(out, "LEADING", para.leading);
        if (para.tabStops.count()) {
            std::string stops;
            for (int32_t stop : para.tabStops.stops())
                stops += (stops.empty() ? "" : ",") + std::to_string(stop / 20);
            appendAttribute(out, "TABSTOPS", stops);
        }
        out += '>';
    }
    if (para.bullet) {
        out += "<LI>";
    } else {
        static constexpr const char* kAligns[] = {"LEFT", "RIGHT", "CENTER", "JUSTIFY"};
        out += "<P";
        appendAttribute(out, "ALIGN", kAligns[para.align & 3]);
        out += '>';
    }
    const int32_t textEnd = end > begin && field_.chars()[end - 1].code == u'\r' ? end - 1 : end;
    const auto runs = field_.textRuns(begin, textEnd);
    if (runs.empty())
        writeRun(out, field_.charFormatAt(begin), begin, begin);
    for (const RichEdit::TextRun& run : runs)
        writeRun(out, field_.charFormat(run.format), run.begin, run.end);
    out += para.bullet ? "</LI>" : "</P>";
    if (layout)
        out += "</TEXTFORMAT>";
}

void HtmlTextWriter::writeRun(std::string& out, const ECharFormat& format, int32_t begin, int32_t end) const
{
    char color[8];
    std::snprintf(color, sizeof color, "#%06X", unsigned(format.color & 0xFFFFFF));
    const char* face = format.font->nameFor(field_.swfVersion()).text();
    out += "<FONT";
    appendAttribute(out, "FACE", face ? face : "");
    appendAttribute(out, "SIZE", std::to_string(format.size < 0 ? -format.size / 20 : 12));
    appendAttribute(out, "COLOR", color);
    appendPixels(out, "LETTERSPACING", format.letterSpacing);
    appendAttribute(out, "KERNING", format.flags & ECharFormat::kKerning ? "1" : "0");
    out += '>';
    const char* url = format.url.text();
    const bool link = url && *url;
    if (link) {
        out += "<A";
        appendAttribute(out, "HREF", url);
        if (!format.target.isEmpty())
            appendAttribute(out, "TARGET", format.target.text());
        out += '>';
    }
    if (format.flags & ECharFormat::kBold)
        out += "<B>";
    if (format.flags & ECharFormat::kItalic)
        out += "<I>";
    if (format.flags & ECharFormat::kUnderline)
        out += "<U>";
    appendEscaped(out, Utf16Text::toUtf8(field_.textRange(begin, end)));
    if (format.flags & ECharFormat::kUnderline)
        out += "</U>";
    if (format.flags & ECharFormat::kItalic)
        out += "</I>";
    if (format.flags & ECharFormat::kBold)
        out += "</B>";
    if (link)
        out += "</A>";
    out += "</FONT>";
}

} // namespace text
