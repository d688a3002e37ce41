#pragma once

#include "extensions/ScriptValueHost.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gc {
class GCRoot;
}

namespace player {
class PlayerToplevel;
}

namespace api {

class ExtensionStatusTarget;

// The extension host's view of one player's script world: numbers, strings, Arrays, Vectors and
// BitmapData as the C interface reads and makes them, values kept alive while extension code
// holds them, and status events carried to the player's main thread.
class ExtensionScriptValues final : public extensions::ScriptValueHost
{
public:
    explicit ExtensionScriptValues(player::PlayerToplevel* toplevel);
    ~ExtensionScriptValues() override;
    ExtensionScriptValues(const ExtensionScriptValues&) = delete;
    ExtensionScriptValues& operator=(const ExtensionScriptValues&) = delete;

    double doubleValue(vm::Atom value) override;
    vm::Atom newDouble(double number) override;
    bool isString(vm::Atom value) override;
    std::string stringToUtf8(vm::Atom value) override;
    Outcome newString(const char* text, size_t length, vm::Atom& out) override;

    ArrayKind arrayKind(extensions::ExtensionContextObject& context, vm::Atom value, bool& raised) override;
    Outcome arrayLength(extensions::ExtensionContextObject& context, vm::Atom array, uint32_t& out) override;
    Outcome arrayElement(extensions::ExtensionContextObject& context, vm::Atom array, uint32_t index,
                         vm::Atom& out) override;

    BitmapCheck checkBitmap(extensions::ExtensionContextObject& context, vm::Atom value) override;
    bool lockBitmap(vm::Atom bitmap, extensions::LockedPixels& out) override;
    void unlockBitmap(vm::Atom bitmap) override;
    void pin(vm::Atom value) override;
    void unpin(vm::Atom value) override;

    bool postToMainThread(std::function<void()> work) override;
    void dispatchStatus(extensions::ExtensionContextObject& context, const std::string& code,
                        const std::string& level) override;

private:
    player::PlayerToplevel* toplevel_;
    // Values extension code holds, seen by the collector through the root.
    std::vector<vm::Atom> pinned_;
    std::unique_ptr<gc::GCRoot> root_;
    // Owned by the player's message-target registry once closed.
    ExtensionStatusTarget* statusTarget_ = nullptr;
};

} // namespace api
