#include "api/natives/display3d/Context3DObject.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/display3d/Context3DDevice.h"
#include "api/natives/display3d/Display3DSupport.h"
#include "api/natives/display3d/Resource3DObject.h"
#include "api/natives/display3d/Stage3DObject.h"
#include "api/natives/media/SoundScript.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cmath>

namespace api {

namespace {

constexpr int32_t kAcceptedValues = 2008;
constexpr int32_t kDisposed = 3694;
constexpr int32_t kInvalidParam = 2004;
constexpr int32_t kBadInputSize = 3669;
constexpr int32_t kBufferTooBig = 3670;
constexpr int32_t kBufferZero = 3671;
constexpr int32_t kTextureZero = 3681;
constexpr int32_t kTextureNotPowerOfTwo = 3682;
constexpr int32_t kTextureTooBig = 3683;
constexpr int32_t kCubeTooBig = 3705;
constexpr int32_t kStreamingLevels = 3711;
constexpr int32_t kColorOutputIndex = 3770;
constexpr int32_t kSurface2D = 3771;
constexpr int32_t kSurfaceCube = 3772;
constexpr int32_t kSurfaceRectangle = 3773;
constexpr int32_t kBackBufferWidth = 3780;
constexpr int32_t kBackBufferHeight = 3781;
constexpr int32_t kSmallestBackBuffer = 32;
constexpr int32_t kLargestIndexCount = 0xF0000;
constexpr int32_t kLargestVertexCount = 65535;
constexpr int32_t kLargestVertexSize = 64;
constexpr int32_t kLargestCube = 1024;
constexpr int32_t kLargestAntiAlias = 8;
constexpr int32_t kFirstCheckedBackBufferVersion = 30;

const std::initializer_list<const char*> kProgramTypes = {"vertex", "fragment"};
const std::initializer_list<const char*> kBufferUsages = {"staticDraw", "dynamicDraw"};
const std::initializer_list<const char*> kVertexFormats = {"float1", "float2", "float3", "float4", "bytes4", "rgba"};
const std::initializer_list<const char*> kBlendFactors = {"one",
                                                          "zero",
                                                          "sourceAlpha",
                                                          "sourceColor",
                                                          "oneMinusSourceAlpha",
                                                          "oneMinusSourceColor",
                                                          "destinationAlpha",
                                                          "destinationColor",
                                                          "oneMinusDestinationAlpha",
                                                          "oneMinusDestinationColor"};
const std::initializer_list<const char*> kCompareModes = {"always", "never", "less", "lessEqual", "equal", "greaterEqual", "greater", "notEqual"};
const std::initializer_list<const char*> kTriangleFaces = {"none", "front", "back", "frontAndBack"};
const std::initializer_list<const char*> kStencilActions = {"keep", "zero", "incrementSaturate", "decrementSaturate",
                                                            "invert", "incrementWrap", "decrementWrap", "set"};
const std::initializer_list<const char*> kWrapModes = {"clamp", "repeat", "clamp_u_repeat_v", "repeat_u_clamp_v"};
const std::initializer_list<const char*> kFilters = {"nearest", "linear", "anisotropic2x", "anisotropic4x", "anisotropic8x", "anisotropic16x"};
const std::initializer_list<const char*> kMipFilters = {"mipnone", "mipnearest", "miplinear"};
const std::initializer_list<const char*> kFillModes = {"solid", "wireframe"};
const std::initializer_list<const char*> kTextureFormats = {"bgra",
                                                            "rgbaHalfFloat",
                                                            "rgFloat",
                                                            "rgbaFloat",
                                                            "rFloat",
                                                            "compressed",
                                                            "rgHalfFloat",
                                                            "compressedAlpha",
                                                            "bgrPacked565",
                                                            "bgraPacked4444",
                                                            "bgraSRGB",
                                                            "compressedSRGB",
                                                            "compressedAlphaSRGB",
                                                            "compressedYCoCgAlpha",
                                                            "compressedYCoCgAlphaSRGB"};

bool isPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The mip levels of a texture of that size: the bit length of its sides ORed together.
int32_t levelCount(int32_t width, int32_t height)
{
    int32_t levels = 0;
    for (uint32_t bits = uint32_t(width | height); bits; bits >>= 1)
        ++levels;
    return levels;
}

std::string flag(bool value)
{
    return value ? "true" : "false";
}

// The pinned ids of the classes the context creates.
constexpr int32_t kProgram3DClassId = 283;
constexpr int32_t kIndexBuffer3DClassId = 284;
constexpr int32_t kVertexBuffer3DClassId = 285;
constexpr int32_t kTextureBaseClassId = 482;
constexpr int32_t kTextureClassId = 483;
constexpr int32_t kCubeTextureClassId = 484;
constexpr int32_t kRectangleTextureClassId = 485;
constexpr int32_t kVideoTextureClassId = 486;

bool isTexture(vm::VMObject* object)
{
    return EventDispatcherObject::isInstanceOf(static_cast<player::PlayerToplevel*>(object->toplevel()), object, kTextureBaseClassId);
}

// Textures dispatch events; programs and buffers are plain objects.
Resource3DLink& resourceLink(vm::VMObject* object)
{
    return isTexture(object) ? static_cast<Texture3DObject*>(object)->link() : static_cast<Resource3DObject*>(object)->link();
}

std::string resourceName(vm::VMObject* object)
{
    if (!object)
        return "null";
    return resourceLink(object).name();
}

double numberProperty(vm::Toplevel* toplevel, vm::VMObject* object, const char* name)
{
    return object->core()->atomToNumber(toplevel->getPublicProperty(object->toAtom(), object->core()->internConstantString(name)));
}

} // namespace

using display3d::numberText;

Context3DClass::Context3DClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* Context3DClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<Context3DClass>(classVTable);
}

vm::VMObject* Context3DClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<Context3DObject>(classObject);
}

Context3DObject::Context3DObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

Context3DObject::~Context3DObject()
{
    gc::RCObject::clearSlot(&stage3D_);
}

void Context3DObject::bindDevice(Stage3DObject* stage3D, std::unique_ptr<Context3DDevice> device)
{
    device_ = std::move(device);
    gc::GC::writeBarrierRC(collector(), this, &stage3D_, stage3D);
}

void Context3DObject::perform(const std::string& operation)
{
    if (device_)
        device_->perform(operation);
}

void Context3DObject::checkLive()
{
    if (disposed_)
        toplevel()->throwError(vm::kClassError, kDisposed);
}

bool Context3DObject::liveForDrawing()
{
    if (disposed_ && errorChecking_)
        toplevel()->throwError(vm::kClassError, kDisposed);
    return !disposed_;
}

std::string Context3DObject::accepted(vm::String* value, const char* parameter, std::initializer_list<const char*> names)
{
    playerToplevel()->checkNullArgument(value, parameter);
    const std::string name = SoundScript::utf8(value);
    if (std::none_of(names.begin(), names.end(), [&](const char* candidate) { return name == candidate; }))
        playerToplevel()->throwArgumentError(kAcceptedValues, core()->internConstantString(parameter));
    return name;
}

vm::String* Context3DObject::get_driverInfo()
{
    return SoundScript::string(playerToplevel(), disposed_ || !device_ ? "Disposed" : device_->driverInfo());
}

vm::String* Context3DObject::get_profile()
{
    if (!device_)
        return nullptr;
    return SoundScript::string(playerToplevel(), device_->profile());
}

void Context3DObject::dispose(bool recreate)
{
    disposed_ = true;
    device_.reset();
    configured_ = false;
    if (Stage3DObject* stage3D = stage3D_) {
        stage3D->contextDisposed(recreate);
        gc::RCObject::clearSlot(&stage3D_);
    }
}

void Context3DObject::configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias, bool enableDepthAndStencil, bool, bool)
{
    antiAlias = std::clamp(antiAlias, 0, kLargestAntiAlias);
    checkLive();
    requestedWidth_ = width;
    requestedHeight_ = height;
    configured_ = device_ && device_->configureBackBuffer(width, height, antiAlias, enableDepthAndStencil);
    if (SoundScript::contentVersion(playerToplevel()) >= kFirstCheckedBackBufferVersion) {
        vm::String* smallest = core()->internInt(kSmallestBackBuffer);
        if (width < kSmallestBackBuffer || width > maxBackBufferWidth_)
            toplevel()->throwError(vm::kClassError, kBackBufferWidth, smallest, core()->internInt(maxBackBufferWidth_));
        if (height < kSmallestBackBuffer || height > maxBackBufferHeight_)
            toplevel()->throwError(vm::kClassError, kBackBufferHeight, smallest, core()->internInt(maxBackBufferHeight_));
    }
    if (!configured_)
        toplevel()->throwError(vm::kClassError, kBadInputSize);
}

void Context3DObject::clear(double red, double green, double blue, double alpha, double depth, uint32_t stencil, uint32_t mask)
{
    if (!liveForDrawing())
        return;
    depth = std::clamp(depth, 0.0, 1.0);
    stencil = std::min(stencil, 255u);
    perform("clear " + numberText(red) + " " + numberText(green) + " " + numberText(blue) + " " + numberText(alpha) + " " +
            numberText(depth) + " " + numberText(stencil) + " " + numberText(mask));
}

void Context3DObject::drawTriangles(vm::VMObject* indexBuffer, int32_t firstIndex, int32_t numTriangles)
{
    if (!liveForDrawing())
        return;
    playerToplevel()->checkNullArgument(indexBuffer, "indexBuffer");
    perform("drawTriangles " + resourceName(indexBuffer) + " " + numberText(firstIndex) + " " + numberText(numTriangles));
}

void Context3DObject::present()
{
    if (liveForDrawing())
        perform("present");
}

void Context3DObject::setProgram(vm::VMObject* program)
{
    perform("setProgram " + resourceName(program));
}

void Context3DObject::setProgramConstantsFromVector(vm::String* programType, int32_t firstRegister, vm::VMObject* data, int32_t numRegisters)
{
    playerToplevel()->checkNullArgument(data, "data");
    const int32_t available = int32_t(static_cast<vm::TypedVectorObject*>(data)->getLength() / 4);
    if (numRegisters >= 0 && numRegisters > available)
        toplevel()->throwRangeError(kBadInputSize);
    if (numRegisters < 0)
        numRegisters = available;
    const std::string type = accepted(programType, "programType", kProgramTypes);
    perform("setProgramConstantsFromVector " + type + " " + numberText(firstRegister) + " " + numberText(numRegisters));
}

void Context3DObject::setProgramConstantsFromMatrix(vm::String* programType, int32_t firstRegister, vm::VMObject* matrix, bool transposed)
{
    playerToplevel()->checkNullArgument(matrix, "matrix");
    const std::string type = accepted(programType, "programType", kProgramTypes);
    perform("setProgramConstantsFromMatrix " + type + " " + numberText(firstRegister) + " " + flag(transposed));
}

void Context3DObject::setProgramConstantsFromByteArray(vm::String* programType, int32_t firstRegister, int32_t numRegisters,
                                                       vm::VMObject* data, uint32_t byteArrayOffset)
{
    playerToplevel()->checkNullArgument(data, "data");
    const std::string type = accepted(programType, "programType", kProgramTypes);
    const uint32_t length = static_cast<vm::ByteArrayObject*>(data)->get_length();
    if (byteArrayOffset >= length || uint64_t(length - byteArrayOffset) < uint64_t(uint32_t(numRegisters)) * 16)
        toplevel()->throwRangeError(kBadInputSize);
    perform("setProgramConstantsFromByteArray " + type + " " + numberText(firstRegister) + " " + numberText(numRegisters) + " " +
            numberText(byteArrayOffset));
}

void Context3DObject::setVertexBufferAt(int32_t index, vm::VMObject* buffer, int32_t bufferOffset, vm::String* format)
{
    if (!buffer) {
        perform("setVertexBufferAt " + numberText(index) + " null");
        return;
    }
    const std::string name = accepted(format, "vertexStreamFormat", kVertexFormats);
    perform("setVertexBufferAt " + numberText(index) + " " + resourceName(buffer) + " " + numberText(bufferOffset) + " " + name);
}

void Context3DObject::setBlendFactors(vm::String* sourceFactor, vm::String* destinationFactor)
{
    const std::string source = accepted(sourceFactor, "sourceFactor", kBlendFactors);
    const std::string destination = accepted(destinationFactor, "destinationFactor", kBlendFactors);
    perform("setBlendFactors " + source + " " + destination);
}

void Context3DObject::setColorMask(bool red, bool green, bool blue, bool alpha)
{
    perform("setColorMask " + flag(red) + " " + flag(green) + " " + flag(blue) + " " + flag(alpha));
}

void Context3DObject::setDepthTest(bool depthMask, vm::String* passCompareMode)
{
    perform("setDepthTest " + flag(depthMask) + " " + accepted(passCompareMode, "passCompareMode", kCompareModes));
}

void Context3DObject::bindTexture(int32_t sampler, vm::VMObject* texture)
{
    perform("setTextureAt " + numberText(sampler) + " " + resourceName(texture));
}

void Context3DObject::setRenderToBackBuffer()
{
    perform("setRenderToBackBuffer");
}

void Context3DObject::setRenderToTextureInternal(vm::VMObject* texture, int32_t textureType, bool enableDepthAndStencil, int32_t antiAlias,
                                                 int32_t surfaceSelector, int32_t colorOutputIndex)
{
    antiAlias = std::clamp(antiAlias, 0, kLargestAntiAlias);
    if (texture) {
        if (textureType == 3 && surfaceSelector != 0)
            toplevel()->throwArgumentError(kSurfaceRectangle);
        if (textureType == 2 && uint32_t(surfaceSelector) >= 6)
            toplevel()->throwArgumentError(kSurfaceCube);
        if (textureType == 1 && surfaceSelector != 0)
            toplevel()->throwArgumentError(kSurface2D);
        if (textureType < 1 || textureType > 3)
            return;
    }
    if (uint32_t(colorOutputIndex) >= 4)
        toplevel()->throwArgumentError(kColorOutputIndex);
    perform("setRenderToTexture " + resourceName(texture) + " " + numberText(textureType) + " " + flag(enableDepthAndStencil) + " " +
            numberText(antiAlias) + " " + numberText(surfaceSelector) + " " + numberText(colorOutputIndex));
}

void Context3DObject::setCulling(vm::String* triangleFaceToCull)
{
    perform("setCulling " + accepted(triangleFaceToCull, "triangleFaceToCull", kTriangleFaces));
}

void Context3DObject::setStencilActions(vm::String* triangleFace, vm::String* compareMode, vm::String* actionOnBothPass,
                                        vm::String* actionOnDepthFail, vm::String* actionOnDepthPassStencilFail)
{
    std::string operation = "setStencilActions " + accepted(triangleFace, "triangleFace", kTriangleFaces);
    operation += " " + accepted(compareMode, "compareMode", kCompareModes);
    operation += " " + accepted(actionOnBothPass, "actionOnBothPass", kStencilActions);
    operation += " " + accepted(actionOnDepthFail, "actionOnDepthFail", kStencilActions);
    operation += " " + accepted(actionOnDepthPassStencilFail, "actionOnDepthPassStencilFail", kStencilActions);
    perform(operation);
}

void Context3DObject::setStencilReferenceValue(uint32_t referenceValue, uint32_t readMask, uint32_t writeMask)
{
    perform("setStencilReferenceValue " + numberText(referenceValue) + " " + numberText(readMask) + " " + numberText(writeMask));
}

void Context3DObject::setScissorRectangle(vm::VMObject* rectangle)
{
    if (!rectangle) {
        perform("setScissorRectangle 0 0 0 0");
        return;
    }
    vm::Toplevel* toplevel = this->toplevel();
    const double x = numberProperty(toplevel, rectangle, "x"), y = numberProperty(toplevel, rectangle, "y");
    const double width = numberProperty(toplevel, rectangle, "width"), height = numberProperty(toplevel, rectangle, "height");
    const double left = std::nearbyint(x), top = std::nearbyint(y);
    const double right = std::nearbyint(x + width), bottom = std::nearbyint(y + height);
    perform("setScissorRectangle " + numberText(left) + " " + numberText(top) + " " + numberText(right - left) + " " + numberText(bottom - top));
}

vm::VMObject* Context3DObject::createResource(int32_t classId, const char* kind, const std::string& arguments)
{
    vm::ClassClosure* resourceClass = playerToplevel()->playerClass(classId);
    vm::Atom argv[] = {resourceClass->toAtom()};
    vm::VMObject* object = static_cast<vm::VMObject*>(vm::atomPointer(resourceClass->construct(0, argv)));
    const uint32_t number = device_ ? device_->createResource(kind, arguments) : 0;
    const std::string name = std::string(kind) + "#" + std::to_string(number);
    resourceLink(object).attach(object, this, name);
    return object;
}

vm::VMObject* Context3DObject::createVertexBuffer(int32_t numVertices, int32_t data32PerVertex, vm::String* bufferUsage)
{
    checkLive();
    if (numVertices < 0 || data32PerVertex < 0)
        toplevel()->throwError(vm::kClassError, kInvalidParam);
    if (numVertices > kLargestVertexCount || data32PerVertex > kLargestVertexSize)
        toplevel()->throwArgumentError(kBufferTooBig);
    if (numVertices == 0 || data32PerVertex == 0)
        toplevel()->throwArgumentError(kBufferZero);
    const std::string usage = accepted(bufferUsage, "bufferUsage", kBufferUsages);
    return createResource(kVertexBuffer3DClassId, "VertexBuffer3D",
                          numberText(numVertices) + " " + numberText(data32PerVertex) + " " + usage);
}

vm::VMObject* Context3DObject::createIndexBuffer(int32_t numIndices, vm::String* bufferUsage)
{
    checkLive();
    if (numIndices < 0)
        toplevel()->throwError(vm::kClassError, kInvalidParam);
    if (numIndices >= kLargestIndexCount)
        toplevel()->throwArgumentError(kBufferTooBig);
    if (numIndices == 0)
        toplevel()->throwArgumentError(kBufferZero);
    const std::string usage = accepted(bufferUsage, "bufferUsage", kBufferUsages);
    return createResource(kIndexBuffer3DClassId, "IndexBuffer3D", numberText(numIndices) + " " + usage);
}

vm::VMObject* Context3DObject::createTexture(int32_t width, int32_t height, vm::String* format, bool optimizeForRenderToTexture,
                                             int32_t streamingLevels)
{
    checkLive();
    const std::string name = accepted(format, "textureFormat", kTextureFormats);
    if (width < 1 || height < 1)
        toplevel()->throwArgumentError(kTextureZero);
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height))
        toplevel()->throwArgumentError(kTextureNotPowerOfTwo);
    const int32_t largest = device_ ? device_->maxTextureSize() : 0;
    if (width > largest || height > largest)
        toplevel()->throwArgumentError(kTextureTooBig, core()->internInt(largest));
    if (streamingLevels < 0)
        toplevel()->throwError(vm::kClassError, kInvalidParam);
    if (streamingLevels >= levelCount(width, height))
        toplevel()->throwArgumentError(kStreamingLevels);
    return createResource(kTextureClassId, "Texture",
                          numberText(width) + " " + numberText(height) + " " + name + " " + flag(optimizeForRenderToTexture) + " " +
                              numberText(streamingLevels));
}

vm::VMObject* Context3DObject::createCubeTexture(int32_t size, vm::String* format, bool optimizeForRenderToTexture, int32_t streamingLevels)
{
    checkLive();
    const std::string name = accepted(format, "textureFormat", kTextureFormats);
    if (size < 1)
        toplevel()->throwArgumentError(kTextureZero);
    if (!isPowerOfTwo(size))
        toplevel()->throwArgumentError(kTextureNotPowerOfTwo);
    if (size > kLargestCube)
        toplevel()->throwArgumentError(kCubeTooBig);
    if (streamingLevels < 0)
        toplevel()->throwError(vm::kClassError, kInvalidParam);
    if (streamingLevels >= levelCount(size, size))
        toplevel()->throwArgumentError(kStreamingLevels);
    return createResource(kCubeTextureClassId, "CubeTexture",
                          numberText(size) + " " + name + " " + flag(optimizeForRenderToTexture) + " " + numberText(streamingLevels));
}

vm::VMObject* Context3DObject::createRectangleTexture(int32_t width, int32_t height, vm::String* format, bool optimizeForRenderToTexture)
{
    checkLive();
    const std::string name = accepted(format, "textureFormat", kTextureFormats);
    if (width < 1 || height < 1)
        toplevel()->throwArgumentError(kTextureZero);
    return createResource(kRectangleTextureClassId, "RectangleTexture",
                          numberText(width) + " " + numberText(height) + " " + name + " " + flag(optimizeForRenderToTexture));
}

vm::VMObject* Context3DObject::createProgram()
{
    checkLive();
    return createResource(kProgram3DClassId, "Program3D", "");
}

vm::VMObject* Context3DObject::createVideoTexture()
{
    checkLive();
    return createResource(kVideoTextureClassId, "VideoTexture", "");
}

void Context3DObject::drawToBitmapData(vm::VMObject* destination)
{
    checkLive();
    playerToplevel()->checkNullArgument(destination, "destination");
    if (!configured_)
        return;
    auto* bitmap = static_cast<BitmapDataObject*>(destination);
    bitmap->validBitmap(false);
    perform("drawToBitmapData " + numberText(bitmap->width()) + " " + numberText(bitmap->height()));
}

void Context3DObject::setSamplerStateAt(int32_t sampler, vm::String* wrap, vm::String* filter, vm::String* mipfilter)
{
    std::string operation = "setSamplerStateAt " + numberText(sampler) + " " + accepted(wrap, "wrap", kWrapModes);
    operation += " " + accepted(filter, "filter", kFilters);
    operation += " " + accepted(mipfilter, "mipfilter", kMipFilters);
    perform(operation);
}

int32_t Context3DObject::get_backBufferWidth()
{
    return configured_ && !disposed_ && device_ ? device_->backBufferWidth() : 0;
}

int32_t Context3DObject::get_backBufferHeight()
{
    return configured_ && !disposed_ && device_ ? device_->backBufferHeight() : 0;
}

void Context3DObject::set_maxBackBufferWidth(int32_t width)
{
    width = std::max(width, 0);
    if (configured_ && !disposed_)
        width = std::max(width, requestedWidth_);
    maxBackBufferWidth_ = width;
}

void Context3DObject::set_maxBackBufferHeight(int32_t height)
{
    height = std::max(height, 0);
    if (configured_ && !disposed_)
        height = std::max(height, requestedHeight_);
    maxBackBufferHeight_ = height;
}

void Context3DObject::setFillMode(vm::String* fillMode)
{
    perform("setFillMode " + accepted(fillMode, "fillmode", kFillModes));
}

} // namespace api
