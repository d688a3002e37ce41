#pragma once

#include "codecs/PlayerRules.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"

#include <memory>
#include <vector>

namespace render::testing {

// Players' services for bitmaps of content version 10, and bitmaps released at the end of a test.
struct BitmapDataFixture {
    BitmapDataFixture() { services.rules = &rules; }

    PlayerBitmapData& make(int32_t width, int32_t height, bool transparent, uint32_t fill)
    {
        owned.push_back(Owned(new PlayerBitmapData(services, width, height, transparent, fill)));
        return *owned.back();
    }
    PlayerBitmapData& adopt(PlayerBitmapData* bitmap)
    {
        owned.push_back(Owned(bitmap));
        return *owned.back();
    }

    struct Release {
        void operator()(PlayerBitmapData* bitmap) const { bitmap->removeUser(nullptr); }
    };
    using Owned = std::unique_ptr<PlayerBitmapData, Release>;

    codecs::PlayerRules rules{10};
    BitmapDataServices services;
    std::vector<Owned> owned;
};

} // namespace render::testing
