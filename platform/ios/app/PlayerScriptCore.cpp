#include "platform/ios/app/PlayerScriptCore.h"

#include "api/natives/system/PlayerScriptApi.h"
#include "api/script/PlayerApiFixture.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"

#include "vm/abc/AbcParser.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Null-ended, as the block parser reads it.
std::vector<vm::CompiledBlockDescriptor*>& shippedBlocks()
{
    static std::vector<vm::CompiledBlockDescriptor*> blocks {nullptr};
    return blocks;
}

} // namespace

void PlayerScriptCore::addShippedBlock(vm::CompiledBlockDescriptor* block)
{
    std::vector<vm::CompiledBlockDescriptor*>& blocks = shippedBlocks();
    if (std::find(blocks.begin(), blocks.end(), block) == blocks.end())
        blocks.insert(blocks.end() - 1, block);
    vm::AbcParser::setDigestTable(blocks.data());
}

PlayerScriptCore::PlayerScriptCore(player::CorePlayer& player) : player_(player)
{
    player_.scriptCoreFactory = this;
}

PlayerScriptCore::~PlayerScriptCore()
{
    if (player_.qvmCore() && player_.qvmCore() == made_) {
        // Shared objects hold script values: what they store is written while the script core lives.
        player_.flushSharedObjects();
        player_.adoptQvmCore(nullptr);
    }
    if (player_.scriptCoreFactory == this)
        player_.scriptCoreFactory = nullptr;
}

void PlayerScriptCore::setTraceSink(std::function<void(const std::string& line)> sink)
{
    traceSink_ = std::move(sink);
    if (api_)
        api_->setTraceSink(traceSink_);
}

player::PlayerQvmCore* PlayerScriptCore::makeScriptCore(player::CorePlayer& player)
{
    vm::AbcParser::setDigestTable(shippedBlocks().data());
    if (!api_) {
        api_ = std::make_unique<api::PlayerScriptApi>(player);
        api_->setTraceSink(traceSink_);
    }
    made_ = new player::PlayerQvmCore(player, *api_, false, player.rootPlayer == &player);
    api_->attach(made_);
    made_->setPlayerApiBlock(&api::playerApiFixtureBlock());
    return made_;
}

} // namespace platform
