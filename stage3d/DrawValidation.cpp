#include "stage3d/DrawValidation.h"

#include "stage3d/Context3DDevice.h"
#include "stage3d/TextureFormat.h"

#include <string>
#include <vector>

namespace stage3d {

namespace {

bool fail(DeviceErrorContext* errors, int32_t id, std::vector<std::string> arguments = {},
          DeviceErrorClass errorClass = DeviceErrorClass::kError)
{
    if (errors)
        errors->throwDeviceError(errorClass, id, arguments);
    return false;
}

bool failAt(DeviceErrorContext* errors, int32_t id, int64_t index, DeviceErrorClass errorClass = DeviceErrorClass::kError)
{
    return fail(errors, id, {std::to_string(index)}, errorClass);
}

bool usable(const Context3DDevice& device, const Context3DResource* resource)
{
    return resource && resource->owner() == &device && resource->isReady();
}

int32_t attributeSize(int32_t format)
{
    switch (format) {
    case 16:
    case 65:
        return 4;
    case 32:
        return 8;
    case 48:
        return 12;
    case 64:
        return 16;
    default:
        return 0;
    }
}

bool optimizeFlag(const TextureResource* texture)
{
    return texture->optimizeForRenderToTexture != 0;
}

} // namespace

bool validateRenderTargets(Context3DDevice& device, const DeviceRenderState& state, DeviceErrorContext* errors)
{
    if (state.backBuffer.width == 0 || state.backBuffer.height == 0)
        return fail(errors, 3698);
    const RenderToTextureSlot* slots = state.renderToTexture;
    for (int i = 0; i < 4; ++i) {
        const TextureResource* texture = slots[i].texture;
        if (!texture)
            continue;
        if (!textureFormat(texture->requestedFormat).renderable)
            return fail(errors, 3746);
        if (i >= 1) {
            if (device.profile() <= 2)
                return fail(errors, errors && errors->contentVersion() > 29 ? 3779 : 3724);
            if (!slots[0].texture)
                return fail(errors, 3728);
            if (!(slots[i].target == slots[0].target) ||
                textureFormat(texture->requestedFormat).bytesPerUnit !=
                    textureFormat(slots[0].texture->requestedFormat).bytesPerUnit ||
                optimizeFlag(texture) != optimizeFlag(slots[0].texture))
                return fail(errors, 3729);
        }
        for (int j = 0; j < i; ++j)
            if (slots[j].texture == texture && slots[j].surfaceSelector == slots[i].surfaceSelector)
                return fail(errors, 3730);
    }
    return true;
}

bool validateClears(Context3DDevice& device, const DeviceRenderState& state, DeviceErrorContext* errors)
{
    const RenderToTextureSlot* slots = state.renderToTexture;
    if (!slots[0].texture) {
        const uint32_t required = state.backBuffer.depthAndStencil ? 7 : 1;
        if ((device.backBufferCleared() & required) != required)
            return fail(errors, 3692);
        return true;
    }
    if (device.perTargetClear) {
        for (int i = 0; i < 4; ++i)
            if (const TextureResource* texture = slots[i].texture)
                if (!texture->everCleared && !texture->isComplete(true))
                    return fail(errors, 3777);
        return true;
    }
    const uint32_t required = device.profile() < 3 ? 0 : slots[0].target.depthAndStencil ? 7 : 1;
    if ((device.textureCleared() & required) != required)
        return fail(errors, 3692);
    return true;
}

bool validateForReadback(Context3DDevice& device, DeviceErrorContext* errors)
{
    return validateRenderTargets(device, device.state(), errors) && validateClears(device, device.state(), errors);
}

bool validateSampler(Context3DDevice& device, uint64_t record, TextureResource* texture, DeviceErrorContext* errors)
{
    if (sampler::registerType(record) != 5)
        return true;
    if (!usable(device, texture))
        return failAt(errors, 3663, sampler::number(record));
    const uint32_t dimension = sampler::dimension(record);
    const uint32_t wrap = sampler::wrap(record);
    const bool mipsOrBias = sampler::mipmap(record) != 0 || sampler::lodBias(record) != 0;
    switch (texture->kind()) {
    case kTextureKind:
        if (dimension != 0)
            return fail(errors, 3754);
        break;
    case kCubeTextureKind:
        if (dimension != 1)
            return fail(errors, 3754);
        if (wrap != 0)
            return fail(errors, 3753);
        break;
    case kRectangleTextureKind:
        if (dimension != 0)
            return fail(errors, 3754);
        if (mipsOrBias)
            return fail(errors, 3755);
        if (wrap != 0)
            return fail(errors, 3753);
        break;
    case kVideoTextureKind:
        if (dimension != 0)
            return false;
        if (mipsOrBias)
            return fail(errors, 3778);
        if (wrap != 0)
            return fail(errors, 3753);
        break;
    default:
        return false;
    }
    if (device.strictTextureChecks && sampler::readFormat(record) != textureFormat(texture->requestedFormat).readKind) {
        if (device.samplerFormatError && errors)
            return failAt(errors, 3763, sampler::number(record));
        return false;
    }
    return true;
}

bool validateDraw(Context3DDevice& device, DeviceRenderState& state, DeviceErrorContext* errors)
{
    if (!validateRenderTargets(device, state, errors))
        return false;
    if (state.command != 0)
        return state.command == 1;
    if (!validateClears(device, state, errors))
        return false;

    const ProgramResource* program = state.program;
    if (!usable(device, program))
        return fail(errors, 3600);
    const IndexBufferResource* indices = state.indexBuffer;
    if (!usable(device, indices))
        return fail(errors, 3601);
    if (uint32_t(state.numTriangles) > 0xFFFFFF || uint32_t(state.firstIndex) > 0xFFFFFF)
        return fail(errors, 3602, {std::to_string(state.numTriangles), std::to_string(state.firstIndex)});
    if (!indices->missing.empty())
        return fail(errors, 3601);
    const int64_t indexSpan = int64_t(state.numTriangles) * 3;
    if ((state.firstIndex | int32_t(indexSpan)) < 0 || state.firstIndex + indexSpan > int64_t(indices->indexCount))
        return fail(errors, 3603,
                    {std::to_string(state.numTriangles), std::to_string(state.firstIndex), std::to_string(indices->indexCount)},
                    DeviceErrorClass::kRangeError);

    const shader::ProgramInfo& fragment = program->fragmentInfo;
    const shader::ProgramInfo& vertex = program->vertexInfo;
    for (int i = 0; i < 4; ++i) {
        const TextureResource* target = state.renderToTexture[i].texture;
        const bool writes = fragment.outputMasks[i] != 0;
        if (target) {
            if (target->streamingLevels != 0)
                return fail(errors, 3712);
            if (!writes)
                return fail(errors, 3774);
            for (int k = 0; k < 16; ++k)
                if (state.samplerTextures[k] == target)
                    return failAt(errors, 3604, k);
        } else if (i > 0 && writes) {
            return fail(errors, 3774);
        }
    }
    if (fragment.depthMask != 0) {
        const bool depth = state.renderToTexture[0].texture ? state.renderToTexture[0].target.depthAndStencil
                                                             : state.backBuffer.depthAndStencil;
        if (!depth)
            return fail(errors, 3776);
    }
    for (int k = 0; k < 16; ++k) {
        const TextureResource* texture = state.samplerTextures[k];
        if (!texture)
            continue;
        if (!usable(device, texture))
            return failAt(errors, 3605, k);
        if (sampler::registerType(fragment.samplers[k]) != 5)
            return failAt(errors, 3697, k);
    }
    for (int m = 0; m < 16; ++m) {
        uint64_t& record = state.samplers[m];
        TextureResource* texture = state.samplerTextures[m];
        if (!validateSampler(device, record, texture, errors))
            return failAt(errors, 3606, m);
        if (!texture)
            continue;
        if (texture->streamingLevels != 0 && sampler::mipmap(record) == 0 && !texture->isComplete(true))
            return failAt(errors, 3713, m);
        if (!texture->isComplete(samplerIsPlain(record)))
            return failAt(errors, 3700, m);
        const uint32_t filter = sampler::filter(record);
        if (filter >= 2 && filter <= 5 && sampler::mipmap(record) == 0)
            record = (record & 0x0FFFFFFFFFFFFFFFull) | uint64_t(1) << 60;
        texture->firstSampler = -1;
    }
    for (int f = 0; f < 16; ++f) {
        TextureResource* texture = state.samplerTextures[f];
        if (!texture)
            continue;
        if (texture->firstSampler == -1) {
            texture->firstSampler = f;
        } else if ((state.samplers[f] >> 24) != (state.samplers[texture->firstSampler] >> 24)) {
            return fail(errors, 3695, {std::to_string(f), std::to_string(texture->firstSampler)});
        }
    }
    for (int j = 0; j < 16; ++j) {
        const VertexStreamBinding& stream = state.streams[j];
        const bool read = vertex.attributeMasks[j] != 0;
        if (!stream.buffer) {
            if (read)
                return failAt(errors, 3611, j);
            continue;
        }
        if (!read)
            return failAt(errors, 3607, j);
        if (!usable(device, stream.buffer))
            return failAt(errors, 3608, j);
        if (stream.buffer->vertexCount <= indices->highest)
            return failAt(errors, 3609, j, DeviceErrorClass::kRangeError);
        if (!stream.buffer->missing.empty())
            return failAt(errors, 3608, j);
        const int64_t size = attributeSize(stream.format);
        if (stream.byteOffset < 0 || stream.byteOffset + size > int64_t(stream.buffer->data32PerVertex) * 4)
            return failAt(errors, 3610, j, DeviceErrorClass::kRangeError);
    }
    if (state.scissorWidth >= 1 && state.scissorHeight >= 1) {
        const TargetDescription& target = state.currentTarget;
        if (int64_t(state.scissorX) + state.scissorWidth < 1 || state.scissorX >= target.width ||
            int64_t(state.scissorY) + state.scissorHeight < 1 || state.scissorY >= target.height)
            return fail(errors, 3706);
    }
    return true;
}

bool samplerIsPlain(uint64_t record)
{
    return sampler::mipmap(record) == 0 && sampler::lodBias(record) == 0 && sampler::dimension(record) != 1;
}

int32_t stencilUsage(const DeviceRenderState& state)
{
    if (!state.currentTarget.depthAndStencil)
        return 0;
    auto used = [](const StencilFaceActions& face) {
        return face.compareMode != 0 || face.depthFail != 0 || face.depthPassStencilFail != 0 || face.bothPass != 0;
    };
    if (!(state.backFace == state.frontFace)) {
        if (state.culling == 2)
            return used(state.frontFace) ? 2 : 0;
        if (state.culling != 1)
            return 3;
    }
    return used(state.backFace) ? 1 : 0;
}

bool isNoOpCommand(const DeviceRenderState& state)
{
    if (state.command == 1)
        return state.clearMask == 0;
    if (state.command != 0)
        return false;
    if (state.culling == 3)
        return true;
    if ((state.writeMask & 0x1F) == 0 && stencilUsage(state) == 0)
        return true;
    return state.numTriangles == 0;
}

void prepareVideoTextures(Context3DDevice& device)
{
    DeviceRenderState* state = device.executingState();
    if (!state)
        return;
    for (TextureResource* texture : state->samplerTextures) {
        if (!texture || texture->kind() != kVideoTextureKind)
            continue;
        auto* video = static_cast<VideoTextureResource*>(texture);
        if (video->frameSource)
            video->frameSource->beforeDraw();
        video->prepareFrame();
    }
}

namespace {

void detachAttached(Context3DDevice& device, int32_t outputs)
{
    RenderTarget* current = device.poolCurrent >= 0 ? device.pool[device.poolCurrent].target : nullptr;
    for (int k = 0; k < outputs; ++k) {
        RenderToTextureSlot& copy = device.attached[k];
        TextureResource* texture = copy.texture;
        if (!texture)
            continue;
        texture->renderedInto(copy.surfaceSelector);
        if (current) {
            if (k == 0)
                current->detachColor(texture, copy.surfaceSelector);
            else
                current->detachColorOutput(texture, copy.surfaceSelector, k);
        }
        texture->removeAttachment();
        copy = {};
    }
    device.poolCurrent = -1;
}

} // namespace

RenderTarget* selectRenderTarget(Context3DDevice& device, bool& targetChanged)
{
    DeviceRenderState* state = device.executingState();
    if (!state)
        return nullptr;
    const int32_t outputs = device.profile() >= 3 ? 4 : 1;
    targetChanged = true;
    enum { kRebuild, kReuse, kFresh, kBackAfterDetach, kBack } selection;
    bool anyAttached = false;
    for (const RenderToTextureSlot& copy : device.attached)
        anyAttached = anyAttached || copy.texture != nullptr;
    if (state->renderToTexture[0].texture) {
        if (device.profile() >= 3) {
            bool multiple = false;
            for (int i = 1; i < outputs; ++i)
                multiple = multiple || state->renderToTexture[i].texture != nullptr;
            if (multiple)
                for (RenderToTextureSlot& slot : state->renderToTexture)
                    if (slot.texture)
                        slot.target.antiAlias = 0;
        }
        bool differs = false;
        for (int k = 0; k < 4; ++k) {
            const RenderToTextureSlot& copy = device.attached[k];
            if (!copy.texture)
                continue;
            const RenderToTextureSlot& slot = state->renderToTexture[k];
            if (!slot.texture || copy.texture->serial() != slot.texture->serial() ||
                copy.target.depthAndStencil != slot.target.depthAndStencil || copy.target.antiAlias != slot.target.antiAlias ||
                copy.surfaceSelector != slot.surfaceSelector)
                differs = true;
        }
        selection = !anyAttached ? kFresh : differs ? kRebuild : kReuse;
    } else {
        selection = anyAttached ? kBackAfterDetach : kBack;
    }
    if (selection == kRebuild || selection == kBackAfterDetach)
        detachAttached(device, outputs);
    if (device.trimPending_) {
        for (int32_t i = device.poolCount - 1; i >= 0; --i) {
            Context3DDevice::PoolEntry& entry = device.pool[i];
            if (entry.inUse) {
                entry.inUse = false;
                continue;
            }
            delete entry.target;
            const int32_t last = device.poolCount - 1;
            if (device.poolCurrent == i)
                device.poolCurrent = -1;
            else if (device.poolCurrent == last)
                device.poolCurrent = i;
            entry = device.pool[last];
            device.pool[last] = {};
            device.poolCount = last;
        }
        device.trimPending_ = false;
    }
    if (selection == kReuse) {
        if (device.poolCurrent >= 0) {
            device.pool[device.poolCurrent].inUse = true;
            targetChanged = false;
            return device.pool[device.poolCurrent].target;
        }
        // The trim took the target the copies were attached to: attach afresh.
        detachAttached(device, outputs);
    }
    if (selection == kBack || selection == kBackAfterDetach) {
        if (!device.backBufferTarget)
            device.backBufferTarget = device.createRenderTarget(true);
        RenderTarget* back = device.backBufferTarget;
        if (!back)
            return nullptr;
        const TargetDescription& description = state->backBuffer;
        if (!back->matches(description.width, description.height, description.antiAlias, description.depthAndStencil, 1, 0)) {
            if (!back->resizeOrConfigure(description.width, description.height, description.antiAlias, description.depthAndStencil, 1,
                                         0, true))
                return nullptr;
            back->markReconfigured();
        } else if (selection == kBack) {
            targetChanged = false;
        }
        return back;
    }
    RenderTarget* current = nullptr;
    for (int k = 0; k < outputs; ++k) {
        RenderToTextureSlot& slot = state->renderToTexture[k];
        TextureResource* texture = slot.texture;
        if (!texture)
            continue;
        texture->addAttachment();
        device.attached[k] = slot;
        if (k == 0) {
            const TargetDescription& d = slot.target;
            int32_t found = -1;
            for (int32_t i = 0; i < device.poolCount && found < 0; ++i)
                if (device.pool[i].target->matches(d.width, d.height, d.antiAlias, d.depthAndStencil, texture->currentFormat,
                                                   texture->optimizeForRenderToTexture))
                    found = i;
            if (found < 0) {
                if (device.poolCount == 16) {
                    found = 15;
                } else {
                    RenderTarget* created = device.createRenderTarget(false);
                    if (!created)
                        return nullptr;
                    found = device.poolCount++;
                    device.pool[found] = {created, false};
                }
                if (!device.pool[found].target->resizeOrConfigure(d.width, d.height, d.antiAlias, d.depthAndStencil,
                                                                  texture->currentFormat, texture->optimizeForRenderToTexture, false))
                    return nullptr;
            }
            device.poolCurrent = found;
            device.pool[found].inUse = true;
            current = device.pool[found].target;
            current->attachColor(texture, slot.surfaceSelector);
        } else if (current) {
            current->attachColorOutput(texture, slot.surfaceSelector, k);
        }
    }
    return current;
}

} // namespace stage3d
