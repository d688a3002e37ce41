#include "api/natives/display/ContainerNatives.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/movie_clip/MovieClipObject.h"
#include "api/natives/text/TextSnapshotObject.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <string>
#include <vector>

namespace api {

namespace {

player::PlayerToplevel* toplevelOf(vm::VMObject* self)
{
    return static_cast<player::PlayerToplevel*>(self->toplevel());
}

display::SObject* nodeOf(vm::VMObject* object)
{
    return static_cast<DisplayObject*>(object)->node();
}

display::DisplayTree& treeOf(vm::VMObject* self)
{
    return static_cast<player::PlayerQvmCore*>(self->core())->player().movieContent().tree();
}

[[noreturn]] void throwOutOfBounds(vm::VMObject* self)
{
    self->toplevel()->throwRangeError(2006);
}

// The child's position in the container's chain, or -1.
int32_t chainPosition(display::SObject* container, display::SObject* child)
{
    int32_t position = 0;
    for (display::SObject* node = container->firstChild; node; node = node->nextSibling, ++position) {
        if (node == child)
            return position;
    }
    return -1;
}

void checkChild(vm::VMObject* self, vm::VMObject* child)
{
    player::PlayerToplevel* toplevel = toplevelOf(self);
    toplevel->checkNullArgument(child, "child");
    if (child == self)
        toplevel->throwArgumentError(2024);
}

vm::VMObject* insert(vm::VMObject* self, vm::VMObject* child, int32_t index)
{
    display::SObject* container = nodeOf(self);
    display::SObject* node = nodeOf(child);
    if (!container || !node)
        return child;
    if (container->isDescendantOf(node))
        toplevelOf(self)->throwArgumentError(2150);
    if (treeOf(self).insertChildAt(node, container, index, true) == display::DisplayTree::AddedToOwnSubtree)
        toplevelOf(self)->throwArgumentError(2150);
    return child;
}

} // namespace

vm::VMObject* ContainerNatives::addChild(vm::VMObject* self, vm::VMObject* child)
{
    checkChild(self, child);
    return insert(self, child, numChildren(self));
}

vm::VMObject* ContainerNatives::addChildAt(vm::VMObject* self, vm::VMObject* child, int32_t index)
{
    checkChild(self, child);
    display::SObject* container = nodeOf(self);
    if (index != 0 && (index < 0 || index > (container ? container->numChildren() : 0)))
        throwOutOfBounds(self);
    return insert(self, child, index);
}

vm::VMObject* ContainerNatives::removeChild(vm::VMObject* self, vm::VMObject* child)
{
    toplevelOf(self)->checkNullArgument(child, "child");
    display::SObject* container = nodeOf(self);
    display::SObject* node = nodeOf(child);
    if (!container || !node || chainPosition(container, node) < 0)
        toplevelOf(self)->throwArgumentError(2025);
    if (treeOf(self).removeObject(node, true) == display::DisplayTree::RemovalInProgress)
        self->toplevel()->throwError(vm::kClassError, 2094);
    return child;
}

vm::VMObject* ContainerNatives::removeChildAt(vm::VMObject* self, int32_t index)
{
    if (index < 0 || index >= numChildren(self))
        throwOutOfBounds(self);
    display::SObject* node = nodeOf(self)->childIndex[size_t(index)];
    DisplayObject* child = DisplayObject::of(node);
    if (!child)
        return nullptr;
    static_cast<DisplayObject*>(self)->requireAccess(child, "removeChildAt");
    if (treeOf(self).removeObject(node, true) == display::DisplayTree::RemovalInProgress)
        self->toplevel()->throwError(vm::kClassError, 2094);
    return child;
}

void ContainerNatives::removeChildren(vm::VMObject* self, int32_t begin, int32_t end)
{
    constexpr int32_t toTheLast = 2147483647;
    const int32_t count = numChildren(self);
    if (begin < 0 || end < 0 || end < begin || (end != toTheLast && end >= count))
        throwOutOfBounds(self);
    display::SObject* container = nodeOf(self);
    if (!container)
        return;
    // Collected first: listeners of the removal events may change the list.
    std::vector<display::SObject*> doomed;
    int32_t position = 0;
    for (display::SObject* node = container->firstChild; node && position <= end; node = node->nextSibling, ++position) {
        if (position >= begin)
            doomed.push_back(node);
    }
    for (display::SObject* node : doomed)
        treeOf(self).removeObject(node, true);
}

vm::VMObject* ContainerNatives::childAt(vm::VMObject* self, int32_t index)
{
    display::SObject* container = nodeOf(self);
    if (index < 0 || index >= numChildren(self))
        throwOutOfBounds(self);
    return DisplayObject::of(container->childIndex[size_t(index)]);
}

vm::VMObject* ContainerNatives::getChildAt(vm::VMObject* self, int32_t index)
{
    auto* child = static_cast<DisplayObject*>(childAt(self, index));
    static_cast<DisplayObject*>(self)->requireAccess(child, "getChildAt");
    return child;
}

vm::VMObject* ContainerNatives::getChildByName(vm::VMObject* self, vm::String* name)
{
    toplevelOf(self)->checkNullArgument(name, "name");
    display::SObject* container = nodeOf(self);
    if (!container)
        return nullptr;
    vm::Utf8Buffer text(name);
    const std::string wanted(text.c_str(), size_t(text.length()));
    for (display::SObject* node = container->firstChild; node; node = node->nextSibling) {
        if (node->hasName && node->name == wanted) {
            DisplayObject* child = DisplayObject::of(node);
            static_cast<DisplayObject*>(self)->requireAccess(child, "getChildByName");
            return child;
        }
    }
    return nullptr;
}

void ContainerNatives::setChildIndex(vm::VMObject* self, vm::VMObject* child, int32_t index)
{
    toplevelOf(self)->checkNullArgument(child, "child");
    if (index < 0 || index >= numChildren(self))
        throwOutOfBounds(self);
    const int32_t current = getChildIndex(self, child);
    if (current != index)
        treeOf(self).insertChildAt(nodeOf(child), nodeOf(self), index, true);
}

void ContainerNatives::swapChildrenAt(vm::VMObject* self, int32_t index1, int32_t index2)
{
    vm::VMObject* first = childAt(self, index1);
    vm::VMObject* second = childAt(self, index2);
    if (!first || !second)
        return;
    treeOf(self).insertChildAt(nodeOf(first), nodeOf(self), index2, true);
    treeOf(self).insertChildAt(nodeOf(second), nodeOf(self), index1, true);
}

int32_t ContainerNatives::getChildIndex(vm::VMObject* self, vm::VMObject* child)
{
    toplevelOf(self)->checkNullArgument(child, "child");
    display::SObject* container = nodeOf(self);
    display::SObject* node = nodeOf(child);
    const int32_t position = container && node ? chainPosition(container, node) : -1;
    if (position < 0)
        toplevelOf(self)->throwArgumentError(2025);
    return position;
}

int32_t ContainerNatives::numChildren(vm::VMObject* self)
{
    display::SObject* container = nodeOf(self);
    return container ? container->numChildren() : 0;
}

vm::VMObject* ContainerNatives::textSnapshot(vm::VMObject* self)
{
    display::SObject* container = nodeOf(self);
    if (!container)
        return nullptr;
    display::SObject* root = container;
    while (root->parent)
        root = root->parent;
    return TextSnapshotObject::snapshotOf(toplevelOf(self), *container, root);
}

bool ContainerNatives::contains(vm::VMObject* self, vm::VMObject* child)
{
    toplevelOf(self)->checkNullArgument(child, "child");
    display::SObject* container = nodeOf(self);
    display::SObject* node = nodeOf(child);
    if (!container || !node)
        return false;
    return node == container || node->isDescendantOf(container);
}

void ContainerNatives::swapChildren(vm::VMObject* self, vm::VMObject* child1, vm::VMObject* child2)
{
    const int32_t first = getChildIndex(self, child1);
    const int32_t second = getChildIndex(self, child2);
    treeOf(self).insertChildAt(nodeOf(child1), nodeOf(self), second, true);
    treeOf(self).insertChildAt(nodeOf(child2), nodeOf(self), first, true);
}

std::vector<DisplayObject*> ContainerNatives::objectsUnderPoint(vm::VMObject* self, vm::VMObject* point)
{
    player::PlayerToplevel* toplevel = toplevelOf(self);
    toplevel->checkNullArgument(point, "point");
    vm::VMCore* core = self->core();
    auto wholePixels = [&](const char* name) {
        const double value = std::trunc(core->atomToNumber(toplevel->getPublicProperty(point->toAtom(), core->internConstantString(name))));
        return std::isnan(value) ? 0 : int32_t(std::fmax(-107374182.0, std::fmin(107374182.0, value))) * 20;
    };
    const display::SPOINT stagePoint {wholePixels("x"), wholePixels("y")};
    std::vector<DisplayObject*> found;
    display::SObject* container = nodeOf(self);
    display::DisplayList* list = container ? container->displayList() : nullptr;
    if (!list)
        return found;
    std::vector<display::SObject*> hits;
    container->hitTestCollect(DisplayObject::parentDeviceMatrix(*container), list->stageMatrix().transformPoint(stagePoint), nullptr, false, &hits);
    for (display::SObject* node : hits) {
        if (DisplayObject* object = node != container ? DisplayObject::of(node) : nullptr)
            found.push_back(object);
    }
    return found;
}

vm::VMObject* ContainerNatives::getObjectsUnderPoint(vm::VMObject* self, vm::VMObject* point)
{
    const std::vector<DisplayObject*> hits = objectsUnderPoint(self, point);
    vm::ArrayObject* found = static_cast<vm::ArrayClass*>(toplevelOf(self)->getClass(vm::kClassArray))->newArray();
    for (DisplayObject* object : hits) {
        if (static_cast<DisplayObject*>(self)->mayAccess(object)) {
            const vm::Atom atom = object->toAtom();
            found->push(&atom, 1);
        }
    }
    return found;
}

bool ContainerNatives::areInaccessibleObjectsUnderPoint(vm::VMObject* self, vm::VMObject* point)
{
    for (DisplayObject* object : objectsUnderPoint(self, point)) {
        if (!static_cast<DisplayObject*>(self)->mayAccess(object))
            return true;
    }
    return false;
}

void ContainerNatives::stopAllMovieClips(vm::VMObject* self)
{
    auto* container = static_cast<DisplayObject*>(self);
    display::SObject* root = container->node();
    if (!root)
        return;
    // The first of the siblings from child on that has an object its container may reach. A button's
    // shown state hangs below it, but a button is no container.
    auto entered = [root, container](display::SObject* child) -> display::SObject* {
        for (; child; child = child->nextSibling) {
            DisplayObject* object = DisplayObject::of(child);
            DisplayObject* holder = child->parent == root ? container : DisplayObject::of(child->parent);
            if (object && child->kind != display::SCharacter::Button && holder->mayAccess(object))
                return child;
        }
        return nullptr;
    };
    auto deepestFirst = [&entered](display::SObject* node) {
        while (display::SObject* child = entered(node->firstChild))
            node = child;
        return node;
    };
    // Children before their container, siblings in order, without recursing: scripts nest objects deeper
    // than the stack. Stopping changes no links.
    for (display::SObject* node = deepestFirst(root);;) {
        if (MovieClipObject* clip = MovieClipObject::ofNode(node))
            clip->stop();
        if (node == root)
            return;
        display::SObject* sibling = entered(node->nextSibling);
        node = sibling ? deepestFirst(sibling) : node->parent;
    }
}

} // namespace api
