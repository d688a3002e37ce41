#include "fonts/layout/TibetanShaper.h"

#include "fonts/core/FontTag.h"
#include "fonts/core/UnicodeProperties.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/Shaper.h"

namespace fonts {

namespace {

struct Decomposition
{
    uint32_t code;
    uint32_t parts[3];
    uint32_t count;
};

constexpr Decomposition kDecompositions[] = {
    {0x0F73, {0x0F71, 0x0F72}, 2}, {0x0F75, {0x0F71, 0x0F74}, 2}, {0x0F76, {0x0FB2, 0x0F80}, 2},
    {0x0F77, {0x0FB2, 0x0F71, 0x0F80}, 3}, {0x0F78, {0x0FB3, 0x0F80}, 2}, {0x0F79, {0x0FB3, 0x0F71, 0x0F80}, 3},
    {0x0F81, {0x0F71, 0x0F80}, 2},
};

uint32_t markClass(uint32_t c)
{
    if (c == 0x0F39) return 1;
    if (c >= 0x0F90 && c <= 0x0FBC) return 2;
    if (c == 0x0F71) return 3;
    if (c == 0x0F74) return 4;
    if (c == 0x0F84) return 5;
    if (c == 0x0F72 || (c >= 0x0F7A && c <= 0x0F7E) || c == 0x0F80) return 6;
    if (c == 0x0F82 || c == 0x0F83) return 7;
    if (c == 0x0F86 || c == 0x0F87) return 8;
    if (c == 0x0F18 || c == 0x0F35 || c == 0x0F37 || c == 0x0F7F || c == 0x0FC6) return 9;
    return 0;
}

constexpr uint32_t kTibetanGsubTags[] = {fontTag("abvs"), fontTag("blws")};
constexpr uint32_t kTibetanGposTags[] = {fontTag("abvm"), fontTag("blwm")};
constexpr FeatureRecord kTibetanNoPredicates[] = {{FeatureRecord::none, 0, 0, 0}, {FeatureRecord::none, 0, 0, 0}};

} // namespace

uint32_t TibetanShaper::prepare(ElementArray* array, uint32_t first, uint32_t end)
{
    for (uint32_t i = first; i < end && !hasEngineError(&array->error); ++i) {
        if (array->kind(i) != ElementArray::kUnmapped)
            continue;
        for (const Decomposition& d : kDecompositions) {
            if (d.code != array->code(i))
                continue;
            array->expand(i, d.parts, d.count);
            if (!hasEngineError(&array->error)) {
                end += d.count - 1;
                i += d.count - 1;
            }
            break;
        }
    }
    for (uint32_t i = first; i < end && !hasEngineError(&array->error);) {
        uint32_t clusterEnd = array->clusterEnd(i, end);
        if (array->kind(i) != ElementArray::kUnmapped) {
            i = clusterEnd;
            continue;
        }
        const uint32_t c = array->code(i);
        if (Shaper::isSeparatorCode(c)) {
            array->setCode(i, 0x20);
            for (uint32_t k = clusterEnd; k-- > i + 1;)
                array->remove(k);
            end -= clusterEnd - i - 1;
            ++i;
            continue;
        }
        if (c < 0x20 || isIgnorableFormat(c)) {
            if (clusterEnd - i == 1) {
                ++i; // left for the default preparation
                continue;
            }
            array->remove(i);
            --end;
            array->setBoundary(i, ElementArray::kClusterBoundary, true);
            continue;
        }
        if (clusterEnd - i > 2) {
            // Stable exchange sort of the marks after the first element.
            for (uint32_t pass = i + 1; pass < clusterEnd; ++pass) {
                for (uint32_t k = i + 1; k + 1 < clusterEnd; ++k) {
                    if (markClass(array->code(k)) > markClass(array->code(k + 1))) {
                        const uint32_t code = array->code(k);
                        array->setCode(k, array->code(k + 1));
                        array->setCode(k + 1, code);
                    }
                }
            }
        }
        i = clusterEnd;
    }
    return Shaper::prepareDefault(array, first, end, 0, 0);
}

uint32_t TibetanShaper::shape(ElementArray* array, uint32_t first, uint32_t end, Fixed11 pixelSizeBase)
{
    return Shaper::applyFeatures(array, first, end, pixelSizeBase, fontTag("tibt"),
                                 FeatureList{kTibetanGsubTags, kTibetanNoPredicates, 2}, FeatureList{kTibetanGposTags, kTibetanNoPredicates, 2});
}

} // namespace fonts
