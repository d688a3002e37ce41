#pragma once

#include <cstdint>

namespace legacy {

struct ECharFormat;
struct EParaFormat;

// What text formats read and change of a text field: its characters' format indices, the
// field's format tables, its default formats and its line layout. The text-field engine
// implements it.
class LegacyTextFormatField {
public:
    virtual ~LegacyTextFormatField() = default;

    virtual std::int32_t textLength() = 0;
    // The indices of the character and paragraph formats of the character at a position.
    virtual std::int32_t charFormatIndexAt(std::int32_t position) = 0;
    virtual std::int32_t paraFormatIndexAt(std::int32_t position) = 0;
    virtual const ECharFormat& charFormat(std::int32_t index) = 0;
    virtual const EParaFormat& paraFormat(std::int32_t index) = 0;
    // The index of an equal format in the field's table, added when new.
    virtual std::int32_t internCharFormat(const ECharFormat& format) = 0;
    virtual std::int32_t internParaFormat(const EParaFormat& format) = 0;
    virtual void setFormatIndices(std::int32_t position, std::int32_t charIndex, std::int32_t paraIndex) = 0;
    // Drops the cached layout of the runs holding the characters and the field's measurement.
    virtual void invalidateRuns(std::int32_t start, std::int32_t end) = 0;

    // The line holding a position, and the layout operations.
    virtual std::int32_t lineOf(std::int32_t position) = 0;
    virtual std::int32_t lineCount() = 0;
    virtual void relayoutFrom(std::int32_t line) = 0;
    virtual void reformatLine(std::int32_t line) = 0;

    // The formats of newly entered text.
    virtual ECharFormat& defaultCharFormat() = 0;
    virtual EParaFormat& defaultParaFormat() = 0;
    // The default formats changed: the field notes the change and drops its measurement.
    virtual void markFormatChanged() = 0;
};

}  // namespace legacy
