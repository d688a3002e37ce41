#include "fonts/layout/FallbackFontRegistry.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/LocaleInfo.h"

#include <cstring>
#include <initializer_list>

namespace fonts {

namespace {

constexpr EngineModule kRegistryModule = EngineModule::cache;

void addToList(FallbackFontRegistry* registry, EngineError* error, LocaleFallbackNode** list,
               const LocaleInfo* locale, const FontNameRecord* name)
{
    EngineAllocator* allocator = registry->allocator;
    auto* entry = allocateRecord<FallbackFontEntry>(allocator);
    if (!entry) {
        setEngineError(error, ErrorKind::outOfMemory, kRegistryModule, 10);
        return;
    }
    entry->font = name;
    for (LocaleFallbackNode* node = *list; node; node = node->next) {
        if (node->locale != locale)
            continue;
        FallbackFontEntry** tail = &node->fonts;
        while (*tail)
            tail = &(*tail)->next;
        *tail = entry;
        return;
    }
    auto* node = allocateRecord<LocaleFallbackNode>(allocator);
    if (!node) {
        setEngineError(error, ErrorKind::outOfMemory, kRegistryModule, 11);
        allocator->free(allocator, entry);
        return;
    }
    node->locale = locale;
    node->fonts = entry;
    node->next = *list;
    *list = node;
}

void destroyList(EngineAllocator* allocator, LocaleFallbackNode* node)
{
    while (node) {
        LocaleFallbackNode* next = node->next;
        for (FallbackFontEntry* entry = node->fonts; entry;) {
            FallbackFontEntry* following = entry->next;
            allocator->free(allocator, entry);
            entry = following;
        }
        allocator->free(allocator, node);
        node = next;
    }
}

template <size_t N>
constexpr FontNameRecord nameRecord(const char16_t (&text)[N])
{
    return {reinterpret_cast<const uint16_t*>(text), N - 1, 0};
}

constexpr char16_t kTimesText[] = u"Times New Roman";
constexpr char16_t kArialUnicodeText[] = u"Arial Unicode MS";
constexpr char16_t kHiraginoText[] = u"Hiragino Kaku Gothic ProN";
constexpr char16_t kAppleGothicText[] = u"AppleGothic";
constexpr char16_t kThonburiText[] = u"Thonburi";
constexpr char16_t kHeitiTCText[] = u"Heiti TC";
constexpr char16_t kHeitiSCText[] = u"Heiti SC";
constexpr char16_t kHeitiJText[] = u"Heiti J";
constexpr char16_t kHeitiKText[] = u"Heiti K";

const FontNameRecord kTimes = nameRecord(kTimesText);
const FontNameRecord kArialUnicode = nameRecord(kArialUnicodeText);
const FontNameRecord kHiragino = nameRecord(kHiraginoText);
const FontNameRecord kAppleGothic = nameRecord(kAppleGothicText);
const FontNameRecord kThonburi = nameRecord(kThonburiText);
const FontNameRecord kHeitiTC = nameRecord(kHeitiTCText);
const FontNameRecord kHeitiSC = nameRecord(kHeitiSCText);
const FontNameRecord kHeitiJ = nameRecord(kHeitiJText);
const FontNameRecord kHeitiK = nameRecord(kHeitiKText);

const LocaleInfo* interned(const char* tag)
{
    return findLocaleInfo(tag, uint32_t(std::strlen(tag)));
}

} // namespace

FallbackFontRegistry* FallbackFontRegistry::create(EngineAllocator* allocator, EngineError* error,
                                                   FontRequestHost* host)
{
    auto* registry = allocateRecord<FallbackFontRegistry>(allocator);
    if (!registry) {
        setEngineError(error, ErrorKind::outOfMemory, kRegistryModule, 12);
        return nullptr;
    }
    registry->allocator = allocator;
    registry->host = host;
    return registry;
}

void FallbackFontRegistry::destroy(FallbackFontRegistry* registry)
{
    if (!registry)
        return;
    for (LocaleFallbackNode* list : registry->scriptLists)
        destroyList(registry->allocator, list);
    for (LocaleFallbackNode* list : registry->classLists)
        destroyList(registry->allocator, list);
    registry->allocator->free(registry->allocator, registry);
}

void FallbackFontRegistry::addScriptFallback(FallbackFontRegistry* registry, EngineError* error, uint32_t script,
                                             const LocaleInfo* locale, const FontNameRecord* name)
{
    if (script < kScriptListCount)
        addToList(registry, error, &registry->scriptLists[script], locale, name);
}

void FallbackFontRegistry::addClassFallback(FallbackFontRegistry* registry, EngineError* error,
                                            uint32_t characterClass, const LocaleInfo* locale,
                                            const FontNameRecord* name)
{
    if (characterClass < kClassListCount)
        addToList(registry, error, &registry->classLists[characterClass], locale, name);
}

const LocaleFallbackNode* FallbackFontRegistry::findNode(const LocaleFallbackNode* list, const LocaleInfo* locale)
{
    for (; list; list = list->next) {
        if (list->locale == locale)
            return list;
    }
    return nullptr;
}

void registerDefaultFallbacks(FallbackFontRegistry* registry, EngineError* error)
{
    const LocaleInfo* root = interned("");
    const LocaleInfo* hongKong = interned("zh_HK");
    const LocaleInfo* taiwan = interned("zh_TW");
    const LocaleInfo* macau = interned("zh_MO");
    const LocaleInfo* china = interned("zh_CN");
    const LocaleInfo* japan = interned("ja");
    const LocaleInfo* korea = interned("ko");
    using Names = std::initializer_list<const FontNameRecord*>;
    auto scripts = [&](std::initializer_list<uint32_t> codes, const LocaleInfo* locale, Names names) {
        for (uint32_t code : codes)
            for (const FontNameRecord* name : names)
                FallbackFontRegistry::addScriptFallback(registry, error, code, locale, name);
    };
    auto classes = [&](std::initializer_list<uint32_t> codes, const LocaleInfo* locale, Names names) {
        for (uint32_t code : codes)
            for (const FontNameRecord* name : names)
                FallbackFontRegistry::addClassFallback(registry, error, code, locale, name);
    };
    scripts({1, 13, 20, 26, 35}, root, {&kTimes});
    scripts({23}, root, {&kAppleGothic, &kTimes});
    scripts({2, 17}, root, {&kArialUnicode});
    scripts({60}, root, {&kThonburi, &kArialUnicode});
    scripts({34}, root, {&kArialUnicode});
    classes({0, 1, 2, 5, 6}, root, {&kTimes});
    classes({20}, root, {&kThonburi, &kArialUnicode});
    classes({21}, root, {&kArialUnicode});
    classes({47, 46}, root, {&kTimes});
    for (uint32_t code : {44u, 45u, 46u, 47u, 60u, 56u, 55u, 61u, 96u, 52u}) {
        classes({code}, hongKong, {&kHeitiTC});
        classes({code}, taiwan, {&kHeitiTC});
        classes({code}, macau, {&kHeitiTC});
        classes({code}, china, {&kHeitiSC});
        classes({code}, japan, {&kHiragino, &kHeitiJ});
        classes({code}, korea, {&kAppleGothic, &kHeitiK});
        classes({code}, root, {&kTimes, &kHeitiTC, &kHeitiSC, &kHiragino});
    }
    classes({57}, china, {&kHeitiSC});
    classes({57}, root, {&kHeitiTC});
    classes({58, 53}, root, {&kHiragino});
    classes({6, 48, 45, 44, 47, 46, 60}, root, {&kArialUnicode});
}

} // namespace fonts
