#pragma once

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "player/KeyEventRecord.h"
#include "player/core/LegacyStage.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace player::testing {

// A display tree made by hand: clips hang under the display root, level roots at their level's
// depth. Versions, frames and labels are whatever a test sets.
class LegacyStageFixture : public LegacyStage {
public:
    display::SObject* displayRoot() override { return &root; }
    int32_t movieVersion(const display::SObject* clip) override
    {
        auto found = versions.find(clip);
        return found == versions.end() ? defaultVersion : found->second;
    }
    int32_t currentFrame(const display::SObject*) override { return 0; }
    int32_t frameCount(const display::SObject*) override { return 1; }
    int32_t framesLoaded(const display::SObject*) override { return 1; }
    int32_t findLabel(const display::SObject* clip, const char* label) override
    {
        auto found = labels.find({clip, label});
        return found == labels.end() ? -1 : found->second;
    }
    void setNumericProperty(display::SObject* clip, int index, double value) override
    {
        numericSets.push_back({clip, index, value});
    }
    const char* movieUrl(const display::SObject*) override { return "http://example.test/movie.swf"; }
    void gotoRootFrame(int32_t) override {}
    display::SObject* duplicateClip(display::SObject*, const std::string&, int32_t) override { return nullptr; }
    void removeClip(display::SObject*) override {}
    bool scriptAccessAllowed() override { return scriptAccess; }
    double capabilitiesHostNumber() override { return hostNumber; }
    void requestUpdateAfterEvent() override { ++updateRequests; }
    display::SObject* keyFocus() override { return focus; }
    const KeyEventRecord* lastKey() override { return key ? &*key : nullptr; }
    bool setPointerVisible(bool visible) override
    {
        const bool was = pointerVisible;
        pointerVisible = visible;
        return was;
    }

    // A sprite named `name` as the last child of `parent` (of the display root for a level).
    display::SObject* add(display::SObject* parent, const char* name, int32_t depth, int32_t kind = display::SCharacter::Sprite)
    {
        display::SObject& clip = clips.emplace_back();
        clip.kind = kind;
        clip.depth = depth;
        clip.flags |= display::SObject::Visible;
        if (name) {
            clip.name = name;
            clip.hasName = true;
        }
        clip.parent = parent;
        display::SObject** link = &parent->firstChild;
        while (*link)
            link = &(*link)->nextSibling;
        *link = &clip;
        return &clip;
    }
    display::SObject* level(int32_t number) { return add(&root, nullptr, number); }

    struct NumericSet {
        display::SObject* clip;
        int index;
        double value;
    };
    display::SObject root;
    std::deque<display::SObject> clips;
    int32_t defaultVersion = 6;
    std::map<const display::SObject*, int32_t> versions;
    std::map<std::pair<const display::SObject*, std::string>, int32_t> labels;
    std::vector<NumericSet> numericSets;
    bool scriptAccess = false;
    double hostNumber = 0;
    int updateRequests = 0;
    bool pointerVisible = true;
    display::SObject* focus = nullptr;
    std::optional<KeyEventRecord> key;
};

}  // namespace player::testing
