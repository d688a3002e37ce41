#pragma once

namespace vm {
class String;
}

namespace api {

class CapabilitiesClass;

// The platform half of Capabilities, made by the player's platform factory: printing and the
// kind of touch screen.
class CapabilitiesPlatform {
public:
    explicit CapabilitiesPlatform(CapabilitiesClass* owner) : owner_(owner) {}
    virtual ~CapabilitiesPlatform() = default;

    // The capability "hasPrinting" as the owning class reads it.
    virtual bool hasPrinting();
    // "finger", "stylus" or "none", from the player's touch-screen kind.
    virtual vm::String* touchscreenType();

private:
    CapabilitiesClass* owner_;
};

} // namespace api
