#pragma once

#include <cstdint>

namespace vm {
class VMObject;
}

namespace api {

// The player's drag-and-drop state behind NativeDragManager: what the drag offers, what script
// chose and who accepted the drop. No platform of this build delivers drags, so the state only
// leaves its reset values through script's own choices; the bookkeeping stays whole for the script
// classes that read it.
class DragManager {
public:
    enum Action : uint32_t { kNone = 0, kCopy = 1, kMove = 2, kLink = 4 };

    // `supported` is what isSupported answers: the device's manager says false.
    explicit DragManager(bool supported = true) : supported_(supported) {}
    virtual ~DragManager() = default;
    DragManager(const DragManager&) = delete;
    DragManager& operator=(const DragManager&) = delete;

    bool isSupported() const { return supported_; }
    // The action dropAction names: the chosen one once script chose, else the first offered in
    // the order copy, move, link; kNone when there is none.
    Action dropAction() const;
    // Script's choice: only an offered action stays chosen.
    void setDropAction(Action action);
    // While a drag is delivered, a new accepting target forgets the chosen action.
    void acceptDragDrop(vm::VMObject* target);
    bool isDragging() const { return clipboard_ || dragSource_; }
    vm::VMObject* dragInitiator() const { return dragInitiator_; }
    // Nothing starts a gesture on this platform.
    void doDrag() {}

    // The end of a drag: the source's objects and the targets' choices go.
    void resetSourceState();
    void resetTargetState();

private:
    static Action firstAction(uint32_t actions);

    bool supported_;
    // Held by a delivering platform for as long as its drag lasts.
    vm::VMObject* dragInitiator_ = nullptr;
    vm::VMObject* clipboard_ = nullptr;
    vm::VMObject* dragSource_ = nullptr;
    vm::VMObject* acceptedTarget_ = nullptr;
    uint32_t allowedActions_ = 0;
    uint32_t dropActionSet_ = 0;
    bool actionChosen_ = false;
    bool inDrag_ = false;
};

} // namespace api
