#pragma once

#include "render/soft/bitmapdata/DrawAccess.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace render::testing {

// The player's answers to the draw's security check, from tables the test fills. Objects it does not
// list show the content of no context, and so every object of a test that fills nothing may be read.
struct FakeDrawAccess final : DrawAccess {
    player::SecurityContext* contentContext(display::SObject& object) override
    {
        asked.push_back(&object);
        const auto found = contexts.find(&object);
        return found == contexts.end() ? nullptr : found->second;
    }
    display::NetStreamCore* videoStream(display::SObject& video) override
    {
        const auto found = streams.find(&video);
        return found == streams.end() ? nullptr : found->second;
    }
    bool videoSourceRestricted(display::SObject& video) override { return restricted.count(&video) != 0; }
    int32_t sandboxPolicy(player::SecurityContext*, display::SObject&) override { return policy; }
    int32_t checkAccess(player::SecurityContext* caller, player::SecurityContext* other) override
    {
        accessChecks.emplace_back(caller, other);
        return accessAnswer;
    }
    std::string contextUrl(player::SecurityContext* context) override
    {
        const auto found = urls.find(context);
        return found == urls.end() ? std::string() : found->second;
    }

    std::map<const display::SObject*, player::SecurityContext*> contexts;
    std::map<const display::SObject*, display::NetStreamCore*> streams;
    std::set<const display::SObject*> restricted;
    std::map<player::SecurityContext*, std::string> urls;
    int32_t policy = 0;
    int32_t accessAnswer = 1;
    // The objects whose content was asked for, in order, and the context pairs checked.
    std::vector<const display::SObject*> asked;
    std::vector<std::pair<player::SecurityContext*, player::SecurityContext*>> accessChecks;
};

} // namespace render::testing
