#include "api/natives/media/CameraRollBrowseOptionsClass.h"

#include "api/natives/media/ApplicationContentCheck.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/LazilyFinalizedAllocation.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

#include <algorithm>
#include <cmath>

namespace api {
namespace {

constexpr int32_t kOptionsInvalidParam = 2004;
constexpr int32_t kRectangleClassId = 88;

double rectangleField(vm::VMObject* object, const char* name)
{
    vm::VMCore* core = object->core();
    return core->atomToNumber(object->toplevel()->getPublicProperty(object->toAtom(), core->internConstantString(name)));
}

// Whole pixels, kept inside what an edge can hold.
int32_t roundedEdge(double value)
{
    return int32_t(std::lround(std::clamp(value, -2147483648.0, 2147483647.0)));
}

} // namespace

CameraRollBrowseOptionsClass::CameraRollBrowseOptionsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* CameraRollBrowseOptionsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<CameraRollBrowseOptionsClass>(classVTable);
}

vm::VMObject* CameraRollBrowseOptionsClass::createInstance(vm::ClassClosure* classObject)
{
    requireApplicationSandbox(static_cast<player::PlayerToplevel*>(classObject->toplevel()));
    return vm::allocateLazilyFinalizedInstance<CameraRollBrowseOptionsObject>(classObject);
}

void CameraRollBrowseOptionsObject::set_width(double value)
{
    if (std::isnan(value) || value < 0)
        toplevel()->throwArgumentError(kOptionsInvalidParam);
    width_ = value;
}

void CameraRollBrowseOptionsObject::set_height(double value)
{
    if (std::isnan(value) || value < 0)
        toplevel()->throwArgumentError(kOptionsInvalidParam);
    height_ = value;
}

vm::VMObject* CameraRollBrowseOptionsObject::get_origin()
{
    vm::ClassClosure* rectangleClass = static_cast<player::PlayerToplevel*>(toplevel())->playerClass(kRectangleClassId);
    vm::VMCore* core = this->core();
    vm::Atom arguments[] = {rectangleClass->toAtom(), core->intToAtom(left_), core->intToAtom(top_), core->intToAtom(right_ - left_),
                            core->intToAtom(bottom_ - top_)};
    return static_cast<vm::VMObject*>(vm::atomPointer(rectangleClass->construct(4, arguments)));
}

void CameraRollBrowseOptionsObject::set_origin(vm::VMObject* rectangle)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(rectangle, "origin");
    const double x = rectangleField(rectangle, "x");
    const double y = rectangleField(rectangle, "y");
    const double width = rectangleField(rectangle, "width");
    const double height = rectangleField(rectangle, "height");
    // Infinite edges cannot be kept either.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0)
        toplevel->throwArgumentError(kOptionsInvalidParam);
    left_ = roundedEdge(x);
    top_ = roundedEdge(y);
    right_ = roundedEdge(x + width);
    bottom_ = roundedEdge(y + height);
}

CameraRollService::BrowseOptions CameraRollBrowseOptionsObject::request() const
{
    return {double(left_), double(top_), double(right_ - left_), double(bottom_ - top_), width_, height_};
}

} // namespace api
