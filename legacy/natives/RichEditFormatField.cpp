#include "legacy/natives/RichEditFormatField.h"

#include "legacy/LegacyTextFormat.h"
#include "text/device/ECharFormat.h"
#include "text/device/EFont.h"
#include "text/field/EParaFormat.h"
#include "text/field/RichEdit.h"

#include <string>

namespace legacy {

namespace {

constexpr uint32_t kSharedFlags = text::ECharFormat::kBold | text::ECharFormat::kItalic |
                                  text::ECharFormat::kUnderline | text::ECharFormat::kKerning;

std::string textOf(const player::SkellanString& text)
{
    return text.text() ? std::string(text.text(), size_t(text.length())) : std::string();
}

ECharFormat toRecord(const text::ECharFormat& format, int32_t version)
{
    ECharFormat record;
    record.faceName = textOf(format.font->nameFor(version));
    record.height = format.size;
    record.flags = format.flags & kSharedFlags;
    record.letterSpacingTwips = format.letterSpacing;
    record.color = format.color;
    record.url = textOf(format.url);
    record.target = textOf(format.target);
    return record;
}

// The engine format with the record's values; what the record does not describe stays.
text::ECharFormat fromRecord(const text::ECharFormat& base, const ECharFormat& record, int32_t version)
{
    text::ECharFormat format(base);
    if (textOf(format.font->nameFor(version)) != record.faceName)
        format.setFontName(record.faceName.c_str(), version);
    format.size = record.height;
    format.flags = (format.flags & ~kSharedFlags) | (record.flags & kSharedFlags);
    format.letterSpacing = record.letterSpacingTwips;
    format.color = record.color;
    format.url.assign(record.url.c_str(), int32_t(record.url.size()));
    format.target.assign(record.target.c_str(), int32_t(record.target.size()));
    format.invalidateMetrics();
    return format;
}

EParaFormat toRecord(const text::EParaFormat& format)
{
    EParaFormat record;
    record.align = format.align;
    record.leftMargin = format.leftMargin;
    record.rightMargin = format.rightMargin;
    record.indent = format.indent;
    record.leading = format.leading;
    record.blockIndent = format.blockIndent;
    for (int32_t stop : format.tabStops.stops())
        record.tabStops.push_back(stop / 20);
    record.bullet = format.bullet;
    return record;
}

text::EParaFormat fromRecord(const EParaFormat& record)
{
    text::EParaFormat format;
    format.align = record.align;
    format.leftMargin = record.leftMargin;
    format.rightMargin = record.rightMargin;
    format.indent = record.indent;
    format.leading = record.leading;
    format.blockIndent = record.blockIndent;
    std::vector<int32_t> stops;
    for (int32_t stop : record.tabStops)
        stops.push_back(stop * 20);
    format.tabStops.set(stops.data(), int32_t(stops.size()));
    format.bullet = record.bullet;
    return format;
}

} // namespace

void RichEditFormatField::applyRecord(const LegacyTextFormat& record, text::ECharFormat& charFormat,
                                      text::EParaFormat& paraFormat, int32_t contentVersion)
{
    ECharFormat characters = toRecord(charFormat, contentVersion);
    record.applyToCharFormat(characters, contentVersion);
    charFormat = fromRecord(charFormat, characters, contentVersion);
    EParaFormat paragraph = toRecord(paraFormat);
    record.applyToParaFormat(paragraph);
    paraFormat = fromRecord(paragraph);
}

RichEditFormatField::RichEditFormatField(text::RichEdit& field)
    : field_(field)
    , defaultChar_(toRecord(field.defaultCharFormat(), field.swfVersion()))
    , defaultPara_(toRecord(field.defaultParaFormat()))
{
}

std::int32_t RichEditFormatField::textLength()
{
    return field_.length();
}

std::int32_t RichEditFormatField::charFormatIndexAt(std::int32_t position)
{
    return field_.charFormatIndexOf(position);
}

std::int32_t RichEditFormatField::paraFormatIndexAt(std::int32_t position)
{
    return field_.paraFormatIndexOf(position);
}

const ECharFormat& RichEditFormatField::charFormat(std::int32_t index)
{
    baseChar_ = index;
    charCopy_ = toRecord(field_.charFormat(index), field_.swfVersion());
    return charCopy_;
}

const EParaFormat& RichEditFormatField::paraFormat(std::int32_t index)
{
    basePara_ = index;
    paraCopy_ = toRecord(field_.paraFormat(index));
    return paraCopy_;
}

std::int32_t RichEditFormatField::internCharFormat(const ECharFormat& format)
{
    return field_.internCharFormat(fromRecord(field_.charFormat(baseChar_), format, field_.swfVersion()));
}

std::int32_t RichEditFormatField::internParaFormat(const EParaFormat& format)
{
    return field_.internParaFormat(fromRecord(format));
}

void RichEditFormatField::setFormatIndices(std::int32_t position, std::int32_t charIndex, std::int32_t paraIndex)
{
    field_.setFormatIndices(position, charIndex, paraIndex);
}

void RichEditFormatField::invalidateRuns(std::int32_t, std::int32_t)
{
    field_.invalidateLines();
}

std::int32_t RichEditFormatField::lineOf(std::int32_t position)
{
    return field_.lineIndexOfChar(position);
}

std::int32_t RichEditFormatField::lineCount()
{
    return field_.lineCount();
}

void RichEditFormatField::relayoutFrom(std::int32_t)
{
    field_.invalidateLines();
}

void RichEditFormatField::reformatLine(std::int32_t)
{
    field_.invalidateLines();
}

void RichEditFormatField::markFormatChanged()
{
    field_.setDefaultCharFormat(fromRecord(field_.defaultCharFormat(), defaultChar_, field_.swfVersion()));
    field_.setDefaultParaFormat(fromRecord(defaultPara_));
}

} // namespace legacy
