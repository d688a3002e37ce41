#include "platform/host/cg/Font.h"

#include "platform/host/core/Utf8.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace platform::cg {

namespace {

struct Alias
{
    const char* name;
    const char* target;
};

// Device fonts of the original platform and the installed faces that stand in for them.
constexpr Alias kAliases[] = {
    {"ArialMT", "LiberationSans"},
    {"Arial-BoldMT", "LiberationSans-Bold"},
    {"Arial-ItalicMT", "LiberationSans-Italic"},
    {"Arial-BoldItalicMT", "LiberationSans-BoldItalic"},
    {"Helvetica", "LiberationSans"},
    {"Helvetica-Bold", "LiberationSans-Bold"},
    {"Helvetica-Oblique", "LiberationSans-Italic"},
    {"Helvetica-BoldOblique", "LiberationSans-BoldItalic"},
    {"TimesNewRomanPSMT", "LiberationSerif"},
    {"TimesNewRomanPS-BoldMT", "LiberationSerif-Bold"},
    {"TimesNewRomanPS-ItalicMT", "LiberationSerif-Italic"},
    {"TimesNewRomanPS-BoldItalicMT", "LiberationSerif-BoldItalic"},
    {"CourierNewPSMT", "LiberationMono"},
    {"CourierNewPS-BoldMT", "LiberationMono-Bold"},
    {"CourierNewPS-ItalicMT", "LiberationMono-Italic"},
    {"CourierNewPS-BoldItalicMT", "LiberationMono-BoldItalic"},
    {"ArialUnicodeMS", "DejaVuSans"},
    {"AppleGothic", "DejaVuSans"},
    {"STHeitiTC-Light", "DejaVuSans"},
    {"STHeitiTC-Medium", "DejaVuSans-Bold"},
    {"STHeitiSC-Light", "DejaVuSans"},
    {"STHeitiSC-Medium", "DejaVuSans-Bold"},
    {"STHeitiJ-Light", "DejaVuSans"},
    {"STHeitiJ-Medium", "DejaVuSans-Bold"},
    {"STHeitiK-Light", "DejaVuSans"},
    {"STHeitiK-Medium", "DejaVuSans-Bold"},
    {"HiraKakuProN-W3", "DejaVuSans"},
    {"HiraKakuProN-W6", "DejaVuSans-Bold"},
    {"Thonburi", "DejaVuSans"},
    {"Thonburi-Bold", "DejaVuSans-Bold"},
};

uint32_t bigEndian(const uint8_t* p, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | p[i];
    return value;
}

bool readAt(std::ifstream& in, uint64_t offset, uint8_t* out, size_t length)
{
    in.clear();
    in.seekg(std::streamoff(offset));
    in.read(reinterpret_cast<char*>(out), std::streamsize(length));
    return size_t(in.gcount()) == length;
}

// fontconfig is initialised once per process, from FONTCONFIG_FILE when it is set.
std::mutex& fontconfigLock()
{
    static std::mutex lock;
    return lock;
}

// The file and face index of the installed font with exactly this PostScript name.
bool findInstalled(const std::string& postScriptName, std::string& path, int& index)
{
    std::lock_guard<std::mutex> guard(fontconfigLock());
    if (!FcInit())
        return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    bool found = false;
    for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
        FcChar8* file = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_POSTSCRIPT_NAME, 0, &name) != FcResultMatch ||
            std::strcmp(reinterpret_cast<const char*>(name), postScriptName.c_str()) != 0)
            continue;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        int faceIndex = 0;
        FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &faceIndex);
        path = reinterpret_cast<const char*>(file);
        index = faceIndex;
        found = true;
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

bool utf16ToUtf8(const std::u16string& units, std::string& out)
{
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xDC00 && c <= 0xDFFF)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        host::appendUtf8(out, c);
    }
    return true;
}

} // namespace

std::string Font::aliasFor(const std::string& postScriptName)
{
    for (const Alias& alias : kAliases) {
        if (postScriptName == alias.name)
            return alias.target;
    }
    return postScriptName;
}

std::unique_ptr<Font> Font::createWithFontName(const std::string& postScriptName)
{
    if (postScriptName.empty())
        return nullptr;
    std::string path;
    int index = 0;
    if (!findInstalled(postScriptName, path, index)) {
        const std::string alias = aliasFor(postScriptName);
        if (alias == postScriptName || !findInstalled(alias, path, index))
            return nullptr;
    }
    // The face's table directory (a collection first names the face's directory offset).
    std::ifstream in(path, std::ios::binary);
    uint8_t header[12];
    if (!in || !readAt(in, 0, header, 12))
        return nullptr;
    uint64_t at = 0;
    if (bigEndian(header, 4) == 0x74746366) { // "ttcf"
        uint8_t offset[4];
        if (uint32_t(index) >= bigEndian(header + 8, 4) || !readAt(in, 12 + 4 * uint64_t(index), offset, 4))
            return nullptr;
        at = bigEndian(offset, 4);
        if (!readAt(in, at, header, 12))
            return nullptr;
    }
    const uint32_t count = bigEndian(header + 4, 2);
    std::vector<uint8_t> records(16 * size_t{count});
    if (!readAt(in, at + 12, records.data(), records.size()))
        return nullptr;
    std::vector<TableRecord> directory;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records.data() + 16 * i;
        directory.push_back({bigEndian(r, 4), bigEndian(r + 8, 4), bigEndian(r + 12, 4)});
    }
    return std::unique_ptr<Font>(new Font(std::move(path), uint32_t(index), std::move(directory)));
}

std::unique_ptr<Font> Font::createWithFontName(const std::u16string& postScriptName)
{
    std::string name;
    if (!utf16ToUtf8(postScriptName, name))
        return nullptr;
    return createWithFontName(name);
}

Font::Font(std::string path, uint32_t faceIndex, std::vector<TableRecord> directory)
    : path_(std::move(path)), faceIndex_(faceIndex), directory_(std::move(directory))
{
}

std::optional<std::vector<uint32_t>> Font::copyTableTags() const
{
    if (directory_.empty())
        return std::nullopt;
    std::vector<uint32_t> tags;
    for (const TableRecord& record : directory_)
        tags.push_back(record.tag);
    return tags;
}

std::unique_ptr<std::vector<uint8_t>> Font::copyTableForTag(uint32_t tag) const
{
    for (const TableRecord& record : directory_) {
        if (record.tag != tag)
            continue;
        std::ifstream in(path_, std::ios::binary);
        auto table = std::make_unique<std::vector<uint8_t>>(record.length);
        if (!in || !readAt(in, record.offset, table->data(), table->size()))
            return nullptr;
        return table;
    }
    return nullptr;
}

} // namespace platform::cg
