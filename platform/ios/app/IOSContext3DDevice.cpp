#include "platform/ios/app/IOSContext3DDevice.h"

#include "api/natives/display3d/Context3DScriptErrors.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/shell/ViewDisplayContext.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/gpu/GLES2DisplayContext.h"

#include "vm/core/MethodFrame.h"
#include "vm/types/MethodEnv.h"

namespace platform {

namespace {

constexpr int32_t kBackgroundUse = 3768;

// The toplevel of the innermost script method running; none outside script.
player::PlayerToplevel* runningToplevel(CTPlayer& player)
{
    player::PlayerQvmCore* core = player.qvmCore();
    for (vm::MethodFrame* frame = core ? core->methodFrameChain : nullptr; frame; frame = frame->previous)
        if (vm::MethodEnv* env = frame->env())
            return static_cast<player::PlayerToplevel*>(env->toplevel());
    return nullptr;
}

} // namespace

IOSStage3DPlatform::IOSStage3DPlatform(CTPlayer& player, render::GLES2DisplayContext& display, int32_t index)
    : player_(player), display_(display), plane_(display, index)
{
}

void IOSStage3DPlatform::attachDevice(stage3d::gl::Context3DDeviceGL& device)
{
    device_ = &device;
    plane_.attachDevice(this);
}

void IOSStage3DPlatform::detachDevice(stage3d::gl::Context3DDeviceGL& device)
{
    if (device_ != &device)
        return;
    device_ = nullptr;
    plane_.dispose();
}

bool IOSStage3DPlatform::mayUseGPU(bool raise)
{
    if (player_.applicationActive)
        return true;
    if (raise)
        if (player::PlayerToplevel* toplevel = runningToplevel(player_))
            api::Context3DScriptErrors(toplevel).throwDeviceError(stage3d::DeviceErrorClass::kError, kBackgroundUse, {});
    return false;
}

void IOSStage3DPlatform::lockGPU()
{
    display_.gpuLock().lock();
}

void IOSStage3DPlatform::unlockGPU()
{
    display_.gpuLock().unlock();
}

stage3d::gl::GPUOwner IOSStage3DPlatform::gpuOwner() const
{
    return {display_.lockReason(), display_.lockHolder()};
}

void IOSStage3DPlatform::setGPUOwner(const stage3d::gl::GPUOwner& owner)
{
    display_.lockForeign(owner.pointer, owner.tag);
    display_.unlockForeign();
}

bool IOSStage3DPlatform::makeCurrent(bool stateChanged)
{
    if (!device_ || plane_.disposed())
        return false;
    // The display context re-establishes what it cached once the device has driven GL.
    if (stateChanged)
        display_.setDirtyBits(render::GLStage3DPlane::kAllDirtyBits);
    return display_.makeCurrent();
}

bool IOSStage3DPlatform::isContextLost() const
{
    return display_.glContext() == nullptr || plane_.disposed();
}

bool IOSStage3DPlatform::configureSharedSurface(int32_t width, int32_t height, int32_t antiAlias, bool depthAndStencil)
{
    return plane_.configureBackBuffer(width, height, antiAlias, depthAndStencil);
}

bool IOSStage3DPlatform::present(stage3d::gl::Context3DDeviceGL& device)
{
    return &device == device_ && mayUseGPU(true) && plane_.present();
}

int32_t IOSStage3DPlatform::backBufferWidth() const
{
    return device_ ? device_->backBufferWidth() : 0;
}

int32_t IOSStage3DPlatform::backBufferHeight() const
{
    return device_ ? device_->backBufferHeight() : 0;
}

bool IOSStage3DPlatform::readBackBuffer(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, bool bgra)
{
    // The device reads 32-bit words of BGRA memory order.
    return bgra && device_ && device_->drawToBitmap(reinterpret_cast<uint32_t*>(pixels), width, height, rowBytes);
}

uint32_t IOSStage3DPlatform::outputTexture() const
{
    return device_ ? device_->backBufferTexture() : 0;
}

std::unique_ptr<stage3d::Context3DDevice> IOSContext3DDevice::create(CTPlayer& player, int32_t renderMode, int32_t profile, bool& retry,
                                                                       int32_t index)
{
    coreplayer::View* view = player.view();
    retry = view == nullptr;
    if (!view || (renderMode != 0 && renderMode != 2 && renderMode != 4))
        return nullptr;
    ViewDisplayContext* context = view->displayContext();
    render::GLES2DisplayContext* screen = context ? context->glScreen() : nullptr;
    if (!screen || screen->contextKind() != render::GLES2DisplayContext::kDirect)
        return nullptr;
    return std::make_unique<IOSContext3DDevice>(std::make_unique<IOSStage3DPlatform>(player, *screen, index), profile);
}

IOSContext3DDevice::IOSContext3DDevice(std::unique_ptr<IOSStage3DPlatform> made, int32_t profile)
    : IOSStage3DPlatformHolder {std::move(made)}, Context3DDeviceGL(*IOSStage3DPlatformHolder::platform, profile)
{
}

IOSContext3DDevice::~IOSContext3DDevice() = default;

} // namespace platform
