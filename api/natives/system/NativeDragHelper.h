#pragma once

namespace api {

// The platform half of NativeDragManager. The portable helper supports drag and drop but does
// nothing else on its own; a platform without it overrides isSupported.
class NativeDragHelper {
public:
    virtual ~NativeDragHelper() = default;

    virtual bool isSupported() { return true; }
    // The NativeDragActions value: "none" while nothing is dragged.
    virtual const char* dropAction() { return "none"; }
    virtual void setDropAction(const char*) {}
    virtual void acceptDragDrop() {}
    virtual bool isDragging() { return false; }
    virtual void doDrag() {}
    virtual void* dragInitiator() { return nullptr; }
    virtual void cancel() {}
};

} // namespace api
