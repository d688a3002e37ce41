#pragma once

#include "player/core/script/ScriptCoreFactory.h"

#include <functional>
#include <memory>
#include <string>

namespace api {
class PlayerScriptApi;
}

namespace vm {
class Aggregate;
class Isolate;
struct CompiledBlockDescriptor;
}

namespace platform {

class PlayerIsolateFactory;

// Gives a player its script core on first need: the builtin block, the player API block and the
// script API natives, with movies' block stubs resolved against the shipped blocks. Made after
// the player and gone before it: it takes back the core it made. The main player's core is the
// primordial isolate of the workers it may start, which end before the core; a worker's player's
// core joins the worker's isolate.
class PlayerScriptCore final : public player::ScriptCoreFactory {
public:
    explicit PlayerScriptCore(player::CorePlayer& player, vm::Isolate* worker = nullptr);
    ~PlayerScriptCore() override;
    PlayerScriptCore(const PlayerScriptCore&) = delete;
    PlayerScriptCore& operator=(const PlayerScriptCore&) = delete;

    // A compiled block movies may name by its digest; the block reader knows it from then on.
    // Adding a block twice adds it once.
    static void addShippedBlock(vm::CompiledBlockDescriptor* block);

    // Console lines (trace output and uncaught errors) of the movies' scripts.
    void setTraceSink(std::function<void(const std::string& line)> sink);

    player::PlayerQvmCore* makeScriptCore(player::CorePlayer& player) override;
    void releaseScriptCore(player::PlayerQvmCore* core) override;

    // The workers of the main player's core; null before the core and in a worker's player.
    vm::Aggregate* aggregate() const { return aggregate_; }

private:
    // Every worker is ended and waited for, then the primordial isolate leaves the core.
    void closeWorkers();

    player::CorePlayer& player_;
    std::unique_ptr<api::PlayerScriptApi> api_;
    std::function<void(const std::string& line)> traceSink_;
    player::PlayerQvmCore* made_ = nullptr;
    vm::Isolate* worker_;
    std::unique_ptr<PlayerIsolateFactory> isolates_;
    vm::Aggregate* aggregate_ = nullptr;
};

} // namespace platform
