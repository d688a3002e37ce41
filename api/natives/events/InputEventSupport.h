#pragma once

namespace display {
struct MATRIX;
class SObject;
}

namespace vm {
class VMObject;
}

namespace api {

class EventObject;

// What the pointer, touch, gesture and keyboard events share: where a local point of the event's
// target lies on the stage, and the request to render right after the event.
class InputEventSupport {
public:
    // The local point (pixels) in stage pixels along one axis: the point in whole twips (truncated)
    // through the target's transforms up to the stage. 0 when the target is no InteractiveObject.
    static double stageCoordinate(EventObject* event, double localX, double localY, bool vertical);
    // The node's twips to stage twips: its own matrix and its ancestors' up to the stage (the
    // stage's view transform left out).
    static display::MATRIX nodeToStage(const display::SObject* node);
    // A stage point (twips) in the node's own twips; false when the node's transform is singular.
    static bool stageToNode(const display::SObject* node, double stageX, double stageY, double& x, double& y);
    // The player renders as soon as the current event has been handled.
    static void updateAfterEvent(vm::VMObject* event);
};

} // namespace api
