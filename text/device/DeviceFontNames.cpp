#include "text/device/DeviceFontNames.h"

#include "player/CStringFunctions.h"

namespace text {

namespace {

struct GenericName
{
    const char* name;
    const char* device;
};

constexpr const char* kGothic = "Hiragino Kaku Gothic ProN";
constexpr const char* kMincho = "Heiti J";

// In order: the Shift-JIS names first (bytes of the movie's encoding), then their UTF-8 forms.
constexpr GenericName kGenericNames[] = {
    {"_sans", "Helvetica"},
    {"_serif", "Times New Roman"},
    {"_typewriter", "Courier New"},
    {"_\x83\x53\x83\x56\x83\x62\x83\x4e", kGothic},
    {"_\x93\x99\x95\x9d", kGothic},
    {"_\x96\xbe\x92\xa9", kMincho},
    {"_\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf", kGothic},
    {"_\xe7\xad\x89\xe5\xb9\x85", kGothic},
    {"\xe6\x98\x8e\xe6\x9c\x9d", kMincho},
};

} // namespace

const char* mapDeviceFontName(const char* name)
{
    if (!name)
        return name;
    for (const GenericName& generic : kGenericNames) {
        if (player::equalsNoCase(name, generic.name))
            return generic.device;
    }
    return name;
}

const char* mapEngineFontName(const char* name)
{
    if (name && player::equalsNoCase(name, "_sans"))
        return "Arial";
    return mapDeviceFontName(name);
}

} // namespace text
