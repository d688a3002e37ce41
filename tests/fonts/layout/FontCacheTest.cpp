#include "FontTestSupport.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"
#include "fonts/core/FontTable.h"
#include "fonts/core/FontTag.h"
#include "fonts/core/LocaleInfo.h"
#include "fonts/layout/FallbackFontRegistry.h"
#include "fonts/layout/FontCache.h"
#include "fonts/layout/PostScriptNameMapper.h"
#include "fonts/truetype/SystemFontSource.h"
#include "platform/host/cg/Font.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace fonts {
namespace {

class SystemFontTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { setenv("FONTCONFIG_FILE", testing::fixturePath("fonts.conf").c_str(), 1); }

    FontKey key(const std::u16string& name, int bold = 0, int italic = 0)
    {
        names_.push_back(name);
        return {reinterpret_cast<const uint16_t*>(names_.back().data()), int32_t(name.size()), bold, italic};
    }

    testing::CountingAllocator allocator;
    EngineError error = 0;

private:
    std::vector<std::u16string> names_;
};

TEST(PostScriptNames, FamilyTable)
{
    EXPECT_STREQ(lookupPostScriptName("Arial", 1, 1), "Arial-BoldItalicMT");
    EXPECT_STREQ(lookupPostScriptName("Verdana", 0, 0), "Verdana");
    EXPECT_EQ(lookupPostScriptName("Arial Unicode MS", 1, 0), nullptr);
    EXPECT_EQ(lookupPostScriptName("arial", 0, 0), nullptr);
    EXPECT_STREQ(postScriptNameFor("Arial Unicode MS", 1, 0), "Arial Unicode MS");
    EXPECT_STREQ(postScriptNameFor("Times New Roman", 0, 1), "TimesNewRomanPS-ItalicMT");
}

TEST(PostScriptNames, MapperMapsOnlyShortAsciiFamilies)
{
    testing::CountingAllocator allocator;
    EngineError error = 0;
    PostScriptNameMapper* mapper = PostScriptNameMapper::create(&allocator, &error);
    struct Case
    {
        std::u16string family;
        int bold, italic;
        std::u16string want;
    };
    const Case cases[] = {
        {u"Arial", 1, 1, u"Arial-BoldItalicMT"},
        {u"arial", 0, 0, u"arial"},
        {u"Arial Unicode MS", 1, 0, u"Arial Unicode MS"},
        {u"Ari\u00e4l", 0, 0, u"Ari\u00e4l"},
        {std::u16string(32, u'A'), 0, 0, std::u16string(32, u'A')},
    };
    for (const Case& c : cases) {
        const FontKey in{reinterpret_cast<const uint16_t*>(c.family.data()), int32_t(c.family.size()), c.bold, c.italic};
        const FontKey out = mapper->mapKey(in);
        EXPECT_EQ(std::u16string(out.name, out.name + out.length), c.want);
        EXPECT_EQ(out.bold, c.bold);
    }
    PostScriptNameMapper::release(mapper);
}

TEST_F(SystemFontTest, AliasedDeviceFontsOpenFromInstalledFiles)
{
    const FontKey arial = key(u"ArialMT");
    FontSource* source = SystemFontSource::createSystemFont(&allocator, &error, nullptr, &arial);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->kind, FontSource::kSystem);
    FontFace* face = FontFace::create(&allocator, &error, source, 0);
    ASSERT_TRUE(face) << error;
    EXPECT_TRUE(face->isSystemFont());
    EXPECT_NE(face->glyphForChar(&error, 'A'), 0u);
    EXPECT_EQ(face->unitsPerEm(&error, face), 2048);
    std::unique_ptr<platform::cg::Font> font;
    EXPECT_TRUE(platformFontOf(face, &font));
    EXPECT_NE(font->path().find("LiberationSans-Regular"), std::string::npos);

    // Purging keeps the character map's bytes, which its subtable still points into.
    face->purgeTableData();
    EXPECT_NE(face->glyphForChar(&error, 0x100), 0u);
    EXPECT_NE(face->advanceWidth(&error, face->glyphForChar(&error, 'W')), 0u);
    EXPECT_EQ(error, 0u);
    FontFace::destroy(face);
    source->destroy(source);

    const FontKey missing = key(u"NoSuchFont-Regular");
    EXPECT_EQ(SystemFontSource::createSystemFont(&allocator, &error, nullptr, &missing), nullptr);
    EXPECT_EQ(errorKind(error), ErrorKind::platformFontFailed);
}

TEST_F(SystemFontTest, TablesAreCopiedOnceAndAbsentOnesHaveLengthZero)
{
    const FontKey serif = key(u"TimesNewRomanPSMT");
    FontSource* source = SystemFontSource::createSystemFont(&allocator, &error, nullptr, &serif);
    ASSERT_TRUE(source) << error;
    uint32_t length = 0;
    const uint8_t* first = source->getTableData(&error, source, 0, fontTag("cmap"), &length);
    const uint8_t* second = source->getTableData(&error, source, 0, fontTag("cmap"), &length);
    EXPECT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(source->tableLength(&error, source, 0, fontTag("none")), 0u);
    EXPECT_EQ(error, 0u);
    error = 1;
    EXPECT_EQ(source->getTableData(&error, source, 0, fontTag("head"), &length), nullptr);
    source->destroy(source);
}

TEST_F(SystemFontTest, CacheOpensEachFontOnceAndRetriesFailures)
{
    FontCache* cache = FontCache::create(&allocator, &error, nullptr);
    ASSERT_TRUE(cache);
    const FontKey arial = key(u"Arial", 1, 1);
    FontFace* face = FontCache::findFont(&error, cache, arial);
    ASSERT_TRUE(face) << error;
    EXPECT_EQ(std::u16string(cache->entries->key.name, cache->entries->key.name + cache->entries->key.length),
              u"Arial-BoldItalicMT");
    EXPECT_FALSE(face->syntheticBold()) << "the bold italic file is bold already";
    EXPECT_EQ(FontCache::findFont(&error, cache, arial), face);
    EXPECT_EQ(cache->entries->next, nullptr);

    const FontKey missing = key(u"Nowhere");
    EXPECT_EQ(FontCache::findFont(&error, cache, missing), nullptr);
    EXPECT_EQ(errorKind(error), ErrorKind::platformFontFailed);
    EXPECT_EQ(FontCache::findFont(&error, cache, missing), nullptr);
    EXPECT_EQ(cache->entries->next, nullptr) << "failures are not cached";

    // A cell holding an earlier error does not stop a font that exists.
    const FontKey courier = key(u"Courier New");
    EXPECT_TRUE(FontCache::findFont(&error, cache, courier));
    FontCache::purge(cache);
    EngineError lookupError = 0;
    EXPECT_NE(face->glyphForChar(&lookupError, 0x416), 0u);
    EXPECT_EQ(lookupError, 0u);
    FontCache::destroy(cache);
}

TEST(FallbackFontLists, DefaultListsInRegistrationOrder)
{
    testing::CountingAllocator allocator;
    EngineError error = 0;
    FallbackFontRegistry* registry = FallbackFontRegistry::create(&allocator, &error, nullptr);
    registerDefaultFallbacks(registry, &error);
    EXPECT_EQ(error, 0u);
    auto names = [&](const LocaleFallbackNode* list, const char* locale) {
        std::vector<std::u16string> out;
        const LocaleFallbackNode* node =
            FallbackFontRegistry::findNode(list, findLocaleInfo(locale, uint32_t(std::strlen(locale))));
        for (const FallbackFontEntry* e = node ? node->fonts : nullptr; e; e = e->next)
            out.emplace_back(e->font->name, e->font->name + e->font->length);
        return out;
    };
    EXPECT_EQ(names(registry->classLists[46], ""),
              (std::vector<std::u16string>{u"Times New Roman", u"Times New Roman", u"Heiti TC", u"Heiti SC",
                                           u"Hiragino Kaku Gothic ProN", u"Arial Unicode MS"}));
    EXPECT_EQ(names(registry->classLists[61], "ja"),
              (std::vector<std::u16string>{u"Hiragino Kaku Gothic ProN", u"Heiti J"}));
    EXPECT_EQ(names(registry->scriptLists[60], ""), (std::vector<std::u16string>{u"Thonburi", u"Arial Unicode MS"}));
    EXPECT_TRUE(names(registry->classLists[61], "fr").empty());
    FallbackFontRegistry::addScriptFallback(registry, &error, 78, nullptr, nullptr);
    FallbackFontRegistry::destroy(registry);
}

} // namespace
} // namespace fonts
