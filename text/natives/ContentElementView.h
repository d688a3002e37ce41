#pragma once

#include <cstdint>
#include <string>

namespace text {

class TextBlockObject;

// A FontDescription as its natives store it.
struct FontDescriptionValues
{
    uint32_t renderingMode = 1; // 0 "cff", 1 "normal"
    uint32_t fontLookup = 0;    // non-zero "embeddedCFF", 0 "device"
    bool hasFontName = true;
    std::u16string fontName = u"_serif";
    uint8_t fontPosture = 0; // 1 "italic"
    uint8_t fontWeight = 0;  // 1 "bold"
    uint32_t cffHinting = 1; // 0 "none", 1 "horizontalStem"
};

// An ElementFormat as its natives store it; the codes are those of the script strings.
struct ElementFormatValues
{
    uint32_t alignmentBaseline = 6; // baselineZero codes, 6 "useDominantBaseline"
    double alpha = 1.0;
    double baselineShift = 0.0;
    uint32_t color = 0;
    uint32_t dominantBaseline = 3;
    const FontDescriptionValues* fontDescription = nullptr;
    double fontSize = 12.0;
    std::string locale = "en";
    double trackingRight = 0.0;
    double trackingLeft = 0.0;
    uint32_t typographicCase = 0;  // 0 default ... 6 capsAndSmallCaps
    uint32_t breakOpportunity = 0; // 0 auto, 1 none, 2 any, 3 all
    uint32_t digitCase = 0;
    uint32_t digitWidth = 0;
    uint32_t ligatureLevel = 3; // 0 none, 1 minimum, 3 common, 7 uncommon, 15 exotic
    uint32_t kerning = 2;       // 0 off, 1 on, 2 auto
    uint32_t textRotation = 4;  // rotation codes, 4 "auto"
};

// A script content element as the text block reads it: text, graphic and group elements.
class ContentElementView
{
public:
    enum class Kind : uint8_t { text, graphic, group, other };

    virtual Kind kind() const = 0;
    // The element's raw text; a group's is that of its children in order. hasText is false for null.
    virtual bool hasText() const = 0;
    virtual const std::u16string& rawText() const = 0;
    virtual const ElementFormatValues* elementFormat() const = 0;
    // The script event mirror, or null.
    virtual void* eventMirror() const = 0;
    virtual ContentElementView* groupElement() const = 0;
    virtual int32_t textBlockBeginIndex() const = 0;
    // The element's own rotation code (0 for none).
    virtual uint32_t textRotation() const = 0;
    // Told when the element starts or stops belonging to a block (null).
    virtual void setTextBlock(TextBlockObject* block) = 0;

    // Groups.
    virtual uint32_t elementCount() const { return 0; }
    virtual ContentElementView* elementAt(uint32_t) const { return nullptr; }

    // Graphics.
    virtual bool hasGraphic() const { return false; }
    virtual double elementWidth() const { return 0; }
    virtual double elementHeight() const { return 0; }

protected:
    ~ContentElementView() = default;
};

} // namespace text
