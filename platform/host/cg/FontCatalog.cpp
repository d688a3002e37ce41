#include "platform/host/cg/FontCatalog.h"

#include "platform/host/cg/Font.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::host {

namespace {

struct FamilyAlias
{
    const char* family;
    const char* target;
    // The Noto CJK family used instead when it is installed.
    const char* cjkTarget;
};

constexpr FamilyAlias kFamilyAliases[] = {
    {"Helvetica", "Liberation Sans", nullptr},
    {"Helvetica Neue", "Liberation Sans", nullptr},
    {"Arial", "Liberation Sans", nullptr},
    {"Times New Roman", "Liberation Serif", nullptr},
    {"Times", "Liberation Serif", nullptr},
    {"Courier New", "Liberation Mono", nullptr},
    {"Courier", "Liberation Mono", nullptr},
    {"Arial Unicode MS", "DejaVu Sans", nullptr},
    {"Thonburi", "DejaVu Sans", nullptr},
    {"Hiragino Kaku Gothic ProN", "DejaVu Sans", "Noto Sans CJK JP"},
    {"Heiti J", "DejaVu Sans", "Noto Sans CJK JP"},
    {"Heiti K", "DejaVu Sans", "Noto Sans CJK KR"},
    {"AppleGothic", "DejaVu Sans", "Noto Sans CJK KR"},
    {"Heiti SC", "DejaVu Sans", "Noto Sans CJK SC"},
    {"Heiti TC", "DejaVu Sans", "Noto Sans CJK TC"},
};

// Device PostScript names (by prefix) and their families, for faces found through the alias table:
// the font keeps the device family so that the font engine finds the same face by family.
struct PostScriptFamily
{
    const char* prefix;
    const char* family;
};

constexpr PostScriptFamily kPostScriptFamilies[] = {
    {"ArialUnicodeMS", "Arial Unicode MS"},
    {"ArialMT", "Arial"},
    {"Arial-", "Arial"},
    {"Helvetica", "Helvetica"},
    {"TimesNewRomanPS", "Times New Roman"},
    {"CourierNewPS", "Courier New"},
    {"AppleGothic", "AppleGothic"},
    {"STHeitiTC", "Heiti TC"},
    {"STHeitiSC", "Heiti SC"},
    {"STHeitiJ", "Heiti J"},
    {"STHeitiK", "Heiti K"},
    {"HiraKakuProN", "Hiragino Kaku Gothic ProN"},
    {"Thonburi", "Thonburi"},
};

std::string deviceFamilyOf(const std::string& postScriptName, const std::string& installedFamily)
{
    for (const PostScriptFamily& entry : kPostScriptFamilies) {
        if (postScriptName.compare(0, std::strlen(entry.prefix), entry.prefix) == 0)
            return entry.family;
    }
    return installedFamily;
}

constexpr const char* kSystemFamily = "Helvetica";

std::mutex& catalogLock()
{
    static std::mutex lock;
    return lock;
}

std::string stringOf(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch)
        return {};
    return reinterpret_cast<const char*>(value);
}

InstalledFont installedFontOf(FcPattern* pattern)
{
    InstalledFont font;
    font.path = stringOf(pattern, FC_FILE);
    int index = 0;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    font.faceIndex = index;
    font.postScriptName = stringOf(pattern, FC_POSTSCRIPT_NAME);
    font.family = stringOf(pattern, FC_FAMILY);
    return font;
}

// How far a face is from the regular style: 0 for regular upright.
int styleDistance(FcPattern* pattern)
{
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
    return std::abs(weight - FC_WEIGHT_REGULAR) + slant;
}

// Every installed face whose object equals the value exactly (fontconfig itself folds case).
template <typename Visit>
void forEachFace(const char* object, const std::string& value, Visit visit)
{
    if (!FcInit())
        return;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(value.c_str()));
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern* face = fonts->fonts[i];
        for (int n = 0;; ++n) {
            FcChar8* text = nullptr;
            if (FcPatternGetString(face, object, n, &text) != FcResultMatch)
                break;
            if (value == reinterpret_cast<const char*>(text)) {
                visit(face);
                break;
            }
        }
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
}

std::optional<InstalledFont> findByPostScriptName(const std::string& name)
{
    std::optional<InstalledFont> found;
    forEachFace(FC_POSTSCRIPT_NAME, name, [&](FcPattern* face) {
        if (!found)
            found = installedFontOf(face);
    });
    return found;
}

// The family's face closest to the regular style; the family of the answer is the asked one.
std::optional<InstalledFont> findByFamily(const std::string& family)
{
    std::optional<InstalledFont> found;
    int bestDistance = 0;
    forEachFace(FC_FAMILY, family, [&](FcPattern* face) {
        const int distance = styleDistance(face);
        if (!found || distance < bestDistance) {
            found = installedFontOf(face);
            bestDistance = distance;
        }
    });
    if (found)
        found->family = family;
    return found;
}

std::string familyAliasLocked(const std::string& family)
{
    for (const FamilyAlias& alias : kFamilyAliases) {
        if (family != alias.family)
            continue;
        if (alias.cjkTarget && findByFamily(alias.cjkTarget))
            return alias.cjkTarget;
        return alias.target;
    }
    return family;
}

std::optional<InstalledFont> findLocked(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    if (auto font = findByPostScriptName(name))
        return font;
    const std::string psAlias = cg::Font::aliasFor(name);
    if (psAlias != name) {
        if (auto font = findByPostScriptName(psAlias)) {
            font->family = deviceFamilyOf(name, font->family);
            return font;
        }
    }
    if (auto font = findByFamily(name))
        return font;
    const std::string familyAlias = familyAliasLocked(name);
    if (familyAlias == name)
        return std::nullopt;
    auto font = findByFamily(familyAlias);
    if (font)
        font->family = name;
    return font;
}

} // namespace

std::optional<InstalledFont> FontCatalog::find(const std::string& name)
{
    std::lock_guard<std::mutex> guard(catalogLock());
    return findLocked(name);
}

std::optional<InstalledFont> FontCatalog::systemFont()
{
    std::lock_guard<std::mutex> guard(catalogLock());
    if (auto font = findLocked(kSystemFamily))
        return font;
    return findByFamily("DejaVu Sans");
}

std::string FontCatalog::familyAliasFor(const std::string& family)
{
    std::lock_guard<std::mutex> guard(catalogLock());
    return familyAliasLocked(family);
}

std::vector<std::string> FontCatalog::faceNames(const std::string& family)
{
    std::lock_guard<std::mutex> guard(catalogLock());
    std::vector<std::string> names;
    auto collect = [&](const std::string& name) {
        forEachFace(FC_FAMILY, name, [&](FcPattern* face) {
            const std::string postScriptName = stringOf(face, FC_POSTSCRIPT_NAME);
            if (!postScriptName.empty())
                names.push_back(postScriptName);
        });
    };
    collect(family);
    if (names.empty() && familyAliasLocked(family) != family)
        collect(familyAliasLocked(family));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::string> FontCatalog::familyNames()
{
    std::lock_guard<std::mutex> guard(catalogLock());
    std::vector<std::string> names;
    for (const FamilyAlias& alias : kFamilyAliases) {
        if (findByFamily(familyAliasLocked(alias.family)))
            names.push_back(alias.family);
    }
    if (FcInit()) {
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            const std::string family = stringOf(fonts->fonts[i], FC_FAMILY);
            if (!family.empty())
                names.push_back(family);
        }
        if (fonts)
            FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::string> FontCatalog::installedFamilies()
{
    std::lock_guard<std::mutex> guard(catalogLock());
    std::vector<std::string> names;
    if (!FcInit())
        return names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
            if (family && *family)
                names.emplace_back(reinterpret_cast<const char*>(family));
        }
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace platform::host
