#include "fonts/layout/ArabicShaper.h"

#include "fonts/core/FontTag.h"
#include "fonts/core/UnicodeProperties.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/Shaper.h"

namespace fonts {

namespace {

enum JoiningType : uint32_t { kNonJoining, kJoinCausing, kTransparent, kDualJoining, kLeftJoining, kRightJoining };
enum JoiningForm : uint32_t { kIsolated, kInitial, kMedial, kFinal, kTransparentForm };

constexpr uint32_t kArabicGsubTags[] = {fontTag("init"), fontTag("medi"), fontTag("fina"), fontTag("isol"),
                                  fontTag("calt"), fontTag("cswh"), fontTag("mset")};
constexpr FeatureRecord kArabicGsubRecords[] = {
    {FeatureRecord::shapingClassIs, kInitial, 0, 0}, {FeatureRecord::shapingClassIs, kMedial, 0, 0},
    {FeatureRecord::shapingClassIs, kFinal, 0, 0},   {FeatureRecord::shapingClassIs, kIsolated, 0, 0},
    {FeatureRecord::none, 0, 0, 0},                  {FeatureRecord::none, 0, 0, 0},
    {FeatureRecord::none, 0, 0, 0},
};
constexpr uint32_t kArabicGposTags[] = {fontTag("curs")};
constexpr FeatureRecord kArabicGposRecords[] = {{FeatureRecord::none, 0, 0, 0}};

} // namespace

uint32_t ArabicShaper::prepare(ElementArray* array, uint32_t first, uint32_t end)
{
    int64_t previous = -1;
    uint32_t previousType = kNonJoining;
    bool previousJoinsBefore = false;
    for (uint32_t i = first; i <= end; ++i) {
        const uint32_t type = i < end && array->isText(i) ? joiningType(array->code(i)) : kNonJoining;
        if (type == kTransparent) {
            array->setShapingClass(i, kTransparentForm);
            continue;
        }
        const bool joins = (type == kJoinCausing || type == kDualJoining || type == kRightJoining)
            && (previousType == kJoinCausing || previousType == kDualJoining || previousType == kLeftJoining);
        if (previous >= 0) {
            const uint32_t form = joins ? (previousJoinsBefore ? kMedial : kInitial)
                                        : (previousJoinsBefore ? kFinal : kIsolated);
            array->setShapingClass(uint32_t(previous), form);
        }
        if (i == end)
            break;
        previous = i;
        previousType = type;
        previousJoinsBefore = joins;
    }
    Shaper::zeroMarkAdvances(array, first, end);
    return Shaper::prepareDefault(array, first, end, 0, 0);
}

uint32_t ArabicShaper::shape(ElementArray* array, uint32_t first, uint32_t end, Fixed11 pixelSizeBase)
{
    return Shaper::applyFeatures(array, first, end, pixelSizeBase, fontTag("arab"),
                                 FeatureList{kArabicGsubTags, kArabicGsubRecords, 7}, FeatureList{kArabicGposTags, kArabicGposRecords, 1});
}

} // namespace fonts
