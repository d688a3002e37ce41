#include "text/field/EditTextRecord.h"

#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "display/SwfReader.h"
#include "text/device/ECharFormat.h"
#include "text/field/RichEdit.h"

#include <string>

namespace text {

namespace {

enum RecordFlags : uint32_t {
    kHasFont = 0x1,
    kHasMaxLength = 0x2,
    kHasTextColor = 0x4,
    kHasText = 0x80,
    kHtml = 0x200,
    kHasLayout = 0x2000,
    kAutoSize = 0x4000,
    kHasFontClass = 0x8000,
};
// The record's flags that the field keeps as its own.
constexpr uint32_t kFieldFlags = RichEdit::kReadOnly | RichEdit::kPassword | RichEdit::kMultiline | RichEdit::kWordWrap |
                                 RichEdit::kEmbedFonts | RichEdit::kBorder | RichEdit::kNotSelectable;

} // namespace

void readEditTextRecord(RichEdit& field, const display::SCharacter& character, std::string* variable, bool* html)
{
    display::ScriptPlayer* movie = character.movie;
    if (!movie || !movie->movieBytes() || !character.data.present())
        return;
    field.setBounds(character.bounds);
    display::SwfReader reader;
    reader.init(movie->movieBytes(), character.data.position, character.data.position + character.data.length);
    const uint32_t flags = reader.readU16();
    if (reader.error())
        return;
    if (html)
        *html = flags & kHtml;
    for (uint32_t flag = 1; flag; flag <<= 1)
        if (kFieldFlags & flag)
            field.setFlag(flag, flags & flag);
    // A field with a border shows its white box.
    field.setFlag(RichEdit::kBackground, flags & RichEdit::kBorder);

    ECharFormat format = field.defaultCharFormat();
    if (flags & kHasFont) {
        const std::string name = movie->fontName(movie->findCharacter(reader.readU16()));
        if (!name.empty())
            format.setFontName(name.c_str(), movie->version());
    }
    std::string fontClass;
    if ((flags & kHasFontClass) && reader.copyString(fontClass))
        format.setFontName(fontClass.c_str(), movie->version());
    if (flags & (kHasFont | kHasFontClass))
        format.size = -int32_t(reader.readU16());
    if (flags & kHasTextColor)
        format.color = reader.readColor(true);
    if (flags & kHasMaxLength)
        field.setMaxChars(reader.readU16());
    EParaFormat para = field.defaultParaFormat();
    if (flags & kHasLayout) {
        const int32_t align = reader.readU8();
        para.align = align <= EParaFormat::kJustify ? align : EParaFormat::kLeft;
        para.leftMargin = reader.readU16();
        para.rightMargin = reader.readU16();
        para.indent = int16_t(reader.readU16());
        para.leading = int16_t(reader.readU16());
    }
    if (reader.error())
        return;
    format.invalidateMetrics();
    field.setDefaultCharFormat(format);
    field.setDefaultParaFormat(para);
    std::string name;
    reader.copyString(name);
    if (variable)
        *variable = name;
    std::string initial;
    if ((flags & kHasText) && reader.copyString(initial))
        field.setText(initial, flags & kHtml);
    if (flags & kAutoSize)
        field.setAutoSize(RichEdit::kAutoSizeLeft);
}

} // namespace text
