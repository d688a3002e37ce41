// The display nodes of display objects built by script.

#include "player/core/script/PlayerQvmCore.h"

#include "display/DisplayTree.h"
#include "display/PlacementRecord.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerCodeContext.h"

namespace player {

namespace {

// The running movie's stand-in character for sprites built by script: an empty one-frame sprite.
constexpr uint16_t kScriptSpriteId = 65530;

display::SCharacter* scriptSpriteOf(display::ScriptPlayer& movie)
{
    if (display::SCharacter* found = movie.findCharacter(kScriptSpriteId))
        return found;
    display::SCharacter* sprite = movie.defineCharacter(kScriptSpriteId, display::SCharacter::Sprite);
    if (sprite) {
        sprite->data = {0, 0};
        sprite->spriteFrameCount = 1;
    }
    return sprite;
}

} // namespace

display::ScriptPlayer* PlayerQvmCore::runningMovie()
{
    // Every code context of the player's core is a PlayerCodeContext.
    auto* context = static_cast<PlayerCodeContext*>(findCurrentCodeContext());
    return context ? context->movie() : nullptr;
}

display::SObject* PlayerQvmCore::createNativeDisplayObject(display::SCharacter* character, bool playsTimeline)
{
    if (!character) {
        display::ScriptPlayer* movie = runningMovie();
        character = movie ? scriptSpriteOf(*movie) : nullptr;
    }
    if (!character)
        return nullptr;
    display::PlacementRecord placement;
    placement.flags = display::PlacementRecord::HasCharacter | display::PlacementRecord::ScriptCreated;
    placement.character = character;
    display::DisplayTree& tree = player_.movieContent().tree();
    placement.matrix = display::MATRIX::identity(tree.isSwf8OrLater());
    display::SObject* node = tree.placeObject(nullptr, placement);
    if (!node)
        return nullptr;
    if (character->kind == display::SCharacter::Sprite || character->kind == display::SCharacter::RuntimePlaceholder) {
        display::ScriptThread* timeline = node->timeline;
        if (!timeline) {
            player_.movieContent().reportBadContent();
            return node;
        }
        if (!playsTimeline)
            timeline->stop();
    }
    return node;
}

} // namespace player
