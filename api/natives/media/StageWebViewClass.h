#pragma once

#include "api/natives/display/DisplayObject.h"
#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/media/PlatformWebView.h"

#include "vm/objects/ClassClosure.h"

#include <memory>

namespace api {

class StageWebViewDisposal;
class StageWebViewImplObject;

// The class object of StageWebView: web views are shown by the application's own player only.
class StageWebViewClass : public vm::ClassClosure {
public:
    explicit StageWebViewClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    // IllegalOperationError 3731 outside the primordial player, then the "html" permission.
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    bool get_isSupported();
};

// A web view over the stage, through the platform's native view. Its hidden sprite (a
// StageWebViewImpl) stands for it on the stage while it is shown. Every call on a disposed view,
// or on one the platform could not make, is ArgumentError 2004.
class StageWebViewObject : public EventDispatcherObject {
public:
    StageWebViewObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~StageWebViewObject() override;

    // --- natives ---
    void init(bool useNative);
    void loadURL(vm::String* url);
    void loadString(vm::String* text, vm::String* mimeType);
    void stop();
    void reload();
    bool historyBack();
    bool historyForward();
    // The view is unusable at once; the native view goes at the player's next timer pass.
    void dispose();
    // ArgumentError 2004 for a direction other than "none", "top" and "bottom".
    void assignFocus(vm::String* direction);
    // ArgumentError 2004 when the bitmap's size is not the view port's.
    void drawViewPortToBitmapData(vm::VMObject* bitmap);
    bool get_isHistoryBackEnabled();
    bool get_isHistoryForwardEnabled();
    vm::String* get_location();
    vm::String* get_title();
    vm::VMObject* get_viewPort();
    // Null empties it. ArgumentError 2004 for a non-finite value or a negative size, 2006 for an
    // edge outside -8192..8191 or a size of 8192 or more; values round to the nearest (ties even).
    void set_viewPort(vm::VMObject* rectangle);
    vm::VMObject* get_stage();
    void set_stage(vm::VMObject* stage);

    PlatformWebView* platform() const { return platform_.get(); }
    // The zero-delay timer's work: the native view leaves the stage and goes.
    void deferredDispose();
    void disposalGone() { disposal_ = nullptr; }

private:
    class Reports final : public CoreWebViewClient {
    public:
        explicit Reports(StageWebViewObject& view) : view_(view) {}
        bool onLocationChanging(const std::string& url) override;
        void onLocationChange() override;
        void onError(const std::string& text, int32_t errorID) override;
        void onComplete() override;
        void onFocusIn(int32_t direction) override;
        void onFocusOut(int32_t direction) override;

    private:
        StageWebViewObject& view_;
    };

    void checkUsable();
    StageWebViewImplObject* impl() const;
    vm::String* string(const std::string& text);
    void dispatchFocus(const char* type, int32_t direction);
    // Answers whether a listener prevented the default.
    bool dispatchLocationChange(const char* type, bool cancelable, vm::String* location);
    // The impl sprite leaves its stage and the native view the stage's view.
    void leaveStage();

    Reports reports_ {*this};
    std::unique_ptr<PlatformWebView> platform_;
    vm::VMObject* impl_ = nullptr;
    StageWebViewDisposal* disposal_ = nullptr;
    bool disposed_ = false;
};

// The class object of the web view's focus sprite.
class StageWebViewImplClass : public vm::ClassClosure {
public:
    explicit StageWebViewImplClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// The hidden sprite of a web view; its focus and key handling is compiled script. Its owner is
// the web view while the sprite is on a stage.
class StageWebViewImplObject : public DisplayObject {
public:
    StageWebViewImplObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~StageWebViewImplObject() override;

    void setOwner(StageWebViewObject* owner) { owner_ = owner; }
    StageWebViewObject* owner() const { return owner_; }
    // The native view follows the stage's new layout.
    void stageLayoutChanged() override;
    // --- native ---
    void onNativeFocusOut();

private:
    StageWebViewObject* owner_ = nullptr;
};

} // namespace api
