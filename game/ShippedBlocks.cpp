#include "game/ShippedBlocks.h"

#include "GameBlock.h"

#include "platform/ios/app/PlayerScriptCore.h"

namespace game {

void ShippedBlocks::registerAll()
{
    platform::PlayerScriptCore::addShippedBlock(&GameBlock::descriptor);
}

} // namespace game
