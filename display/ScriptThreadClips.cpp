#include "display/ScriptThread.h"

#include "display/ActionList.h"
#include "display/ClipActions.h"
#include "display/PlacementRecord.h"
#include "display/PlayerServices.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"

namespace display {

PlacementRecord ScriptThread::copyPlacement(const ScriptThread& source, int32_t depth)
{
    const SObject* object = source.displayObject();
    PlacementRecord placement;
    placement.flags = PlacementRecord::HasCharacter | PlacementRecord::HasMatrix | PlacementRecord::HasColorTransform |
                      PlacementRecord::ScriptCreated;
    placement.depth = depth;
    placement.character = object->character;
    placement.matrix = object->matrix;
    placement.colorTransform = object->colorTransform();
    placement.ratio = object->ratio();
    if (object->clipDepth()) {
        placement.flags |= PlacementRecord::HasClipDepth;
        placement.clipDepth = object->clipDepth();
    }
    const ClipActions* actions = source.clipActionsIfAny();
    if (actions && !actions->blocks().empty()) {
        // The oldest block is the placement's own.
        const ClipActions::Block& block = actions->blocks().back();
        placement.flags |= PlacementRecord::HasClipActions;
        placement.clipActionsData = block.data;
        placement.clipActionsPosition = block.sourceOffset;
        placement.clipActionsLength = block.sourceLength;
        placement.clipActionsFileOffset = block.sourceFilePosition;
        placement.clipActionVersion = actions->version();
    }
    placement.movieVersion = source.movie() ? source.movie()->version() : 0;
    return placement;
}

SObject* ScriptThread::duplicateClip(ScriptThread* source, const std::string& name, int32_t depth, void* initObject)
{
    if (!source || !source->displayObject() || !source->displayObject()->character || !player_ || !displayObject_)
        return nullptr;
    PlacementRecord placement = copyPlacement(*source, depth);
    placement.flags |= PlacementRecord::HasName;
    placement.name = name;
    placement.initObject = initObject;
    player_->removeObjectAtDepth(displayObject_, depth, nullptr);
    return player_->placeObject(displayObject_, placement);
}

bool ScriptThread::replaceClip(ScriptThread* source, bool replace, bool owned)
{
    if (!source || !source->displayObject() || !player_ || !displayObject_)
        return false;
    const int32_t depth = source->displayObject()->depth;
    if (!replace)
        return player_->removeObjectAtDepth(displayObject_, depth, owned ? source : nullptr);
    PlacementRecord placement = copyPlacement(*source, depth);
    const SObject* object = source->displayObject();
    placement.flags |= PlacementRecord::HasRatio;
    if (object->hasName) {
        placement.flags |= PlacementRecord::HasName;
        placement.name = object->name;
    }
    player_->removeObjectAtDepth(displayObject_, depth, nullptr);
    return player_->placeObject(displayObject_, placement) != nullptr;
}

void ScriptThread::sendConstructEvent()
{
    ActionList fresh;
    dispatchClipEvent(ClipEventConstruct, 0, false, &fresh);
    if (fresh.empty() || !player_)
        return;
    // The construct actions run before anything queued earlier: they go on the init queue.
    for (const ActionRecord& record : fresh.records())
        player_->queueActions(ActionRecord::InitActions, record);
}

} // namespace display
