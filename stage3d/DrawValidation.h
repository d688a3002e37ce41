#pragma once

#include <cstdint>

namespace stage3d {

class Context3DDevice;
class DeviceErrorContext;
class RenderTarget;
class TextureResource;
struct DeviceRenderState;

// The checks a command passes before it reaches the GPU, in the order content sees their errors.
// Without an error context the first failure only answers false.
bool validateDraw(Context3DDevice& device, DeviceRenderState& state, DeviceErrorContext* errors);
bool validateRenderTargets(Context3DDevice& device, const DeviceRenderState& state, DeviceErrorContext* errors);
bool validateClears(Context3DDevice& device, const DeviceRenderState& state, DeviceErrorContext* errors);
bool validateForReadback(Context3DDevice& device, DeviceErrorContext* errors);
bool validateSampler(Context3DDevice& device, uint64_t record, TextureResource* texture, DeviceErrorContext* errors);

// The pooled framebuffer for the executing state's targets; null when none can be configured.
RenderTarget* selectRenderTarget(Context3DDevice& device, bool& targetChanged);

bool isNoOpCommand(const DeviceRenderState& state);
// 0 none, 1 back faces, 2 front faces, 3 both.
int32_t stencilUsage(const DeviceRenderState& state);
bool samplerIsPlain(uint64_t record);
// Sends the frames delivered to the video textures the executing draw samples.
void prepareVideoTextures(Context3DDevice& device);

} // namespace stage3d
