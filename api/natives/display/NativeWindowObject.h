#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace api {

class NativeWindowPlatform;
struct NativeWindowSettings;

// The native half of a NativeWindow: its Stage and its platform window. The first window of the
// player (the application's initial window) shows the player's main display list.
class NativeWindowObject : public EventDispatcherObject {
public:
    static constexpr int32_t kClassId = 440;

    NativeWindowObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~NativeWindowObject() override;

    // A later window with `fromScript` set is left without stage or platform window. Otherwise:
    // IllegalOperationError 1508 when only one of the application and the options asks for "gpu",
    // the window privilege; then the stage is linked, TypeError 2007 for null options, and the
    // player's factory makes the platform window.
    void init(vm::VMObject* initOptions, const NativeWindowSettings& settings, bool fromScript);

    // The platform's reports; false when script cancelled a cancelable one.
    bool dispatchWindowEvent(const std::string& type, bool cancelable);
    void listenerAdded(vm::String* type) override;
    void listenerRemoved(vm::String* type) override;

    void setTitle(vm::String* title);
    void activate();
    bool active() const;
    // Without a platform window a window counts as closed.
    bool closed() const;
    vm::VMObject* stage() const { return stage_; }
    NativeWindowPlatform* platformWindow() const { return platform_.get(); }

private:
    void reportMoveListeners();

    vm::VMObject* stage_ = nullptr;
    std::unique_ptr<NativeWindowPlatform> platform_;
};

} // namespace api
