#pragma once

namespace display {
class SObject;
}

namespace legacy {
class ScriptObject;
struct LegacyNativeCall;
}

namespace player {

// The microphones a player's script side holds. The script API makes them on first use; the
// frame step polls them for the events their devices owe, and they go with the script core,
// whose objects they hold.
class PlayerMicrophones
{
public:
    virtual ~PlayerMicrophones() = default;
    virtual void poll() = 0;
    // A call of first-generation code's Microphone natives (class 2104), by its method number.
    virtual void legacyNative(legacy::LegacyNativeCall& call) = 0;
    // A first-generation clip's audio source: the microphone a Microphone object of this player
    // stands for; null takes the clip's source away. Any other object changes nothing.
    virtual void attachLegacyAudio(display::SObject* clip, const legacy::ScriptObject* source) = 0;
};

} // namespace player
