#include "legacy/LegacyTextFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include "legacy/EngineTextFormats.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyTextFormatField.h"
#include "legacy/LegacyTextMeasure.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"

namespace legacy {

namespace {

enum Property {
    kFontProperty,
    kSizeProperty,
    kColorProperty,
    kUrlProperty,
    kTargetProperty,
    kBoldProperty,
    kItalicProperty,
    kUnderlineProperty,
    kAlignProperty,
    kLeftMarginProperty,
    kRightMarginProperty,
    kIndentProperty,
    kLeadingProperty,
    kBlockIndentProperty,
    kTabStopsProperty,
    kBulletProperty,
    kDisplayProperty,
    kKerningProperty,
    kLetterSpacingProperty,
};

// The set bit of each property, in list order; display has none.
constexpr std::uint32_t kPropertyBits[] = {
    LegacyTextFormat::kFont,       LegacyTextFormat::kSize,        LegacyTextFormat::kColor,
    LegacyTextFormat::kUrl,        LegacyTextFormat::kTarget,      LegacyTextFormat::kBold,
    LegacyTextFormat::kItalic,     LegacyTextFormat::kUnderline,   LegacyTextFormat::kAlign,
    LegacyTextFormat::kLeftMargin, LegacyTextFormat::kRightMargin, LegacyTextFormat::kIndent,
    LegacyTextFormat::kLeading,    LegacyTextFormat::kBlockIndent, LegacyTextFormat::kTabStops,
    LegacyTextFormat::kBullet,     0,                              LegacyTextFormat::kKerning,
    LegacyTextFormat::kLetterSpacing,
};

static_assert(std::size(LegacyTextFormat::kPropertyNames) == std::size(kPropertyBits));

// The property each constructor argument sets, in argument order.
constexpr Property kArgumentProperties[] = {
    kFontProperty,       kSizeProperty,        kColorProperty,  kBoldProperty,    kItalicProperty,
    kUnderlineProperty,  kUrlProperty,         kTargetProperty, kAlignProperty,   kLeftMarginProperty,
    kRightMarginProperty, kIndentProperty,     kLeadingProperty, kLetterSpacingProperty, kKerningProperty,
};

constexpr const char16_t* kAlignNames[] = {u"left", u"right", u"center", u"justify"};
constexpr const char16_t* kDisplayNames[] = {u"block", u"inline", u"none"};

std::int32_t roundToNearest(double value)
{
    return legacyNumberToInteger(std::floor(value + 0.5));
}

// A pixel distance as stored: rounded from version 8, truncated before; optionally never negative.
std::int32_t distance(double value, int version, bool clampNegative)
{
    std::int32_t stored = version >= 8 ? roundToNearest(value) : legacyNumberToInteger(value);
    return clampNegative && stored < 0 ? 0 : stored;
}

std::string encodedFor(const std::u16string& text, int version)
{
    return StringRep16(text, version < 6).newEncodedCopy();
}

std::u16string decodedFrom(const std::string& text, int version)
{
    return StringRep16::decode(text, version);
}

}  // namespace

void LegacyTextFormat::setFont(std::u16string_view name)
{
    std::size_t length = 0;
    while (length < name.size() && length < kMaxFontUnits) {
        char16_t unit = name[length];
        if (unit < 32 || unit == 127 || unit == u'"' || unit == u'<' || unit == u'>' || unit == u'\\')
            break;
        ++length;
    }
    font.assign(name.substr(0, length));
    setMask |= kFont;
}

ScriptAtom LegacyTextFormat::getProperty(int methodId, LegacyContext& context) const
{
    if (methodId < 1 || methodId > kLastPropertyMethod || methodId % 2 == 0)
        return ScriptAtom::undefined();
    int property = (methodId - 1) / 2;
    if (property == kDisplayProperty)
        return context.makeString(kDisplayNames[display >= 0 && display <= 2 ? display : 0]);
    if (!(setMask & kPropertyBits[property]))
        return ScriptAtom::null();
    switch (property) {
    case kFontProperty:
        return context.makeString(font);
    case kSizeProperty:
        return context.makeNumber(size);
    case kColorProperty:
        return context.makeNumber(color);
    case kUrlProperty:
        return context.makeString(url);
    case kTargetProperty:
        return context.makeString(target);
    case kBoldProperty:
        return ScriptAtom::makeBool(bold);
    case kItalicProperty:
        return ScriptAtom::makeBool(italic);
    case kUnderlineProperty:
        return ScriptAtom::makeBool(underline);
    case kAlignProperty:
        return context.makeString(kAlignNames[align >= 0 && align <= 3 ? align : 0]);
    case kLeftMarginProperty:
        return context.makeNumber(leftMargin);
    case kRightMarginProperty:
        return context.makeNumber(rightMargin);
    case kIndentProperty:
        return context.makeNumber(indent);
    case kLeadingProperty:
        return context.makeNumber(leading);
    case kBlockIndentProperty:
        return context.makeNumber(blockIndent);
    case kTabStopsProperty: {
        ScriptObject* array = context.newArray();
        for (std::int32_t stop : tabStops)
            array->push(context.makeNumber(stop));
        return LegacyContext::objectAtom(array);
    }
    case kBulletProperty:
        return ScriptAtom::makeBool(bullet);
    case kKerningProperty:
        return ScriptAtom::makeBool(kerning);
    case kLetterSpacingProperty:
        return context.makeNumber(letterSpacing);
    default:
        return ScriptAtom::undefined();
    }
}

void LegacyTextFormat::setFromArguments(const ScriptAtom* arguments, int count, LegacyContext& context)
{
    for (int i = 0; i < std::min<int>(count, std::size(kArgumentProperties)); ++i) {
        const ScriptAtom value = arguments[i];
        if (value.kind() == ScriptAtom::kUndefined || value.kind() == ScriptAtom::kNull)
            continue;
        const int property = kArgumentProperties[i];
        if (property == kAlignProperty)
            setProperty(2 * property + 2, &value, context);
        else
            storeValue(property, value, context, true);
    }
}

void LegacyTextFormat::setProperty(int methodId, const ScriptAtom* argument, LegacyContext& context)
{
    if (!argument || methodId < 2 || methodId > kLastPropertyMethod || methodId % 2 != 0)
        return;
    int property = (methodId - 2) / 2;
    ScriptAtom value = *argument;
    if (property == kAlignProperty) {
        std::u16string name = StringRep16::foldedAscii(context.toText(value));
        for (std::int32_t i = 0; i < 4; ++i) {
            if (name == kAlignNames[i]) {
                align = i;
                setMask |= kAlign;
            }
        }
        return;
    }
    if (property == kDisplayProperty) {
        std::u16string name = context.toText(value);
        display = name == u"inline" ? 1 : name == u"none" ? 2 : 0;
        return;
    }
    int kind = value.kind();
    if (kind == ScriptAtom::kUndefined || kind == ScriptAtom::kNull) {
        setMask &= ~kPropertyBits[property];
        return;
    }
    storeValue(property, value, context, false);
}

void LegacyTextFormat::storeValue(int property, ScriptAtom value, LegacyContext& context, bool plainIntegers)
{
    const int version = context.contentVersion();
    const double number = context.toNumber(value);
    auto pixels = [&](bool clampNegative) {
        return plainIntegers ? legacyNumberToInteger(number) : distance(number, version, clampNegative);
    };
    switch (property) {
    case kFontProperty:
        setFont(context.toText(value));
        return;
    case kSizeProperty:
        size = pixels(false);
        break;
    case kColorProperty:
        color = static_cast<std::uint32_t>(legacyNumberToInteger(number));
        break;
    case kUrlProperty:
        url = context.toText(value);
        break;
    case kTargetProperty:
        target = context.toText(value);
        break;
    case kBoldProperty:
        bold = context.toBoolean(value);
        break;
    case kItalicProperty:
        italic = context.toBoolean(value);
        break;
    case kUnderlineProperty:
        underline = context.toBoolean(value);
        break;
    case kLeftMarginProperty:
        leftMargin = pixels(true);
        break;
    case kRightMarginProperty:
        rightMargin = pixels(true);
        break;
    case kIndentProperty:
        indent = pixels(version < 8);
        break;
    case kLeadingProperty:
        leading = pixels(version < 8);
        break;
    case kBlockIndentProperty:
        blockIndent = pixels(version < 8);
        break;
    case kTabStopsProperty: {
        ScriptObject* stops = LegacyContext::asObject(value);
        if (!stops || stops->getLength() < 1) {
            tabStops.clear();
            return;
        }
        std::vector<std::int32_t> converted;
        for (std::int32_t i = 0; i < stops->getLength(); ++i) {
            double stop = context.toNumber(stops->getMember(context.internUtf8Name(std::to_string(i))));
            converted.push_back(version >= 8 ? roundToNearest(stop) : legacyNumberToInteger(stop));
        }
        tabStops = std::move(converted);
        break;
    }
    case kBulletProperty:
        bullet = context.toBoolean(value);
        break;
    case kKerningProperty:
        kerning = context.toBoolean(value);
        break;
    case kLetterSpacingProperty:
        letterSpacing = number;
        break;
    default:
        return;
    }
    setMask |= kPropertyBits[property];
}

void LegacyTextFormat::applyToCharFormat(ECharFormat& format, int contentVersion, bool sizeLimitLifted) const
{
    if (isSet(kFont) && !font.empty())
        format.faceName = encodedFor(font, contentVersion);
    if (isSet(kSize)) {
        constexpr std::int64_t kLargestTwips = 2540;
        constexpr std::int64_t kSmallestTwips = 17;
        std::int64_t twips = std::int64_t{size} * 20;
        if (contentVersion <= 11 && !sizeLimitLifted && twips > kLargestTwips)
            twips = kLargestTwips;
        if (twips < kSmallestTwips)
            twips = 20;
        format.height = static_cast<std::int32_t>(-std::min<std::int64_t>(twips, INT32_MAX));
    }
    auto applyFlag = [&format](bool on, std::uint32_t flag) {
        format.flags = on ? format.flags | flag : format.flags & ~flag;
    };
    if (isSet(kBold))
        applyFlag(bold, ECharFormat::kBold);
    if (isSet(kItalic))
        applyFlag(italic, ECharFormat::kItalic);
    if (isSet(kUnderline))
        applyFlag(underline, ECharFormat::kUnderline);
    if (isSet(kKerning))
        applyFlag(kerning, ECharFormat::kKerning);
    if (isSet(kLetterSpacing))
        format.letterSpacingTwips = roundToNearest(letterSpacing * 20);
    if (isSet(kColor))
        format.color = 0xFF000000 | color;
    if (isSet(kUrl) && (!url.empty() || contentVersion >= 7))
        format.url = encodedFor(url, contentVersion);
    if (isSet(kTarget) && (!target.empty() || contentVersion >= 7))
        format.target = encodedFor(target, contentVersion);
}

void LegacyTextFormat::applyToParaFormat(EParaFormat& format) const
{
    if (isSet(kAlign))
        format.align = align;
    if (isSet(kLeftMargin))
        format.leftMargin = leftMargin * 20;
    if (isSet(kRightMargin))
        format.rightMargin = rightMargin * 20;
    if (isSet(kIndent))
        format.indent = indent * 20;
    if (isSet(kLeading))
        format.leading = leading * 20;
    if (isSet(kBlockIndent))
        format.blockIndent = blockIndent * 20;
    if (isSet(kTabStops))
        format.tabStops = tabStops;
    if (isSet(kBullet))
        format.bullet = bullet;
}

namespace {

// Start and end within 0..length, start not past end.
void clampRange(LegacyTextFormatField& field, std::int32_t& start, std::int32_t& end)
{
    const std::int32_t length = field.textLength();
    end = std::clamp(end, 0, length);
    start = std::clamp(start, 0, end);
}

}  // namespace

void LegacyTextFormat::readRange(LegacyTextFormatField& field, std::int32_t start, std::int32_t end, int contentVersion)
{
    clampRange(field, start, end);
    TextFormatMerge merge(*this, contentVersion);
    std::int32_t lastChar = -1;
    std::int32_t lastPara = -1;
    for (std::int32_t position = start; position < end; ++position) {
        const std::int32_t charIndex = field.charFormatIndexAt(position);
        if (charIndex != lastChar) {
            merge.mergeCharFormat(field.charFormat(charIndex));
            lastChar = charIndex;
        }
        const std::int32_t paraIndex = field.paraFormatIndexAt(position);
        if (paraIndex != lastPara) {
            merge.mergeParaFormat(field.paraFormat(paraIndex));
            lastPara = paraIndex;
        }
    }
}

void LegacyTextFormat::applyToRange(LegacyTextFormatField& field, std::int32_t start, std::int32_t end, int contentVersion,
                                    bool sizeLimitLifted) const
{
    clampRange(field, start, end);
    if (start == end)
        return;
    // Runs of characters share their formats: each distinct format is converted once.
    std::int32_t lastChar = -1;
    std::int32_t lastPara = -1;
    std::int32_t newChar = 0;
    std::int32_t newPara = 0;
    for (std::int32_t position = start; position < end; ++position) {
        const std::int32_t charIndex = field.charFormatIndexAt(position);
        if (charIndex != lastChar) {
            ECharFormat format = field.charFormat(charIndex);
            applyToCharFormat(format, contentVersion, sizeLimitLifted);
            newChar = field.internCharFormat(format);
            lastChar = charIndex;
        }
        const std::int32_t paraIndex = field.paraFormatIndexAt(position);
        if (paraIndex != lastPara) {
            EParaFormat format = field.paraFormat(paraIndex);
            applyToParaFormat(format);
            newPara = field.internParaFormat(format);
            lastPara = paraIndex;
        }
        field.setFormatIndices(position, newChar, newPara);
    }
    field.invalidateRuns(start, end);

    const std::int32_t firstLine = std::max(field.lineOf(start) - 1, 0);
    if (contentVersion >= 8) {
        const std::int32_t lines = field.lineCount();
        field.relayoutFrom(firstLine);
        if (field.lineCount() != lines)
            field.relayoutFrom(firstLine);
    } else if (contentVersion == 7) {
        field.relayoutFrom(firstLine);
    } else {
        const std::int32_t lastLine = field.lineOf(end - 1);
        for (std::int32_t line = firstLine; line <= lastLine; ++line)
            field.reformatLine(line);
    }
}

void LegacyTextFormat::applyAsDefault(LegacyTextFormatField& field, int contentVersion, bool sizeLimitLifted) const
{
    ECharFormat charFormat = field.defaultCharFormat();
    EParaFormat paraFormat = field.defaultParaFormat();
    applyToCharFormat(charFormat, contentVersion, sizeLimitLifted);
    applyToParaFormat(paraFormat);
    field.defaultCharFormat() = std::move(charFormat);
    field.defaultParaFormat() = std::move(paraFormat);
    field.markFormatChanged();
}

void LegacyTextFormat::readDefault(LegacyTextFormatField& field, int contentVersion)
{
    // A fresh merge over one format of each kind sets every bit it covers.
    setMask = 0;
    TextFormatMerge merge(*this, contentVersion);
    merge.mergeCharFormat(field.defaultCharFormat());
    merge.mergeParaFormat(field.defaultParaFormat());
}

template <class T> void TextFormatMerge::merge(LegacyTextFormat::SetBit bit, T& stored, const T& value)
{
    if (m_conflicts & bit)
        return;
    if (!(m_record.setMask & bit)) {
        stored = value;
        m_record.setMask |= bit;
    } else if (!(stored == value)) {
        m_record.setMask &= ~bit;
        m_conflicts |= bit;
    }
}

void TextFormatMerge::mergeCharFormat(const ECharFormat& format)
{
    merge(LegacyTextFormat::kFont, m_record.font, decodedFrom(format.faceName, m_contentVersion));
    merge(LegacyTextFormat::kUrl, m_record.url, decodedFrom(format.url, m_contentVersion));
    merge(LegacyTextFormat::kTarget, m_record.target, decodedFrom(format.target, m_contentVersion));
    merge(LegacyTextFormat::kBold, m_record.bold, (format.flags & ECharFormat::kBold) != 0);
    merge(LegacyTextFormat::kItalic, m_record.italic, (format.flags & ECharFormat::kItalic) != 0);
    merge(LegacyTextFormat::kUnderline, m_record.underline, (format.flags & ECharFormat::kUnderline) != 0);
    merge(LegacyTextFormat::kKerning, m_record.kerning, (format.flags & ECharFormat::kKerning) != 0);
    merge(LegacyTextFormat::kLetterSpacing, m_record.letterSpacing, format.letterSpacingTwips / 20.0);
    std::int32_t size = format.height < 0 ? -format.height / 20 : format.height / 10;
    merge(LegacyTextFormat::kSize, m_record.size, size);
    merge(LegacyTextFormat::kColor, m_record.color, format.color & 0xFFFFFF);
}

void TextFormatMerge::mergeParaFormat(const EParaFormat& format)
{
    merge(LegacyTextFormat::kAlign, m_record.align, format.align);
    merge(LegacyTextFormat::kLeftMargin, m_record.leftMargin, format.leftMargin / 20);
    merge(LegacyTextFormat::kRightMargin, m_record.rightMargin, format.rightMargin / 20);
    merge(LegacyTextFormat::kIndent, m_record.indent, format.indent / 20);
    merge(LegacyTextFormat::kLeading, m_record.leading, format.leading / 20);
    merge(LegacyTextFormat::kBlockIndent, m_record.blockIndent, format.blockIndent / 20);
    merge(LegacyTextFormat::kBullet, m_record.bullet, format.bullet);
    merge(LegacyTextFormat::kTabStops, m_record.tabStops, format.tabStops);
}

ScriptAtom LegacyTextFormat::textExtent(const ScriptAtom* arguments, int count, LegacyContext& context,
                                        LegacyTextMeasure* measure) const
{
    if (count < 1 || arguments[0].kind() == ScriptAtom::kUndefined || arguments[0].kind() == ScriptAtom::kNull)
        return ScriptAtom::undefined();
    const std::int32_t width = count >= 2 ? legacyNumberToInteger(context.toNumber(arguments[1])) : 0;
    const int version = context.contentVersion();
    const std::u16string text = context.toText(arguments[0]);
    LegacyTextMeasure::Extent twips;
    // Older content measures one unwrapped line; from version 7 the text wraps at a given width.
    const std::int32_t wrapWidth = version >= 7 && width > 0 ? width * 20 : 0;
    if (text.empty() || !measure || !measure->measure(*this, text, wrapWidth, version, twips))
        twips = {};
    if (version < 7)
        twips.ascent = twips.descent = 0;
    // Version 7 divides whole twips; later content keeps the fraction.
    auto pixels = [version](std::int32_t length) { return version >= 8 ? std::abs(length) / 20.0 : double(length / 20); };
    const double measured[4] = {pixels(twips.width), pixels(twips.height), pixels(twips.ascent), pixels(twips.descent)};

    ScriptObject* result = context.newObject();
    result->setMemberByName("width", context.makeNumber(measured[0]));
    result->setMemberByName("height", context.makeNumber(measured[1]));
    if (version >= 7) {
        const double fieldWidth = measured[0] == 0 ? 0 : width != 0 ? width : measured[0] + 4;
        result->setMemberByName("textFieldWidth", context.makeNumber(fieldWidth));
        result->setMemberByName("textFieldHeight", context.makeNumber(measured[1] != 0 ? measured[1] + 4 : 0));
        result->setMemberByName("ascent", context.makeNumber(measured[2]));
        result->setMemberByName("descent", context.makeNumber(measured[3]));
    }
    return LegacyContext::objectAtom(result);
}

}  // namespace legacy
