#pragma once

#include <cstdint>
#include <string>

namespace display {

class SCharacter;
class SObject;
class ScriptPlayer;
struct PlacementRecord;

// What the movie side needs of the player's script VM core.
class ScriptVmServices {
public:
    virtual ~ScriptVmServices() = default;

    // A compiled-code reference block; a run-at-once block's entry joins the pending scripts.
    virtual void handleAbcBlock(const uint8_t* block, int32_t length, ScriptPlayer* movie, bool runNow) = 0;
    // False when the class does not resolve (reported as an uncaught error of the movie).
    virtual bool bindSymbolClass(ScriptPlayer* movie, SCharacter* character, const std::string& className) = 0;
    virtual void runPendingScriptInits() = 0;
    virtual void enqueueConstruct(SObject* object) = 0;
    virtual void enqueueFrameScript(SObject* object) = 0;
    virtual bool hasScriptObject(SObject* object) = 0;
    virtual bool hasFrameScripts(SObject* object) = 0;
    // The symbol of a class in the movie's application domain, or none (an uncaught error).
    virtual SCharacter* resolveClassSymbol(ScriptPlayer* movie, const std::string& className) = 0;
    virtual void decodePlacementMetadata(ScriptPlayer* movie, PlacementRecord& placement, const uint8_t* bytes, int32_t length) = 0;
    // A font symbol registered by script under "name style" in the top level's font classes.
    virtual SCharacter* findScriptFont(const std::string& key, bool font4Table) = 0;
};

} // namespace display
