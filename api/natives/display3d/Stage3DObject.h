#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <string>

namespace stage3d {
class Context3DDevice;
}

namespace api {

class Context3DObject;
class StageObject;

class Stage3DClass : public vm::ClassClosure {
public:
    explicit Stage3DClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// One 3-D layer of a stage. A request for a context is only recorded; a later poll asks the
// platform for a device and answers with "context3DCreate" or an "error" event 3702.
class Stage3DObject : public EventDispatcherObject {
public:
    // The profile of a list request.
    static constexpr int32_t kProfileList = -1;
    // Render-mode codes of the request.
    enum RenderMode : int32_t { kAuto = 0, kSoftware = 1, kOpenGL = 2, kDirectX9 = 3, kOpenGLES2 = 4, kDirectX10 = 6, kEmpty = 23 };

    Stage3DObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~Stage3DObject() override;

    void attachToStage(StageObject* stage, int32_t index);
    int32_t index() const { return index_; }
    StageObject* stage() const { return stage_; }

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
    void set_visible(bool value);

    // The view's per-frame step: serves a waiting request, then the context's texture uploads. A
    // view that cannot give the layer hardware asks the platform for a software device, which
    // this platform refuses.
    void pollContextRequest(bool hardware);
    bool hasContext3D() const { return context_ != nullptr; }
    Context3DObject* context3D() const { return context_; }
    bool requestPending() const { return pending_; }
    int32_t retryCount() const { return retryCount_; }
    int32_t requestedRenderMode() const { return renderMode_; }
    int32_t requestedProfile() const { return profile_; }
    uint32_t profileMask() const { return profileMask_; }
    // The context let go of its device; with recreate and a listener, a new one is requested.
    void contextDisposed(bool recreate);
    // After a present: a lost device disposes the context for recreation; otherwise the frame is
    // shown directly or read back.
    void afterPresent(stage3d::Context3DDevice* device, bool firstAfterClear);
    // The device's profile from a list request's mask: the highest the device allows. False (and
    // profile -1) when the mask leaves none.
    static bool chooseProfile(stage3d::Context3DDevice& device, uint32_t mask);
    // The render mode of the view showing the stage; -1 without one.
    int32_t viewRenderMode();
    bool isRendering() const;
    // The layer's rectangle in stage coordinates: left, top, right, bottom.
    const double* layerRect() const { return layer_; }
    bool compositedDirectly() const { return compositedDirectly_; }
    // After configureBackBuffer.
    void updateLayout();
    void updateViewport();

private:
    void answerContextRequest(bool hardware);
    void setCoordinate(double& field, double value);
    bool hasCreateListener();
    // Marks the layer's rectangle for redrawing.
    void invalidateRegion();
    void updateLayer() {}
    StageObject* firstLayerOfStage() const;
    bool acceptsUnderFirstLayer(int32_t profile);

    Context3DObject* context_ = nullptr;
    StageObject* stage_ = nullptr;
    int32_t index_ = 0;
    double x_ = 0;
    double y_ = 0;
    bool visible_ = true;
    bool pending_ = false;
    bool compositedDirectly_ = true;
    int32_t renderMode_ = kAuto;
    int32_t profile_ = 0;
    uint32_t profileMask_ = 0;
    uint64_t switches_ = 0;
    int32_t retryCount_ = 0;
    double layer_[4] = {0, 0, 0, 0};
};

} // namespace api
