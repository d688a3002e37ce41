#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace api {

class NativeWindowObject;

// The options a platform window is made with, by number as the init-options object keeps them.
struct NativeWindowSettings {
    int32_t systemChrome = 0;
    int32_t type = 0;
    int32_t renderMode = 0;
    bool transparent = false;
    bool minimizable = false;
    bool maximizable = false;
    bool resizable = false;
};

// The platform half of a script NativeWindow. It reports "closing" (cancelable), "close" and its
// activation to the script window through NativeWindowObject::dispatchWindowEvent.
class NativeWindowPlatform {
public:
    virtual ~NativeWindowPlatform() = default;
    virtual bool isActive() const = 0;
    virtual bool isClosed() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void activate() = 0;
    // Whether script listens for "move" or "moving", so the platform knows to report moves.
    virtual void setMovesListened(bool listened) = 0;
};

// Window making is layered on the player's platform factory: a factory of a platform with
// windows also implements this.
class NativeWindowFactory {
public:
    virtual ~NativeWindowFactory() = default;
    // Null when the platform has no window for it.
    virtual std::unique_ptr<NativeWindowPlatform> createNativeWindow(NativeWindowObject& window,
                                                                      const NativeWindowSettings& settings) = 0;
};

} // namespace api
