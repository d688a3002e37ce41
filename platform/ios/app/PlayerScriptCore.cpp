#include "platform/ios/app/PlayerScriptCore.h"

#include "api/natives/system/PlayerScriptApi.h"
#include "api/script/PlayerApiFixture.h"
#include "platform/ios/app/PlayerIsolate.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"

#include "vm/abc/AbcParser.h"
#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/FixedHeapRef.h"
#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/IsolateLink.h"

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

PlayerScriptCore::PlayerScriptCore(player::CorePlayer& player, vm::Isolate* worker) : player_(player), worker_(worker)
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
    if (worker_) {
        vm::Aggregate* aggregate = worker_->aggregate();
        aggregate->attachCore(made_, worker_);
        if (aggregate->getState(worker_) == vm::Isolate::kStarting)
            aggregate->setState(worker_, vm::Isolate::kRunning);
    } else if (!aggregate_) {
        isolates_ = std::make_unique<PlayerIsolateFactory>(player_, traceSink_);
        aggregate_ = vm::Aggregate::createWithPrimordial(isolates_.get(), made_);
    }
    return made_;
}

void PlayerScriptCore::releaseScriptCore(player::PlayerQvmCore* core)
{
    if (core != made_)
        return;
    closeWorkers();
    made_ = nullptr;
}

void PlayerScriptCore::closeWorkers()
{
    if (worker_) {
        if (made_->isolateLink)
            worker_->aggregate()->detachCore(worker_);
        return;
    }
    if (!aggregate_)
        return;
    aggregate_->requestCloseAll();
    vm::FixedHeapRef<vm::Isolate> primordial(vm::IsolateLink::isolateOf(made_));
    static_cast<PlayerIsolate*>(primordial.get())->closeMessageTarget();
    aggregate_->detachCore(primordial.get());
    aggregate_->retireIsolate(primordial.get());
    aggregate_->waitForAll();
    primordial.clear();
    aggregate_->decRef();
    aggregate_ = nullptr;
}

} // namespace platform
