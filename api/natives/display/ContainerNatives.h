#pragma once

#include <cstdint>
#include <vector>

namespace vm {
class String;
class VMObject;
}

namespace api {

class DisplayObject;

// The child-list natives of DisplayObjectContainer: argument checks here, the linking and the
// added and removed events in the display tree. Each takes the container first.
class ContainerNatives {
public:
    // TypeError 2007 for null, ArgumentError 2024 for the container itself, ArgumentError 2150 for
    // one of its ancestors. A child of this container moves to the top without events.
    static vm::VMObject* addChild(vm::VMObject* self, vm::VMObject* child);
    // As addChild, and RangeError 2006 for an index outside 0 to numChildren (0 is never checked).
    static vm::VMObject* addChildAt(vm::VMObject* self, vm::VMObject* child, int32_t index);
    // ArgumentError 2025 when the object is not a child.
    static vm::VMObject* removeChild(vm::VMObject* self, vm::VMObject* child);
    // RangeError 2006 outside 0 to numChildren - 1; a child without a script object stays and
    // null is returned.
    static vm::VMObject* removeChildAt(vm::VMObject* self, int32_t index);
    // Removes the children from begin to end inclusive; end 2147483647 means to the last one.
    static void removeChildren(vm::VMObject* self, int32_t begin, int32_t end);
    // RangeError 2006 outside 0 to numChildren - 1; null for a child without a script object.
    static vm::VMObject* childAt(vm::VMObject* self, int32_t index);
    // childAt, and SecurityError 2047 for a child the running code may not reach.
    static vm::VMObject* getChildAt(vm::VMObject* self, int32_t index);
    // The first child of that name, or null; SecurityError 2047 as getChildAt.
    static vm::VMObject* getChildByName(vm::VMObject* self, vm::String* name);
    static void setChildIndex(vm::VMObject* self, vm::VMObject* child, int32_t index);
    static void swapChildrenAt(vm::VMObject* self, int32_t index1, int32_t index2);
    // Each child takes the other's position; TypeError 2007 for null, ArgumentError 2025 for an
    // object that is no child.
    static void swapChildren(vm::VMObject* self, vm::VMObject* child1, vm::VMObject* child2);
    static int32_t getChildIndex(vm::VMObject* self, vm::VMObject* child);
    static int32_t numChildren(vm::VMObject* self);
    // True for the container itself and everything below it.
    static bool contains(vm::VMObject* self, vm::VMObject* child);
    // Every object of the container's subtree under the stage point that running code may reach,
    // bottom first. The pixel values are truncated to whole pixels first. TypeError 2007 "point"
    // for null.
    static vm::VMObject* getObjectsUnderPoint(vm::VMObject* self, vm::VMObject* point);
    // Whether any object under the point is out of the running code's reach.
    static bool areInaccessibleObjectsUnderPoint(vm::VMObject* self, vm::VMObject* point);
    // Stops every movie clip of the subtree the running code may reach, each after its children,
    // the container last.
    static void stopAllMovieClips(vm::VMObject* self);
    // A TextSnapshot of the container's static text, found again by depths from the root of its
    // tree; null for containers that are no timeline.
    static vm::VMObject* textSnapshot(vm::VMObject* self);

private:
    // The script objects of the container's subtree under the stage point, bottom first, the
    // container left out.
    static std::vector<DisplayObject*> objectsUnderPoint(vm::VMObject* self, vm::VMObject* point);
};

} // namespace api
