#include "api/natives/media/StageWebViewClass.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/media/StageWebViewPlatform.h"
#include "api/natives/system/PlatformFactory.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <cctype>
#include <new>

namespace api {

namespace {

// Its id in the player API block's class table: the class is internal to its package.
constexpr int32_t kStageWebViewImplClassId = 591;
constexpr int32_t kFocusEventClassId = 331;
constexpr int32_t kLocationChangeEventClassId = 562;
constexpr int32_t kInvalidParam = 2004;
constexpr int32_t kParamRange = 2006;
constexpr int32_t kNoDetailError = 3228;
constexpr double kLowestEdge = -8192;
constexpr double kHighestEdge = 8191;
constexpr double kLargestSize = 8192;

vm::Atom callMethod(vm::Toplevel* toplevel, vm::VMObject* receiver, const char* name, vm::Atom argument)
{
    vm::Atom argv[] = {receiver->toAtom(), argument};
    const vm::Atom method = toplevel->getPublicProperty(receiver->toAtom(), receiver->core()->internConstantString(name));
    return toplevel->callValue(method, 1, argv);
}

bool isWebScheme(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https";
}

} // namespace

StageWebViewClass::StageWebViewClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* StageWebViewClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<StageWebViewClass>(classVTable);
}

vm::VMObject* StageWebViewClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<StageWebViewObject>(classObject);
}

StageWebViewObject::StageWebViewObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

StageWebViewObject::~StageWebViewObject()
{
    releasePlatform();
    gc::RCObject::clearSlot(&impl_);
    gc::RCObject::clearSlot(&stage_);
}

void StageWebViewObject::init(bool)
{
    player::CorePlayer& player = static_cast<player::PlayerQvmCore*>(core())->player();
    platform_ = PlatformFactory::of(player).makeStageWebView();
    if (platform_)
        platform_->setClient(&reports_);
    vm::ClassClosure* implClass = playerToplevel()->playerClass(kStageWebViewImplClassId);
    vm::Atom argv[] = {implClass->toAtom()};
    auto* impl = static_cast<StageWebViewImplObject*>(vm::atomPointer(implClass->construct(0, argv)));
    impl->setPlatform(platform_);
    gc::GC::writeBarrierRC(collector(), this, &impl_, impl);
}

void StageWebViewObject::checkLive()
{
    if (disposed_)
        toplevel()->throwArgumentError(kInvalidParam);
}

vm::String* StageWebViewObject::string(const std::string& text)
{
    return SoundScript::string(playerToplevel(), text);
}

void StageWebViewObject::loadURL(vm::String* url)
{
    playerToplevel()->checkNullArgument(url, "url");
    checkLive();
    const std::string address = SoundScript::utf8(url);
    // Other schemes could read local files or run script inside the view.
    if (!isWebScheme(address)) {
        dispatchErrorEvent(core()->internConstantString("error"), false, false, url, kNoDetailError);
        return;
    }
    if (platform_)
        platform_->loadURL(address);
}

void StageWebViewObject::loadString(vm::String* text, vm::String* mimeType)
{
    playerToplevel()->checkNullArgument(text, "text");
    playerToplevel()->checkNullArgument(mimeType, "mimeType");
    checkLive();
    if (platform_)
        platform_->loadString(SoundScript::utf8(text), SoundScript::utf8(mimeType));
}

void StageWebViewObject::stop()
{
    checkLive();
    if (platform_)
        platform_->stop();
}

void StageWebViewObject::reload()
{
    checkLive();
    if (platform_)
        platform_->reload();
}

bool StageWebViewObject::historyBack()
{
    checkLive();
    if (!platform_ || !platform_->isHistoryBackEnabled())
        return false;
    platform_->historyBack();
    return true;
}

bool StageWebViewObject::historyForward()
{
    checkLive();
    if (!platform_ || !platform_->isHistoryForwardEnabled())
        return false;
    platform_->historyForward();
    return true;
}

void StageWebViewObject::dispose()
{
    checkLive();
    set_stage(nullptr);
    disposed_ = true;
    releasePlatform();
    if (impl_)
        static_cast<StageWebViewImplObject*>(impl_)->setPlatform(nullptr);
}

void StageWebViewObject::releasePlatform()
{
    if (platform_)
        platform_->setClient(nullptr);
    platform_.reset();
}

void StageWebViewObject::Reports::onError(const std::string& text, int32_t errorID)
{
    vm::VMCore* core = view_.core();
    view_.dispatchErrorEvent(core->internConstantString("error"), false, false, view_.string(text), errorID ? errorID : kNoDetailError);
}

void StageWebViewObject::Reports::onComplete()
{
    view_.dispatchSimpleEvent(view_.core()->internConstantString("complete"), false, false);
}

bool StageWebViewObject::Reports::onLocationChanging(const std::string& url)
{
    return view_.dispatchLocationChange("locationChanging", true, view_.string(url));
}

void StageWebViewObject::Reports::onLocationChange()
{
    view_.dispatchLocationChange("locationChange", false, view_.string(view_.platform_->location()));
}

bool StageWebViewObject::dispatchLocationChange(const char* type, bool cancelable, vm::String* location)
{
    vm::ClassClosure* eventClass = playerToplevel()->playerClass(kLocationChangeEventClassId);
    vm::Atom arguments[] = {eventClass->toAtom(), core()->internConstantString(type)->toAtom(), vm::kFalseAtom,
                            cancelable ? vm::kTrueAtom : vm::kFalseAtom, location->toAtom()};
    return !dispatchEventFunction(static_cast<vm::VMObject*>(vm::atomPointer(eventClass->construct(4, arguments))));
}

void StageWebViewObject::dispatchFocus(const char* type, int32_t direction)
{
    static const char* const kDirections[] = {"none", "top", "bottom"};
    const char* directionName = direction >= 1 && direction <= 3 ? kDirections[direction - 1] : "none";
    vm::VMCore* core = this->core();
    vm::ClassClosure* eventClass = playerToplevel()->playerClass(kFocusEventClassId);
    vm::Atom arguments[] = {eventClass->toAtom(), core->internConstantString(type)->toAtom(), vm::kFalseAtom, vm::kFalseAtom,
                            vm::kNullObjectAtom, vm::kFalseAtom, core->intToAtom(0), core->internConstantString(directionName)->toAtom()};
    dispatchEventFunction(static_cast<vm::VMObject*>(vm::atomPointer(eventClass->construct(7, arguments))));
}

void StageWebViewObject::assignFocus(vm::String* direction)
{
    playerToplevel()->checkNullArgument(direction, "direction");
    checkLive();
    const std::string side = SoundScript::utf8(direction);
    if (side != "none" && side != "top" && side != "bottom")
        toplevel()->throwArgumentError(kInvalidParam);
    if (platform_)
        platform_->assignFocus(side);
}

void StageWebViewObject::drawViewPortToBitmapData(vm::VMObject* bitmap)
{
    playerToplevel()->checkNullArgument(bitmap, "bitmap");
    checkLive();
    auto* target = static_cast<BitmapDataObject*>(bitmap);
    if (target->width() != int32_t(viewPort_[2]) || target->height() != int32_t(viewPort_[3]))
        toplevel()->throwArgumentError(kInvalidParam);
}

bool StageWebViewObject::get_isHistoryBackEnabled()
{
    checkLive();
    return platform_ && platform_->isHistoryBackEnabled();
}

bool StageWebViewObject::get_isHistoryForwardEnabled()
{
    checkLive();
    return platform_ && platform_->isHistoryForwardEnabled();
}

vm::String* StageWebViewObject::get_location()
{
    checkLive();
    return platform_ ? string(platform_->location()) : nullptr;
}

vm::String* StageWebViewObject::get_title()
{
    checkLive();
    return platform_ ? string(platform_->title()) : nullptr;
}

vm::VMObject* StageWebViewObject::get_viewPort()
{
    checkLive();
    if (!hasViewPort_)
        return nullptr;
    vm::ClassClosure* rectangleClass = SoundScript::requireClass(playerToplevel(), "skellan.geom.Rectangle");
    vm::VMCore* core = this->core();
    vm::Atom argv[] = {rectangleClass->toAtom(), core->doubleToAtom(viewPort_[0]), core->doubleToAtom(viewPort_[1]),
                       core->doubleToAtom(viewPort_[2]), core->doubleToAtom(viewPort_[3])};
    return static_cast<vm::VMObject*>(vm::atomPointer(rectangleClass->construct(4, argv)));
}

void StageWebViewObject::set_viewPort(vm::VMObject* rectangle)
{
    playerToplevel()->checkNullArgument(rectangle, "viewPort");
    checkLive();
    vm::Toplevel* toplevel = this->toplevel();
    const auto [x, y, width, height] = playerToplevel()->finiteRectangleFields(rectangle);
    if (width < 0 || height < 0)
        toplevel->throwArgumentError(kInvalidParam);
    if (x < kLowestEdge || x > kHighestEdge || y < kLowestEdge || y > kHighestEdge || width >= kLargestSize || height >= kLargestSize)
        toplevel->throwRangeError(kParamRange);
    viewPort_[0] = x, viewPort_[1] = y, viewPort_[2] = width, viewPort_[3] = height;
    hasViewPort_ = true;
    if (platform_)
        platform_->setViewPort(x, y, width, height);
}

void StageWebViewObject::set_stage(vm::VMObject* stage)
{
    checkLive();
    if (stage == stage_)
        return;
    vm::Toplevel* toplevel = this->toplevel();
    if (stage_ && impl_)
        callMethod(toplevel, stage_, "removeChild", impl_->toAtom());
    gc::GC::writeBarrierRC(collector(), this, &stage_, stage);
    if (stage_ && impl_)
        callMethod(toplevel, stage_, "addChild", impl_->toAtom());
    if (platform_)
        platform_->setVisible(stage_ != nullptr);
}

StageWebViewImplClass::StageWebViewImplClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* StageWebViewImplClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<StageWebViewImplClass>(classVTable);
}

vm::VMObject* StageWebViewImplClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<StageWebViewImplObject>(classObject);
}

StageWebViewImplObject::StageWebViewImplObject(vm::VTable* vtable, vm::VMObject* delegate) : DisplayObject(vtable, delegate) {}

StageWebViewImplObject::~StageWebViewImplObject() = default;

void StageWebViewImplObject::onNativeFocusOut()
{
    if (platform_)
        platform_->resignFocus();
}

} // namespace api
