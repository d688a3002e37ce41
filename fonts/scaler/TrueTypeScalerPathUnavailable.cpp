#include "fonts/scaler/GlyphScaler.h"

// Until the TrueType driver lands, TrueType faces are refused as an unsupported format; the
// driver's half replaces this file.
namespace fonts {

bool TrueTypeScalerPath::open(GlyphScaler* scaler)
{
    setEngineError(&scaler->error, ErrorKind::unsupportedFormat, EngineModule::truetypeScaler, 1);
    return false;
}

void TrueTypeScalerPath::release(GlyphScaler*) {}

uint32_t TrueTypeScalerPath::glyphCount(const GlyphScaler*)
{
    return 0;
}

void TrueTypeScalerPath::invalidateTransform(GlyphScaler*) {}

void TrueTypeScalerPath::getOutline(GlyphScaler* scaler, uint32_t, const GlyphTransform&, GlyphOutline*)
{
    setEngineError(&scaler->error, ErrorKind::unsupportedFormat, EngineModule::truetypeScaler, 2);
}

void TrueTypeScalerPath::getBitmap(GlyphScaler* scaler, uint32_t, const GlyphTransform&, GlyphBitmap*)
{
    setEngineError(&scaler->error, ErrorKind::unsupportedFormat, EngineModule::truetypeScaler, 3);
}

} // namespace fonts
