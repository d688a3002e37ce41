#include "api/natives/display3d/Stage3DObject.h"

#include "api/natives/display3d/Context3DObject.h"
#include "api/natives/display3d/Stage3DTelemetry.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/stage/StageObject.h"
#include "api/natives/system/PlatformFactory.h"

#include "display/DisplayList.h"
#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/StageView.h"
#include "player/core/script/PlayerErrorTexts.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "stage3d/Context3DDevice.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace api {

namespace {

constexpr int32_t kLayerAcceptedValues = 2008;
// The pinned id of Context3D in the player API block.
constexpr int32_t kContext3DClassId = 455;
constexpr int32_t kNoListener = 3688;
constexpr int32_t kNoRenderer = 3685;
constexpr int32_t kNotAvailable = 3702;
constexpr int32_t kOutOfBounds = 2006;
constexpr int32_t kInvalidValue = 1508;
constexpr double kLowestPosition = -8192;
constexpr double kHighestPosition = 8191;
constexpr int32_t kTwipsPerPixel = 20;

struct RenderModeName {
    const char* name;
    int32_t code;
};

constexpr RenderModeName kRenderModes[] = {{"auto", Stage3DObject::kAuto},           {"software", Stage3DObject::kSoftware},
                                           {"opengl", Stage3DObject::kOpenGL},       {"directx9", Stage3DObject::kDirectX9},
                                           {"directx10", Stage3DObject::kDirectX10}, {"opengles2", Stage3DObject::kOpenGLES2},
                                           {"", Stage3DObject::kEmpty}};

struct Profile {
    const char* name;
    int32_t code;
    // The root content version from which content may ask for it.
    int32_t firstVersion;
};

// By code: the bit a list request sets for each.
constexpr std::array<Profile, 6> kProfiles = {{{"baselineConstrained", 0, 0},
                                               {"baseline", 1, 0},
                                               {"baselineExtended", 2, 30},
                                               {"standardConstrained", 3, 42},
                                               {"standard", 4, 38},
                                               {"standardExtended", 5, 44}}};

// The profiles a device of each profile can also serve: itself and every lower one.
constexpr uint32_t kProfilesUpTo[6] = {1, 3, 7, 15, 31, 63};

const Profile* findProfile(const std::string& name)
{
    for (const Profile& profile : kProfiles)
        if (name == profile.name)
            return &profile;
    return nullptr;
}

constexpr const char* kRequestMembers[] = {"mode", "profile"};
const diag::TelemetryStaticTraits kRequestRecord = stage3DRecordClass("Stage3D_requestContext3D", kRequestMembers);

uint64_t currentSwitches(vm::VMCore* core)
{
    const vm::CompatibilityFlags* flags = core->currentCompatibility();
    return flags ? flags->embedderSwitches : 0;
}

} // namespace

Stage3DClass::Stage3DClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* Stage3DClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<Stage3DClass>(classVTable);
}

vm::VMObject* Stage3DClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<Stage3DObject>(classObject);
}

Stage3DObject::Stage3DObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

Stage3DObject::~Stage3DObject()
{
    gc::RCObject::clearSlot(&context_);
    gc::RCObject::clearSlot(&stage_);
}

void Stage3DObject::attachToStage(StageObject* stage, int32_t index)
{
    gc::GC::writeBarrierRC(collector(), this, &stage_, stage);
    index_ = index;
}

vm::VMObject* Stage3DObject::get_context3D()
{
    return context_;
}

bool Stage3DObject::hasCreateListener()
{
    return hasEventListener(core()->internConstantString("context3DCreate"));
}

void Stage3DObject::requestContext3D(vm::String* renderMode, vm::String* profile)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    if (!hasCreateListener())
        toplevel->throwArgumentError(kNoListener);
    const std::string modeName = renderMode ? SoundScript::utf8(renderMode) : "";
    const RenderModeName* mode = nullptr;
    for (const RenderModeName& candidate : kRenderModes)
        if (renderMode && modeName == candidate.name)
            mode = &candidate;
    if (!mode)
        toplevel->throwArgumentError(kLayerAcceptedValues, core()->internConstantString("renderMode"));
    int32_t code = 1;
    if (profile) {
        const Profile* found = findProfile(SoundScript::utf8(profile));
        if (!found || SoundScript::contentVersion(toplevel) < found->firstVersion)
            toplevel->throwArgumentError(kLayerAcceptedValues, core()->internConstantString("profile"));
        code = found->code;
    }
    // The stage has one layer, so no other layer's device can stand in the way of this one.
    const uint64_t switches = currentSwitches(core());
    if (pending_) {
        if (mode->code != renderMode_ || code != profile_ || switches != switches_)
            toplevel->throwArgumentError(kNoRenderer);
    } else {
        renderMode_ = mode->code;
        profile_ = code;
        switches_ = switches;
        pending_ = true;
        if (context_)
            context_->dispose(true);
    }
    retryCount_ = 0;
    profileMask_ = 0;
    Stage3DTelemetry::capture(core(), ".3d.as.Stage3D.requestContext3D", kRequestRecord,
                              {Stage3DTelemetry::Member::ofUint32(uint32_t(renderMode_)), Stage3DTelemetry::Member::ofUint32(uint32_t(profile_))});
}

void Stage3DObject::requestContext3DMatchingProfiles(vm::VMObject* profiles)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    renderMode_ = kAuto;
    profile_ = kProfileList;
    if (pending_)
        toplevel->throwArgumentError(kNoRenderer);
    if (!hasCreateListener())
        toplevel->throwArgumentError(kNoListener);
    if (!profiles)
        toplevel->throwArgumentError(kInvalidValue, core()->internConstantString("profiles"));
    const int32_t version = SoundScript::contentVersion(toplevel);
    auto* names = static_cast<vm::TypedVectorObject*>(profiles);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < names->getLength(); ++i) {
        vm::String* name = core()->atomToStringOrNull(names->elementAt(i));
        const Profile* found = name ? findProfile(SoundScript::utf8(name)) : nullptr;
        if (!found)
            toplevel->throwArgumentError(kLayerAcceptedValues, core()->internConstantString("profile"));
        if (version >= found->firstVersion)
            mask |= 1u << found->code;
    }
    if (mask == 0)
        toplevel->throwArgumentError(kLayerAcceptedValues, core()->internConstantString("profiles"));
    profileMask_ = mask;
    switches_ = currentSwitches(core());
    pending_ = true;
    if (context_)
        context_->dispose(true);
    retryCount_ = 0;
}

void Stage3DObject::setCoordinate(double& field, double value)
{
    if (value == field)
        return;
    if (std::isnan(value) || value < kLowestPosition || value > kHighestPosition)
        toplevel()->throwArgumentError(kOutOfBounds);
    field = value;
    updateViewport();
}

void Stage3DObject::set_x(double value)
{
    setCoordinate(x_, value);
}

void Stage3DObject::set_y(double value)
{
    setCoordinate(y_, value);
}

void Stage3DObject::set_visible(bool value)
{
    if (value == visible_)
        return;
    visible_ = value;
    updateViewport();
}

bool Stage3DObject::chooseProfile(stage3d::Context3DDevice& device, uint32_t mask)
{
    if (mask == 0)
        return true;
    const int32_t own = device.profile();
    mask &= own >= 0 && own <= 5 ? kProfilesUpTo[own] : 0;
    device.setProfile(mask ? std::bit_width(mask) - 1 : -1);
    return mask != 0;
}

void Stage3DObject::pollContextRequest(bool hardware)
{
    if (pending_)
        answerContextRequest(hardware);
    if (context_) {
        context_->advancePendingUploads();
        if (context_)
            context_->announceVideoTextures();
    }
}

void Stage3DObject::answerContextRequest(bool hardware)
{
    player::CorePlayer& player = static_cast<player::PlayerQvmCore*>(core())->player();
    PlatformFactory& factory = PlatformFactory::of(player);
    bool retry = false;
    std::unique_ptr<stage3d::Context3DDevice> device =
        factory.makeContext3DDevice(hardware ? renderMode_ : int32_t(kSoftware), profile_, retry, index_);
    if (retry) {
        ++retryCount_;
        return;
    }
    retryCount_ = 0;
    pending_ = false;
    if (!device || !device->initialize() || !chooseProfile(*device, profileMask_)) {
        device.reset();
        dispatchErrorEvent(core()->internConstantString("error"), false, false,
                           core()->internConstantString(player::playerErrorText(kNotAvailable, 0)), kNotAvailable);
        return;
    }
    device->setPlatformCompanion(factory.context3DCompanion());
    vm::ClassClosure* contextClass = playerToplevel()->playerClass(kContext3DClassId);
    vm::Atom argv[] = {contextClass->toAtom()};
    auto* context = static_cast<Context3DObject*>(vm::atomPointer(contextClass->construct(0, argv)));
    gc::GC::writeBarrierRC(collector(), this, &context_, context);
    const stage3d::CompatibilityFlags flags {switches_};
    context->bindDevice(this, std::move(device), &flags);
    dispatchSimpleEvent(core()->internConstantString("context3DCreate"), false, false);
    updateViewport();
    invalidateRegion();
    updateLayer();
}

void Stage3DObject::contextDisposed(bool recreate)
{
    updateViewport();
    gc::RCObject::clearSlot(&context_);
    if (recreate && hasCreateListener())
        pending_ = true;
}

int32_t Stage3DObject::viewRenderMode()
{
    player::StageView* view = stage_ ? stage_->view() : nullptr;
    return view ? view->displayRenderMode() : -1;
}

bool Stage3DObject::isRendering() const
{
    return context_ && context_->configured() && !context_->disposed() && context_->device() && context_->device()->presented();
}

void Stage3DObject::afterPresent(stage3d::Context3DDevice* device, bool firstAfterClear)
{
    if (!device || !context_ || device->backBufferWidth() == 0 || device->backBufferHeight() == 0)
        return;
    if (device->isContextLost()) {
        context_->dispose(true);
        return;
    }
    if (!visible_)
        return;
    const bool direct = device->compositeToStage(stage_ ? stage_->view() : nullptr);
    const bool previous = compositedDirectly_;
    compositedDirectly_ = direct;
    if (direct && previous && !firstAfterClear)
        return;
    // A frame not shown directly is read back by the device's plane on the view's next frame.
    invalidateRegion();
}

void Stage3DObject::updateLayout()
{
    updateViewport();
    invalidateRegion();
    updateLayer();
}

void Stage3DObject::updateViewport()
{
    double rect[4] = {x_, y_, x_, y_};
    stage3d::Context3DDevice* device = context_ ? context_->device() : nullptr;
    if (visible_ && context_ && context_->configured() && !context_->disposed() && device) {
        // The stage's scale record: the screen's contents scale; no browser zooms here.
        const double stageScale = stage_ ? stage_->get_contentsScaleFactor() : 1.0;
        double factor = 1.0;
        if (stageScale != context_->contentsScale() || context_->zoom() != 1.0f)
            factor = stageScale / context_->scaleProduct();
        rect[2] = x_ + factor * device->backBufferWidth();
        rect[3] = y_ + factor * device->backBufferHeight();
    }
    if (!std::equal(rect, rect + 4, layer_)) {
        invalidateRegion();
        std::copy(rect, rect + 4, layer_);
        invalidateRegion();
    }
    updateLayer();
}

void Stage3DObject::invalidateRegion()
{
    if (!stage_ || (layer_[0] == layer_[2] && layer_[1] == layer_[3]))
        return;
    display::SRECT dirty;
    const double edges[4] = {layer_[0] * kTwipsPerPixel, layer_[2] * kTwipsPerPixel, layer_[1] * kTwipsPerPixel,
                             layer_[3] * kTwipsPerPixel};
    const double limit = std::numeric_limits<int32_t>::max();
    if (std::all_of(edges, edges + 4, [&](double edge) { return std::fabs(edge) < limit; }) && edges[1] >= edges[0] &&
        edges[3] >= edges[2])
        dirty = {int32_t(std::floor(edges[0])), int32_t(std::ceil(edges[1])), int32_t(std::floor(edges[2])), int32_t(std::ceil(edges[3]))};
    stage_->stageList().invalidateRect(dirty);
}

} // namespace api
