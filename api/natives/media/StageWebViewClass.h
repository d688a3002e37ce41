#pragma once

#include "api/natives/display/DisplayObject.h"
#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/media/StageWebViewPlatform.h"

#include "vm/objects/ClassClosure.h"

#include <memory>

namespace api {

class StageWebViewPlatform;

// The class object of StageWebView. This host has no browser engine, so web views are not
// supported; the platform factory may still offer a view.
class StageWebViewClass : public vm::ClassClosure {
public:
    explicit StageWebViewClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    bool get_isSupported() { return false; }
};

// A web view over the stage. Its hidden sprite (a StageWebViewImpl) stands for it in the stage's
// focus order; it loads http and https URLs only. Every call on a disposed view is ArgumentError 2004.
class StageWebViewObject : public EventDispatcherObject {
public:
    StageWebViewObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~StageWebViewObject() override;

    // --- natives ---
    void init(bool useNative);
    // TypeError 2007 for null; a URL of another scheme is an "error" event (3228) and loads nothing.
    void loadURL(vm::String* url);
    void loadString(vm::String* text, vm::String* mimeType);
    void stop();
    void reload();
    bool historyBack();
    bool historyForward();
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
    // ArgumentError 2004 for a non-finite edge or a negative size, RangeError 2006 for an edge
    // outside -8192..8191 or a size of 8192 or more.
    void set_viewPort(vm::VMObject* rectangle);
    vm::VMObject* get_stage() { return stage_; }
    void set_stage(vm::VMObject* stage);

    StageWebViewPlatform* platform() const { return platform_.get(); }

private:
    class Reports final : public CoreWebViewClient {
    public:
        explicit Reports(StageWebViewObject& view) : view_(view) {}
        bool onLocationChanging(const std::string& url) override;
        void onLocationChange() override;
        void onError(const std::string& text, int32_t errorID) override;
        void onComplete() override;
        void onFocusIn(int32_t direction) override { view_.dispatchFocus("focusIn", direction); }
        void onFocusOut(int32_t direction) override { view_.dispatchFocus("focusOut", direction); }

    private:
        StageWebViewObject& view_;
    };

    void checkLive();
    vm::String* string(const std::string& text);
    void dispatchFocus(const char* type, int32_t direction);
    // Answers whether a listener prevented the default.
    bool dispatchLocationChange(const char* type, bool cancelable, vm::String* location);
    void releasePlatform();

    Reports reports_ {*this};
    std::shared_ptr<StageWebViewPlatform> platform_;
    vm::VMObject* impl_ = nullptr;
    vm::VMObject* stage_ = nullptr;
    double viewPort_[4] = {0, 0, 0, 0};
    bool hasViewPort_ = false;
    bool disposed_ = false;
};

// The class object of the web view's focus sprite.
class StageWebViewImplClass : public vm::ClassClosure {
public:
    explicit StageWebViewImplClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// The hidden sprite of a web view; its focus and key handling is compiled script.
class StageWebViewImplObject : public DisplayObject {
public:
    StageWebViewImplObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~StageWebViewImplObject() override;

    void setPlatform(const std::shared_ptr<StageWebViewPlatform>& platform) { platform_ = platform; }
    // --- native ---
    void onNativeFocusOut();

private:
    std::shared_ptr<StageWebViewPlatform> platform_;
};

} // namespace api
