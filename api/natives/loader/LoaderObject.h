#pragma once

#include "api/natives/display/DisplayObject.h"

#include <cstdint>

namespace display {
class SObject;
class ScriptPlayer;
}

namespace api {

class LoaderInfoObject;

// A display object that loads a movie or image and shows it as its one child. Every event of a
// load goes to its LoaderInfo (contentLoaderInfo): "progress" as bytes arrive, "init" once the
// content's first frame stands under the loader, "complete" when that and all data are in.
class LoaderObject : public DisplayObject {
public:
    enum State : int32_t { kIdle = 0, kLoading = 1, kInitialised = 2, kDataComplete = 3 };

    LoaderObject(vm::VTable* vtable, vm::VMObject* delegate) : DisplayObject(vtable, delegate) {}
    ~LoaderObject() override;

    // The constructor's native work: a node of its own and the LoaderInfo, made once.
    void ctor();

    // --- natives of Loader ---
    vm::VMObject* get_content() const { return content_; }
    vm::VMObject* get_contentLoaderInfo() const;
    // TypeError 2007 for null, ArgumentError 3735 for shareable bytes, ArgumentError 2100 for
    // none (after the previous content is unloaded). The bytes are fed at once: "progress" for the
    // total and for the data, never "open".
    void _loadBytes(vm::VMObject* bytes);
    void _unload(bool stopExecution, bool gc);
    // IOError 2029 when no stream is open: byte loads have none once the call returns.
    void _close();
    vm::VMObject* _getUncaughtErrorEvents() const { return uncaughtErrorEvents_; }
    void _setUncaughtErrorEvents(vm::VMObject* value);

    // --- what the movie loader reports through the LoaderInfo ---
    void setBytesTotal(int32_t total);
    void progress(int32_t bytes);
    void dataComplete();
    void failed(int32_t errorId, const std::string& url);
    // The content's first frame is placed: it becomes the loader's child, then "init".
    void contentReady(display::SObject* root);
    State state() const { return state_; }

private:
    LoaderInfoObject* info() const;
    void unloadContent();
    void dispatchProgress();
    void completeLoad();

    vm::VMObject* info_ = nullptr;
    vm::VMObject* content_ = nullptr;
    vm::VMObject* uncaughtErrorEvents_ = nullptr;
    State state_ = kIdle;
    uint32_t bytesLoaded_ = 0;
    uint32_t bytesTotal_ = 0;
};

} // namespace api
