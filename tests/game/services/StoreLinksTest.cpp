#include "game/services/StoreLinks.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(StoreLinksTest, OnlyTheStoresOwnHttpsPagesMayBeOpened)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {StoreLinks::kDefaultMoreGames, true},
        {"https://apps.apple.com/app/id1", true},
        {"https://itunes.apple.com", true},
        {"https://apps.apple.com?x=1", true},
        {"http://apps.apple.com/app/id1", false},
        {"https://apps.apple.com.evil.example/app", false},
        {"https://evil.example/apps.apple.com", false},
        {"https://user@apps.apple.com/app", false},
        {"https://apps.apple.com:8443/app", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreLinks::isAllowedStoreUrl(c.url), c.allowed) << c.url;
}

TEST(StoreLinksTest, TheManifestIsFetchedOverHttpsFromItsProjectFolder)
{
    EXPECT_EQ(StoreLinks::manifestUrl("suoxie25"), "https://ads.ravelmoor.net/manifest/suoxie25/manifest.json");
    // A name that could leave the folder falls back to the default project.
    for (const char* bad : {"", "..", "a/b", "x?y", "a b"})
        EXPECT_EQ(StoreLinks::manifestUrl(bad), "https://ads.ravelmoor.net/manifest/default/manifest.json") << bad;
}

} // namespace
} // namespace game
