#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontTable.h"
#include "fonts/core/NameTable.h"

#include <cstring>

#include <initializer_list>

namespace fonts {

namespace {

constexpr EngineModule kNamesModule = EngineModule::names;
constexpr uint32_t kFamilyNameId = 1;
constexpr uint32_t kNameCapacity = 512;

struct FamilyWalk
{
    EngineError* error;
    FamilyNameCallback callback;
    void* context;
    int bold;
    int italic;
    uint32_t delivered;
    bool haveFirst;
    uint16_t first[3]; // platform, encoding, language of the preferred name
    uint16_t units[kNameCapacity];
};

// 1 to go on, 0 when the callback asked to stop.
int deliverFamilyName(FamilyWalk& walk, const uint8_t* bytes, uint32_t length, bool macintosh)
{
    const uint32_t count = decodeNameString(bytes, length, macintosh, walk.units, kNameCapacity);
    if (count > kNameCapacity)
        return 1;
    ++walk.delivered;
    const int answer = walk.callback(walk.context, walk.units, count, walk.bold, walk.italic);
    if (answer != 0 && answer != 1) {
        setEngineError(walk.error, ErrorKind::invalidArgument, kNamesModule, 10);
        return 1;
    }
    return answer;
}

int visitWindowsFamily(uint32_t platform, uint32_t encoding, uint32_t language, uint32_t, const uint8_t* bytes,
                       uint32_t length, void* context)
{
    auto& walk = *static_cast<FamilyWalk*>(context);
    if (platform != 3 || encoding > 1)
        return 1;
    if (walk.haveFirst && walk.first[0] == platform && walk.first[1] == encoding && walk.first[2] == language)
        return 1;
    return deliverFamilyName(walk, bytes, length, false);
}

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// "OTF<version>;PS<version>;Core 1.0.<2 or 3><digit>..."
bool isToolVersionFirstForm(const char* s, size_t n)
{
    if (n <= 3 || !startsWith(s, "OTF") || s[3] == ';')
        return false;
    const char* p = std::strchr(s + 4, ';');
    if (!p || !startsWith(p + 1, "PS") || size_t(p + 3 - s) >= n || p[3] == ';')
        return false;
    const char* q = std::strchr(p + 4, ';');
    if (!q || !startsWith(q + 1, "Core 1.0.") || size_t(q + 11 - s) > n)
        return false;
    return (q[10] == '2' || q[10] == '3') && q[11] >= '0' && q[11] <= '9';
}

// "...Core<version>;vornkit.lib<version>"
bool isToolVersionSecondForm(const char* s, size_t n)
{
    const char* core = std::strstr(s, "Core");
    if (!core || size_t(core + 4 - s) >= n)
        return false;
    const char* r = std::strchr(core + 4, ';');
    return r && startsWith(r + 1, "vornkit.lib") && size_t(r + 12 - s) < n;
}

} // namespace

int FontFace::familyNames(EngineError* error, FamilyNameCallback callback, void* context)
{
    FontTable* names = tables[kName];
    if (!names)
        return 1;
    TableBlock block;
    names->mapBlock(error, &block);
    if (hasEngineError(error) || !block.mapped)
        return 1;
    const NameTable table{block.bytes, uint32_t(block.length)};
    EngineAllocator* alloc = allocator;
    auto* walk = allocateRecord<FamilyWalk>(alloc);
    if (!walk) {
        setEngineError(error, ErrorKind::outOfMemory, kNamesModule, 11);
        names->unmapBlock(&block);
        return 1;
    }
    *walk = FamilyWalk{error, callback, context, macStyle & 1, (macStyle >> 1) & 1, 0, false, {}, {}};
    int result = 1;
    for (uint32_t encoding : {1u, 0u}) {
        uint32_t length = 0;
        const uint8_t* bytes = table.find(error, 3, encoding, 0x0409, kFamilyNameId, &length);
        if (!bytes)
            continue;
        walk->haveFirst = true;
        walk->first[0] = 3;
        walk->first[1] = static_cast<uint16_t>(encoding);
        walk->first[2] = 0x0409;
        result = deliverFamilyName(*walk, bytes, length, false);
        break;
    }
    if (result && !hasEngineError(error))
        result = table.forEachRecord(error, kFamilyNameId, visitWindowsFamily, walk);
    if (result && walk->delivered == 0 && !hasEngineError(error)) {
        uint32_t length = 0;
        if (const uint8_t* bytes = table.find(error, 1, 0, 0, kFamilyNameId, &length))
            result = deliverFamilyName(*walk, bytes, length, true);
    }
    alloc->free(alloc, walk);
    names->unmapBlock(&block);
    return hasEngineError(error) ? 1 : result;
}

bool FontFace::isVornkitBuilt()
{
    if (vornkitBuilt >= 0)
        return vornkitBuilt == 1;
    vornkitBuilt = 0;
    FontTable* names = tables[kName];
    if (!names)
        return false;
    EngineError error = 0;
    TableBlock block;
    names->mapBlock(&error, &block);
    uint32_t length = 0;
    const uint8_t* version =
        block.mapped ? NameTable{block.bytes, uint32_t(block.length)}.find(&error, 1, 0, 0, 5, &length) : nullptr;
    if (version && length >= 16) {
        auto* text = static_cast<char*>(allocator->allocate(allocator, length + 1));
        if (text) {
            std::memcpy(text, version, length);
            text[length] = 0;
            vornkitBuilt = isToolVersionFirstForm(text, length) || isToolVersionSecondForm(text, length) ? 1 : 0;
            allocator->free(allocator, text);
        }
    }
    names->unmapBlock(&block);
    return vornkitBuilt == 1;
}

} // namespace fonts
