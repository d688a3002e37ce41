#include "api/natives/media/StageWebViewClass.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/system/PlatformFactory.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/TimerRecord.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <cmath>

namespace api {

// The one-shot timer that takes a disposed view's native view down outside the script call that
// disposed it.
class StageWebViewDisposal final : public player::TimerRecord {
public:
    StageWebViewDisposal(player::CorePlayer* player, display::ScriptPlayer* movie, StageWebViewObject* owner)
        : TimerRecord(false, player, movie, 0), owner_(owner)
    {
    }
    ~StageWebViewDisposal() override
    {
        if (owner_)
            owner_->disposalGone();
    }
    void fire() override
    {
        StageWebViewObject* owner = owner_;
        forget();
        if (owner)
            owner->deferredDispose();
    }
    void forget()
    {
        owner_ = nullptr;
        kill();
    }

private:
    StageWebViewObject* owner_;
};

namespace {

// Its id in the player API block's class table: the class is internal to its package.
constexpr int32_t kStageWebViewImplClassId = 591;
constexpr int32_t kFocusEventClassId = 331;
constexpr int32_t kLocationChangeEventClassId = 562;
constexpr int32_t kInvalidParam = 2004;
constexpr int32_t kParamRange = 2006;
constexpr int32_t kNoDetailError = 3228;
constexpr int32_t kPrimordialOnly = 3731;
constexpr double kLowestEdge = -8192;
constexpr double kHighestEdge = 8191;
constexpr double kLargestSize = 8192;

vm::Atom callMethod(vm::Toplevel* toplevel, vm::VMObject* receiver, const char* name, vm::Atom argument)
{
    vm::Atom argv[] = {receiver->toAtom(), argument};
    const vm::Atom method = toplevel->getPublicProperty(receiver->toAtom(), receiver->core()->internConstantString(name));
    return toplevel->callValue(method, 1, argv);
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
    auto* toplevel = static_cast<player::PlayerToplevel*>(classObject->toplevel());
    if (!toplevel->isPrimordialPlayer())
        toplevel->throwError(vm::kClassIllegalOperationError, kPrimordialOnly);
    toplevel->playerCore()->checkPermission(toplevel, "html", toplevel->currentSecurityContext());
    return vm::allocateInstance<StageWebViewObject>(classObject);
}

bool StageWebViewClass::get_isSupported()
{
    return static_cast<player::PlayerToplevel*>(toplevel())->isPrimordialPlayer();
}

StageWebViewObject::StageWebViewObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

StageWebViewObject::~StageWebViewObject()
{
    if (disposal_)
        disposal_->forget();
    if (StageWebViewImplObject* sprite = impl())
        sprite->setOwner(nullptr);
    // Script objects may already be gone: only the native view leaves.
    if (platform_) {
        platform_->detachFromStageView(nullptr);
        platform_->dispose();
    }
    gc::RCObject::clearSlot(&impl_);
}

void StageWebViewObject::init(bool)
{
    vm::ClassClosure* implClass = playerToplevel()->playerClass(kStageWebViewImplClassId);
    vm::Atom argv[] = {implClass->toAtom()};
    gc::GC::writeBarrierRC(collector(), this, &impl_, vm::atomPointer(implClass->construct(0, argv)));
    player::CorePlayer& player = static_cast<player::PlayerQvmCore*>(core())->player();
    platform_ = PlatformFactory::of(player).makeStageWebView(reports_);
}

StageWebViewImplObject* StageWebViewObject::impl() const
{
    return static_cast<StageWebViewImplObject*>(impl_);
}

void StageWebViewObject::checkUsable()
{
    if (!platform_ || disposed_)
        toplevel()->throwArgumentError(kInvalidParam);
}

vm::String* StageWebViewObject::string(const std::string& text)
{
    return SoundScript::string(playerToplevel(), text);
}

void StageWebViewObject::loadURL(vm::String* url)
{
    playerToplevel()->checkNullArgument(url, "url");
    checkUsable();
    platform_->loadURL(SoundScript::utf8(url));
}

void StageWebViewObject::loadString(vm::String* text, vm::String* mimeType)
{
    playerToplevel()->checkNullArgument(text, "text");
    playerToplevel()->checkNullArgument(mimeType, "mimeType");
    checkUsable();
    platform_->loadString(SoundScript::utf8(text), SoundScript::utf8(mimeType));
}

void StageWebViewObject::stop()
{
    checkUsable();
    platform_->stop();
}

void StageWebViewObject::reload()
{
    checkUsable();
    platform_->reload();
}

bool StageWebViewObject::historyBack()
{
    checkUsable();
    const bool possible = platform_->isHistoryBackEnabled();
    platform_->historyBack();
    return possible;
}

bool StageWebViewObject::historyForward()
{
    checkUsable();
    const bool possible = platform_->isHistoryForwardEnabled();
    platform_->historyForward();
    return possible;
}

void StageWebViewObject::dispose()
{
    checkUsable();
    disposed_ = true;
    if (disposal_)
        return;
    player::PlayerToplevel* toplevel = playerToplevel();
    player::CorePlayer* player = &toplevel->playerCore()->player();
    disposal_ = new StageWebViewDisposal(player, toplevel->currentMovie(), this);
    double id = 0;
    if (!player->intervals.addTimer(disposal_, id)) {
        StageWebViewDisposal* refused = disposal_;
        refused->forget();
        delete refused;
        deferredDispose();
    }
}

void StageWebViewObject::deferredDispose()
{
    disposal_ = nullptr;
    leaveStage();
    gc::RCObject::clearSlot(&impl_);
    if (!platform_)
        return;
    platform_->dispose();
    platform_.reset();
}

void StageWebViewObject::leaveStage()
{
    StageWebViewImplObject* sprite = impl();
    vm::VMObject* stage = sprite ? sprite->stage() : nullptr;
    if (!stage)
        return;
    if (platform_)
        platform_->detachFromStageView(stage);
    callMethod(toplevel(), stage, "removeChild", sprite->toAtom());
    sprite->setOwner(nullptr);
}

bool StageWebViewObject::Reports::onLocationChanging(const std::string& url)
{
    return !view_.disposed_ && view_.dispatchLocationChange("locationChanging", true, view_.string(url));
}

void StageWebViewObject::Reports::onLocationChange()
{
    if (!view_.disposed_ && view_.platform_)
        view_.dispatchLocationChange("locationChange", false, view_.string(view_.platform_->location()));
}

void StageWebViewObject::Reports::onError(const std::string& text, int32_t errorID)
{
    if (view_.disposed_)
        return;
    vm::VMCore* core = view_.core();
    view_.dispatchErrorEvent(core->internConstantString("error"), false, false, view_.string(text), errorID ? errorID : kNoDetailError);
}

void StageWebViewObject::Reports::onComplete()
{
    if (!view_.disposed_)
        view_.dispatchSimpleEvent(view_.core()->internConstantString("complete"), false, false);
}

void StageWebViewObject::Reports::onFocusIn(int32_t direction)
{
    if (!view_.disposed_)
        view_.dispatchFocus("focusIn", direction);
}

void StageWebViewObject::Reports::onFocusOut(int32_t direction)
{
    if (!view_.disposed_)
        view_.dispatchFocus("focusOut", direction);
}

bool StageWebViewObject::dispatchLocationChange(const char* type, bool cancelable, vm::String* location)
{
    vm::ClassClosure* eventClass = playerToplevel()->playerClass(kLocationChangeEventClassId);
    vm::Atom arguments[] = {eventClass->toAtom(), core()->internConstantString(type)->toAtom(), vm::kFalseAtom,
                            cancelable ? vm::kTrueAtom : vm::kFalseAtom, location ? location->toAtom() : vm::kNullObjectAtom};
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
    checkUsable();
    playerToplevel()->checkNullArgument(direction, "direction");
    const display::SRECT& viewport = platform_->viewport;
    if (!impl()->stage() || viewport.xmax == viewport.xmin || viewport.ymax == viewport.ymin)
        return;
    const std::string side = SoundScript::utf8(direction);
    const int32_t code = side == "bottom" ? 3 : side == "top" ? 2 : side == "none" ? 1 : 0;
    if (!code)
        toplevel()->throwArgumentError(kInvalidParam);
    platform_->assignFocus(code);
}

void StageWebViewObject::drawViewPortToBitmapData(vm::VMObject* bitmap)
{
    playerToplevel()->checkNullArgument(bitmap, "bitmap");
    checkUsable();
    auto* target = static_cast<BitmapDataObject*>(bitmap);
    const display::SRECT& viewport = platform_->viewport;
    if (target->width() != viewport.xmax - viewport.xmin || target->height() != viewport.ymax - viewport.ymin)
        toplevel()->throwArgumentError(kInvalidParam);
    platform_->drawViewPortToBitmapData(bitmap);
}

bool StageWebViewObject::get_isHistoryBackEnabled()
{
    checkUsable();
    return platform_->isHistoryBackEnabled();
}

bool StageWebViewObject::get_isHistoryForwardEnabled()
{
    checkUsable();
    return platform_->isHistoryForwardEnabled();
}

vm::String* StageWebViewObject::get_location()
{
    checkUsable();
    return string(platform_->location());
}

vm::String* StageWebViewObject::get_title()
{
    checkUsable();
    return string(platform_->title());
}

vm::VMObject* StageWebViewObject::get_viewPort()
{
    checkUsable();
    const display::SRECT& viewport = platform_->viewport;
    if (!viewport.xmin && !viewport.xmax && !viewport.ymin && !viewport.ymax)
        return nullptr;
    return playerToplevel()->newRectangleFromEdges(viewport.xmin, viewport.ymin, viewport.xmax, viewport.ymax);
}

void StageWebViewObject::set_viewPort(vm::VMObject* rectangle)
{
    checkUsable();
    display::SRECT edges {0, 0, 0, 0};
    if (rectangle) {
        vm::Toplevel* toplevel = this->toplevel();
        const auto [x, y, width, height] = playerToplevel()->finiteRectangleFields(rectangle);
        if (x < kLowestEdge || x > kHighestEdge || y < kLowestEdge || y > kHighestEdge || width >= kLargestSize || height >= kLargestSize)
            toplevel->throwArgumentError(kParamRange);
        // nearbyint rounds ties to even in the default rounding mode.
        const auto left = int32_t(std::nearbyint(x)), top = int32_t(std::nearbyint(y));
        const auto wide = int32_t(std::nearbyint(width)), high = int32_t(std::nearbyint(height));
        if (wide < 0 || high < 0)
            toplevel->throwArgumentError(kInvalidParam);
        edges = {left, left + wide, top, top + high};
    }
    display::SRECT& viewport = platform_->viewport;
    if (edges.xmin == viewport.xmin && edges.xmax == viewport.xmax && edges.ymin == viewport.ymin && edges.ymax == viewport.ymax)
        return;
    viewport = edges;
    platform_->updateFrame();
}

vm::VMObject* StageWebViewObject::get_stage()
{
    checkUsable();
    return impl()->stage();
}

void StageWebViewObject::set_stage(vm::VMObject* stage)
{
    checkUsable();
    StageWebViewImplObject* sprite = impl();
    vm::VMObject* current = sprite->stage();
    if (stage == current)
        return;
    if (current) {
        leaveStage();
        if (!stage)
            return;
    } else if (!stage) {
        return;
    }
    sprite->setOwner(this);
    callMethod(toplevel(), stage, "addChild", sprite->toAtom());
    platform_->attachToStageView(stage);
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

StageWebViewImplObject::StageWebViewImplObject(vm::VTable* vtable, vm::VMObject* delegate) : DisplayObject(vtable, delegate)
{
    setFlags(flags() | kStageLayoutListener);
}

StageWebViewImplObject::~StageWebViewImplObject() = default;

void StageWebViewImplObject::stageLayoutChanged()
{
    if (owner_ && owner_->platform())
        owner_->platform()->updateFrame();
}

void StageWebViewImplObject::onNativeFocusOut()
{
    if (owner_ && owner_->platform())
        owner_->platform()->nativeFocusOut();
}

} // namespace api
