#pragma once

#include <cstdint>

namespace api {

// Class ids of the filter classes in the player API block, fixed for good.
struct FilterClassIds {
    static constexpr int32_t BitmapFilter = 160;
    static constexpr int32_t DropShadowFilter = 161;
    static constexpr int32_t GlowFilter = 162;
    static constexpr int32_t BlurFilter = 163;
    static constexpr int32_t BevelFilter = 164;
    static constexpr int32_t GradientBevelFilter = 165;
    static constexpr int32_t GradientGlowFilter = 166;
    static constexpr int32_t ConvolutionFilter = 167;
    static constexpr int32_t ColorMatrixFilter = 168;
    static constexpr int32_t DisplacementMapFilter = 169;
    static constexpr int32_t ShaderFilter = 170;
};

// The script class of an engine filter kind.
constexpr int32_t filterClassId(int32_t engineKind)
{
    constexpr int32_t byKind[] = {FilterClassIds::DropShadowFilter,    FilterClassIds::BlurFilter,
                                  FilterClassIds::GlowFilter,          FilterClassIds::BevelFilter,
                                  FilterClassIds::GradientGlowFilter,  FilterClassIds::ConvolutionFilter,
                                  FilterClassIds::ColorMatrixFilter,   FilterClassIds::GradientBevelFilter,
                                  FilterClassIds::DisplacementMapFilter};
    return engineKind >= 0 && engineKind < 9 ? byKind[engineKind] : FilterClassIds::ShaderFilter;
}

} // namespace api
