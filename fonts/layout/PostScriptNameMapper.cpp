#include "fonts/layout/PostScriptNameMapper.h"

#include "fonts/core/EngineAllocator.h"

#include <cstring>

namespace fonts {

namespace {

struct FamilyRow
{
    const char* family;
    const char* styles[4]; // regular, bold, italic, bold italic; null: no entry
};

// Sorted byte-wise by family.
constexpr FamilyRow kFamilies[] = {
    {"American Typewriter", {"AmericanTypewriter", "AmericanTypewriter-Bold", nullptr, nullptr}},
    {"Arial", {"ArialMT", "Arial-BoldMT", "Arial-ItalicMT", "Arial-BoldItalicMT"}},
    {"Arial Hebrew", {"ArialHebrew", "ArialHebrew-Bold", nullptr, nullptr}},
    {"Arial Rounded MT Bold", {"ArialRoundedMTBold", nullptr, nullptr, nullptr}},
    {"Arial Unicode MS", {"ArialUnicodeMS", nullptr, nullptr, nullptr}},
    {"Courier", {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}},
    {"Courier New", {"CourierNewPSMT", "CourierNewPS-BoldMT", "CourierNewPS-ItalicMT", "CourierNewPS-BoldItalicMT"}},
    {"DB LCD Temp", {"DBLCDTempBlack", nullptr, nullptr, nullptr}},
    {"Geeza Pro", {"GeezaPro", "GeezaPro-Bold", nullptr, nullptr}},
    {"Georgia", {"Georgia", "Georgia-Bold", "Georgia-Italic", "Georgia-BoldItalic"}},
    {"Heiti J", {"STHeitiJ-Light", "STHeitiJ-Medium", nullptr, nullptr}},
    {"Heiti K", {"STHeitiK-Light", "STHeitiK-Medium", nullptr, nullptr}},
    {"Heiti SC", {"STHeitiSC-Light", "STHeitiSC-Medium", nullptr, nullptr}},
    {"Heiti TC", {"STHeitiTC-Light", "STHeitiTC-Medium", nullptr, nullptr}},
    {"Helvetica", {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}},
    {"Helvetica Neue", {"HelveticaNeue", "HelveticaNeue-Bold", nullptr, nullptr}},
    {"Hiragino Kaku Gothic ProN", {"HiraKakuProN-W3", "HiraKakuProN-W6", nullptr, nullptr}},
    {"Marker Felt", {"MarkerFelt-Thin", "MarkerFelt-Wide", nullptr, nullptr}},
    {"Thonburi", {"Thonburi", "Thonburi-Bold", nullptr, nullptr}},
    {"Times New Roman",
     {"TimesNewRomanPSMT", "TimesNewRomanPS-BoldMT", "TimesNewRomanPS-ItalicMT", "TimesNewRomanPS-BoldItalicMT"}},
    {"Trebuchet MS", {"TrebuchetMS", "TrebuchetMS-Bold", "TrebuchetMS-Italic", "Trebuchet-BoldItalic"}},
    {"Verdana", {"Verdana", "Verdana-Bold", "Verdana-Italic", "Verdana-BoldItalic"}},
};

} // namespace

const char* lookupPostScriptName(const char* family, int bold, int italic)
{
    int lo = 0, hi = int(sizeof(kFamilies) / sizeof(kFamilies[0])) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int order = std::strcmp(family, kFamilies[mid].family);
        if (order < 0)
            hi = mid - 1;
        else if (order > 0)
            lo = mid + 1;
        else
            return kFamilies[mid].styles[(bold ? 1 : 0) + (italic ? 2 : 0)];
    }
    return nullptr;
}

const char* postScriptNameFor(const char* family, int bold, int italic)
{
    const char* name = lookupPostScriptName(family, bold, italic);
    return name ? name : family;
}

PostScriptNameMapper* PostScriptNameMapper::create(EngineAllocator* allocator, EngineError* error)
{
    auto* mapper = allocateRecord<PostScriptNameMapper>(allocator);
    if (!mapper) {
        setEngineError(error, ErrorKind::outOfMemory, EngineModule::cache, 1);
        return nullptr;
    }
    mapper->allocator = allocator;
    return mapper;
}

void PostScriptNameMapper::release(PostScriptNameMapper* mapper)
{
    if (mapper)
        mapper->allocator->free(mapper->allocator, mapper);
}

FontKey PostScriptNameMapper::mapKey(const FontKey& key)
{
    if (!key.name || key.length < 0 || key.length >= kCapacity)
        return key;
    char family[kCapacity];
    for (int32_t i = 0; i < key.length; ++i) {
        if (key.name[i] >= 128)
            return key;
        family[i] = char(key.name[i]);
    }
    family[key.length] = 0;
    const char* name = lookupPostScriptName(family, key.bold, key.italic);
    if (!name)
        return key;
    const int32_t length = int32_t(std::strlen(name));
    for (int32_t i = 0; i < length; ++i)
        buffer[i] = uint16_t(uint8_t(name[i]));
    return {buffer, length, key.bold, key.italic};
}

} // namespace fonts
