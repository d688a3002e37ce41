#pragma once

#include "player/core/script/ScriptCoreFactory.h"

#include <functional>
#include <memory>
#include <string>

namespace api {
class PlayerScriptApi;
}

namespace vm {
struct CompiledBlockDescriptor;
}

namespace platform {

// Gives a player its script core on first need: the builtin block, the player API block and the
// script API natives, with movies' block stubs resolved against the shipped blocks. Made after
// the player and gone before it: it takes back the core it made.
class PlayerScriptCore final : public player::ScriptCoreFactory {
public:
    explicit PlayerScriptCore(player::CorePlayer& player);
    ~PlayerScriptCore() override;
    PlayerScriptCore(const PlayerScriptCore&) = delete;
    PlayerScriptCore& operator=(const PlayerScriptCore&) = delete;

    // A compiled block movies may name by its digest; the block reader knows it from then on.
    // Adding a block twice adds it once.
    static void addShippedBlock(vm::CompiledBlockDescriptor* block);

    // Console lines (trace output and uncaught errors) of the movies' scripts.
    void setTraceSink(std::function<void(const std::string& line)> sink);

    player::PlayerQvmCore* makeScriptCore(player::CorePlayer& player) override;

private:
    player::CorePlayer& player_;
    std::unique_ptr<api::PlayerScriptApi> api_;
    std::function<void(const std::string& line)> traceSink_;
    player::PlayerQvmCore* made_ = nullptr;
};

} // namespace platform
