#pragma once

#include <cstdint>

namespace display {
struct ColorTransform;
}

namespace text {

// What a drawing device reads of the text field it serves; the text field engine implements it.
class DeviceTextField
{
public:
    enum Language : int32_t { kJapanese = 2, kKorean = 3, kSimplifiedChinese = 4, kTraditionalChinese = 5 };

    virtual ~DeviceTextField() = default;
    virtual int32_t swfVersion() const = 0;
    // The language the engine classes the field's text as (Language, or anything else).
    virtual int32_t textLanguage() const = 0;
    virtual const display::ColorTransform& colorTransform() const = 0;
    virtual void setColorTransform(const display::ColorTransform& transform) = 0;
    // Twips to device units through the vertical scale of the device matrix.
    virtual double toDeviceLength(double twips) const = 0;
    virtual bool usesEmbeddedFonts() const = 0;
    // The sub-pixel scale factor of the display object's raster context; 0 without one.
    virtual int32_t rasterScale() const = 0;
    // The horizontal scale of the device matrix (twips to pixels).
    virtual double deviceScaleX() const = 0;
};

} // namespace text
