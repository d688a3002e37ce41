#include "api/natives/display3d/Stage3DObject.h"

#include "api/natives/display3d/Context3DDevice.h"
#include "api/natives/display3d/Context3DObject.h"
#include "api/natives/display3d/Display3DSupport.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/system/PlatformFactory.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerErrorTexts.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <array>
#include <cmath>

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

const char* const kRenderModes[] = {"auto", "software", "opengl", "directx9", "directx10", "opengles2", ""};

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

const Profile* findProfile(const std::string& name)
{
    for (const Profile& profile : kProfiles)
        if (name == profile.name)
            return &profile;
    return nullptr;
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
}

vm::VMObject* Stage3DObject::get_context3D()
{
    return context_;
}

bool Stage3DObject::hasCreateListener()
{
    return hasEventListener(core()->internConstantString("context3DCreate"));
}

std::string Stage3DObject::profileName(int32_t code)
{
    return code >= 0 && code < int32_t(kProfiles.size()) ? kProfiles[size_t(code)].name : "";
}

void Stage3DObject::requestContext3D(vm::String* renderMode, vm::String* profile)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    if (!hasCreateListener())
        toplevel->throwArgumentError(kNoListener);
    const std::string mode = renderMode ? SoundScript::utf8(renderMode) : "";
    if (!renderMode || std::find(std::begin(kRenderModes), std::end(kRenderModes), mode) == std::end(kRenderModes))
        toplevel->throwArgumentError(kLayerAcceptedValues, core()->internConstantString("renderMode"));
    int32_t code = 1;
    if (profile) {
        const Profile* found = findProfile(SoundScript::utf8(profile));
        if (!found || SoundScript::contentVersion(toplevel) < found->firstVersion)
            toplevel->throwArgumentError(kLayerAcceptedValues, core()->internConstantString("profile"));
        code = found->code;
    }
    if (pending_) {
        if (mode != renderMode_ || code != profile_)
            toplevel->throwArgumentError(kNoRenderer);
    } else {
        renderMode_ = mode;
        profile_ = code;
        pending_ = true;
        if (context_)
            context_->dispose(true);
    }
    profileMask_ = 0;
}

void Stage3DObject::requestContext3DMatchingProfiles(vm::VMObject* profiles)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    renderMode_ = "auto";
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
    pending_ = true;
    if (context_)
        context_->dispose(true);
}

void Stage3DObject::setCoordinate(double& field, double value)
{
    if (value == field)
        return;
    if (std::isnan(value) || value < kLowestPosition || value > kHighestPosition)
        toplevel()->throwArgumentError(kOutOfBounds);
    field = value;
}

void Stage3DObject::set_x(double value)
{
    setCoordinate(x_, value);
}

void Stage3DObject::set_y(double value)
{
    setCoordinate(y_, value);
}

void Stage3DObject::pollContextRequest(bool hardware)
{
    if (!pending_)
        return;
    std::string profile = profileName(profile_);
    if (profile_ == kProfileList) {
        for (int32_t code = int32_t(kProfiles.size()) - 1; code >= 0; --code)
            if (profileMask_ & (1u << code)) {
                profile = profileName(code);
                break;
            }
    }
    player::CorePlayer& player = static_cast<player::PlayerQvmCore*>(core())->player();
    std::unique_ptr<Context3DDevice> device = PlatformFactory::of(player).makeContext3DDevice(hardware ? renderMode_ : "software", profile, index_);
    pending_ = false;
    if (device && profileMask_ != 0) {
        const Profile* settled = findProfile(device->profile());
        if (!settled || !(profileMask_ & (1u << settled->code)))
            device.reset();
    }
    if (!device) {
        dispatchErrorEvent(core()->internConstantString("error"), false, false,
                           core()->internConstantString(player::playerErrorText(kNotAvailable, 0)), kNotAvailable);
        return;
    }
    vm::ClassClosure* contextClass = playerToplevel()->playerClass(kContext3DClassId);
    vm::Atom argv[] = {contextClass->toAtom()};
    auto* context = static_cast<Context3DObject*>(vm::atomPointer(contextClass->construct(0, argv)));
    gc::GC::writeBarrierRC(collector(), this, &context_, context);
    context->bindDevice(this, std::move(device));
    dispatchSimpleEvent(core()->internConstantString("context3DCreate"), false, false);
}

void Stage3DObject::contextDisposed(bool recreate)
{
    gc::RCObject::clearSlot(&context_);
    if (recreate && hasCreateListener())
        pending_ = true;
}

} // namespace api
