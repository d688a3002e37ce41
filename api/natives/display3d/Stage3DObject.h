#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <string>

namespace api {

class Context3DObject;

class Stage3DClass : public vm::ClassClosure {
public:
    explicit Stage3DClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// One 3-D layer of a stage. A request for a context is only recorded; the next poll asks the
// platform for a device and answers with "context3DCreate" or an "error" event 3702.
class Stage3DObject : public EventDispatcherObject {
public:
    // The profile of a list request.
    static constexpr int32_t kProfileList = -1;

    Stage3DObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~Stage3DObject() override;

    // The stage's list holds the layer at this index.
    void attachToStage(int32_t index) { index_ = index; }
    int32_t index() const { return index_; }

    // --- natives ---
    vm::VMObject* get_context3D();
    // ArgumentError 3688 without a "context3DCreate" listener, 2008 for an unknown render mode or
    // profile (or one the content is too old for), 3685 for a different request while one waits.
    void requestContext3D(vm::String* renderMode, vm::String* profile);
    void requestContext3DMatchingProfiles(vm::VMObject* profiles);
    double get_x() const { return x_; }
    // ArgumentError 2006 outside -8192..8191 or not a number.
    void set_x(double value);
    double get_y() const { return y_; }
    void set_y(double value);
    bool get_visible() const { return visible_; }
    void set_visible(bool value) { visible_ = value; }

    // The view's per-frame step: serves a waiting request. A view that cannot give the layer
    // hardware asks the platform for a software device, which this platform refuses.
    void pollContextRequest(bool hardware);
    bool hasContext3D() const { return context_ != nullptr; }
    Context3DObject* context3D() const { return context_; }
    bool requestPending() const { return pending_; }
    // The context let go of its device; with recreate and a listener, a new one is requested.
    void contextDisposed(bool recreate);

private:
    void setCoordinate(double& field, double value);
    bool hasCreateListener();
    // The accepted profiles of a list request, bit n for profile code n.
    static std::string profileName(int32_t code);

    Context3DObject* context_ = nullptr;
    int32_t index_ = 0;
    double x_ = 0;
    double y_ = 0;
    bool visible_ = true;
    bool pending_ = false;
    std::string renderMode_ = "auto";
    int32_t profile_ = 1;
    uint32_t profileMask_ = 0;
};

} // namespace api
