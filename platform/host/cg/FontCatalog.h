#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::host {

// An installed font face: its file, its face index in the file, and its names.
struct InstalledFont
{
    std::string path;
    int32_t faceIndex = 0;
    std::string postScriptName;
    std::string family;
};

// The installed fonts through fontconfig (FONTCONFIG_FILE chooses a private setup), found by the
// names a device knows: PostScript names, family names, and the device's own families through an
// alias table to the Liberation, DejaVu and (when installed) Noto CJK families.
class FontCatalog
{
public:
    // A face by PostScript name (or its alias), else by family name (or its alias) in its
    // regular style; nothing when no installed face answers the name.
    static std::optional<InstalledFont> find(const std::string& name);
    // The face that stands in for the system font; nothing only when no font is installed.
    static std::optional<InstalledFont> systemFont();
    // The families a device lists: the device families that resolve and the installed ones,
    // sorted and unique.
    static std::vector<std::string> familyNames();
    // Every family name of the installed faces (a face named in several languages or styles gives
    // each name), sorted and unique.
    static std::vector<std::string> installedFamilies();
    // The PostScript names of the faces of a family (or of the family standing in for it),
    // sorted.
    static std::vector<std::string> faceNames(const std::string& family);
    // The installed family that stands in for a device family, or the name itself.
    static std::string familyAliasFor(const std::string& family);
};

} // namespace platform::host
