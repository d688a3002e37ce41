#pragma once

#include "legacy/EngineTextFormats.h"
#include "legacy/LegacyTextFormatField.h"

#include <cstdint>
#include <vector>

namespace text {
class ECharFormat;
class EParaFormat;
class RichEdit;
}

namespace legacy {

class LegacyTextFormat;

// A text field engine seen through the text-format operations: its character and paragraph
// formats are handed over as the format records those operations read and write. Tab stops go
// from twips to pixels and back; everything else keeps its unit.
class RichEditFormatField final : public LegacyTextFormatField {
public:
    explicit RichEditFormatField(text::RichEdit& field);

    // The engine formats with the set properties of a script TextFormat's record applied.
    static void applyRecord(const LegacyTextFormat& record, text::ECharFormat& charFormat,
                            text::EParaFormat& paraFormat, int32_t contentVersion);

    std::int32_t textLength() override;
    std::int32_t charFormatIndexAt(std::int32_t position) override;
    std::int32_t paraFormatIndexAt(std::int32_t position) override;
    const ECharFormat& charFormat(std::int32_t index) override;
    const EParaFormat& paraFormat(std::int32_t index) override;
    std::int32_t internCharFormat(const ECharFormat& format) override;
    std::int32_t internParaFormat(const EParaFormat& format) override;
    void setFormatIndices(std::int32_t position, std::int32_t charIndex, std::int32_t paraIndex) override;
    void invalidateRuns(std::int32_t start, std::int32_t end) override;
    std::int32_t lineOf(std::int32_t position) override;
    std::int32_t lineCount() override;
    void relayoutFrom(std::int32_t line) override;
    void reformatLine(std::int32_t line) override;
    ECharFormat& defaultCharFormat() override { return defaultChar_; }
    EParaFormat& defaultParaFormat() override { return defaultPara_; }
    void markFormatChanged() override;

private:
    text::RichEdit& field_;
    // The engine format a changed copy is based on: the one read last.
    std::int32_t baseChar_ = 0;
    std::int32_t basePara_ = 0;
    ECharFormat charCopy_;
    EParaFormat paraCopy_;
    ECharFormat defaultChar_;
    EParaFormat defaultPara_;
};

} // namespace legacy
