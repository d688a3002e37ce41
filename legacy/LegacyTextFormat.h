#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "legacy/ScriptAtom.h"

namespace legacy {

class LegacyContext;
class LegacyTextFormatField;
class LegacyTextMeasure;
struct ECharFormat;
struct EParaFormat;

// Character and paragraph attributes of text, each of which may be unset: the native record of
// a script text format and its conversions to the text-field engine's formats.
class LegacyTextFormat {
public:
    enum SetBit : std::uint32_t {
        kFont = 0x1,
        kSize = 0x2,
        kColor = 0x4,
        kBold = 0x8,
        kItalic = 0x10,
        kUnderline = 0x20,
        kUrl = 0x40,
        kTarget = 0x80,
        kAlign = 0x100,
        kLeftMargin = 0x200,
        kRightMargin = 0x400,
        kIndent = 0x800,
        kLeading = 0x1000,
        kBlockIndent = 0x2000,
        kTabStops = 0x4000,
        kBullet = 0x8000,
        kKerning = 0x20000,
        kLetterSpacing = 0x40000,
    };
    static constexpr std::size_t kMaxFontUnits = 64;
    // Property methods: getter 2i+1 and setter 2i+2 for the property at position i.
    static constexpr int kLastPropertyMethod = 38;
    // The method of a text format's own "getTextExtent".
    static constexpr int kTextExtentMethod = 43;
    // The properties in position order; content before version 8 has all but the last two.
    static constexpr const char* kPropertyNames[] = {
        "font",       "size",        "color",  "url",     "target",      "bold",     "italic",
        "underline",  "align",       "leftMargin", "rightMargin", "indent", "leading", "blockIndent",
        "tabStops",   "bullet",      "display", "kerning", "letterSpacing"};
    static std::size_t propertyCount(int contentVersion) { return contentVersion >= 8 ? 19 : 17; }

    std::u16string font;
    std::int32_t size = 0;
    std::uint32_t color = 0;
    std::u16string url;
    std::u16string target;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::int32_t align = 0;
    std::int32_t leftMargin = 0;
    std::int32_t rightMargin = 0;
    std::int32_t indent = 0;
    std::int32_t blockIndent = 0;
    std::int32_t leading = 0;
    std::vector<std::int32_t> tabStops;
    bool bullet = false;
    std::uint32_t setMask = 0;
    // 0 block, 1 inline, 2 none; always has a value.
    std::int32_t display = 0;
    bool kerning = false;
    double letterSpacing = 0;

    bool isSet(SetBit bit) const { return setMask & bit; }
    // Keeps the longest clean prefix: at most 64 units, none below 32, no 127, '"', '<', '>' or '\'.
    void setFont(std::u16string_view name);

    // The constructor's arguments: font, size, color, bold, italic, underline, url, target, align,
    // leftMargin, rightMargin, indent, leading, letterSpacing, kerning; undefined and null skipped.
    void setFromArguments(const ScriptAtom* arguments, int count, LegacyContext& context);
    // A property getter (odd id); null for an unset property.
    ScriptAtom getProperty(int methodId, LegacyContext& context) const;
    // A property setter (even id); `argument` null when the call had none.
    void setProperty(int methodId, const ScriptAtom* argument, LegacyContext& context);

    void applyToCharFormat(ECharFormat& format, int contentVersion, bool sizeLimitLifted = false) const;
    void applyToParaFormat(EParaFormat& format) const;

    // The common format of the characters start..end (clamped to the text): a property ends set
    // only when every character agrees on it. An empty range leaves the record as it is.
    void readRange(LegacyTextFormatField& field, std::int32_t start, std::int32_t end, int contentVersion);
    // Applies the set properties to every character of the range and lays the lines out again.
    void applyToRange(LegacyTextFormatField& field, std::int32_t start, std::int32_t end, int contentVersion,
                      bool sizeLimitLifted = false) const;
    // Applies the set properties to the formats of newly entered text.
    void applyAsDefault(LegacyTextFormatField& field, int contentVersion, bool sizeLimitLifted = false) const;
    // Every property but display from the field's default formats.
    void readDefault(LegacyTextFormatField& field, int contentVersion);
    // getTextExtent (text, width): a new object with the text's width and height in pixels and,
    // from version 7, the field's size with its 2-pixel gutters and the default line's ascent and
    // descent; undefined without a text. Without a measure every size is 0.
    ScriptAtom textExtent(const ScriptAtom* arguments, int count, LegacyContext& context, LegacyTextMeasure* measure) const;

private:
    // Stores a value that is neither undefined nor null and sets the property's bit; plain
    // integers (the constructor's) skip the setters' rounding and clamping.
    void storeValue(int property, ScriptAtom value, LegacyContext& context, bool plainIntegers);
};

// The common format of a run of text: each property ends set only when every merged format
// agrees on it.
class TextFormatMerge {
public:
    TextFormatMerge(LegacyTextFormat& record, int contentVersion) : m_record(record), m_contentVersion(contentVersion) {}
    void mergeCharFormat(const ECharFormat& format);
    void mergeParaFormat(const EParaFormat& format);

private:
    template <class T> void merge(LegacyTextFormat::SetBit bit, T& stored, const T& value);

    LegacyTextFormat& m_record;
    int m_contentVersion;
    std::uint32_t m_conflicts = 0;
};

}  // namespace legacy
