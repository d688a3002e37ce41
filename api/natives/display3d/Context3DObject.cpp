#include "api/natives/display3d/Context3DObject.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/display/Matrix3DObject.h"
#include "api/natives/display3d/Context3DScriptErrors.h"
#include "api/natives/display3d/Resource3DObject.h"
#include "api/natives/display3d/Stage3DObject.h"
#include "api/natives/display3d/Stage3DTelemetry.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/stage/StageObject.h"

#include "diagnostics/telemetry/Telemetry.h"
#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "stage3d/Context3DDevice.h"
#include "stage3d/DisposedContext3DDevice.h"
#include "stage3d/DrawValidation.h"
#include "stage3d/TextureFormat.h"

#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace api {

namespace {

constexpr int32_t kAcceptedValues = 2008;
constexpr int32_t kDisposed = 3694;
constexpr int32_t kInvalidParam = 2004;
constexpr int32_t kInvalidBitmapData = 2015;
constexpr int32_t kBadInputSize = 3669;
constexpr int32_t kBufferTooBig = 3670;
constexpr int32_t kBufferZero = 3671;
constexpr int32_t kBufferCreationFailed = 3672;
constexpr int32_t kTextureZero = 3681;
// The colour space a video texture names before its first frame.
constexpr int32_t kUnknownColourSpace = 5;
constexpr int32_t kTextureNotPowerOfTwo = 3682;
constexpr int32_t kTextureTooBig = 3683;
constexpr int32_t kTextureCreationFailed = 3684;
constexpr int32_t kTooManyDraws = 3690;
constexpr int32_t kResourceLimit = 3691;
constexpr int32_t kCubeTooBig = 3705;
constexpr int32_t kOperationFailed = 3710;
constexpr int32_t kStreamingLevels = 3711;
constexpr int32_t kStandardOnly = 3724;
constexpr int32_t kCompressedTooSmall = 3745;
constexpr int32_t kFormatProfile = 3759;
constexpr int32_t kRectangleFormat = 3762;
constexpr int32_t kBaselineOnlyOld = 3765;
constexpr int32_t kRectangleTooBig = 3766;
constexpr int32_t kColorOutputIndex = 3770;
constexpr int32_t kSurface2D = 3771;
constexpr int32_t kSurfaceCube = 3772;
constexpr int32_t kSurfaceRectangle = 3773;
constexpr int32_t kStandardOrAbove = 3779;
constexpr int32_t kBackBufferWidth = 3780;
constexpr int32_t kBackBufferHeight = 3781;
constexpr int32_t kBaselineOrAbove = 3782;
constexpr int32_t kSmallestBackBuffer = 32;
constexpr int32_t kLargestIndexCount = 0xF0000;
constexpr int32_t kLargestVertexCount = 65535;
constexpr int32_t kLargestVertexSize = 64;
constexpr int32_t kLargestCube = 1024;
constexpr int32_t kLargestAntiAlias = 8;
constexpr int32_t kFirstCheckedBackBufferVersion = 30;
constexpr int32_t kFirstRenderTargetAntiAliasVersion = 36;

const char* const kProfileNames[6] = {"baselineConstrained", "baseline", "baselineExtended", "standardConstrained", "standard", "standardExtended"};
const char* const kProfileSuffixes[6] = {" (Baseline Constrained)", "", " (Baseline Extended)", " (Standard Constrained)", " (Standard)",
                                         " (Standard Extended)"};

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
Resource3DHandle& handleOf(vm::VMObject* object)
{
    return isTexture(object) ? static_cast<Texture3DObject*>(object)->handle() : static_cast<Resource3DObject*>(object)->handle();
}

// The live device resource of a script resource, null for null or one that is gone.
template <class Resource> Resource* liveResource(vm::VMObject* object)
{
    return object ? static_cast<Resource*>(handleOf(object).live()) : nullptr;
}

double numberProperty(vm::Toplevel* toplevel, vm::VMObject* object, const char* name)
{
    return object->core()->atomToNumber(toplevel->getPublicProperty(object->toAtom(), object->core()->internConstantString(name)));
}

bool isPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

bool isCompressedForStatistics(int32_t format)
{
    return format == 6 || format == 8 || format == 12 || format == 13;
}

} // namespace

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

Context3DObject::Context3DObject(vm::VTable* vtable, vm::VMObject* delegate)
    : EventDispatcherObject(vtable, delegate), device_(std::make_unique<stage3d::DisposedContext3DDevice>(false)),
      pendingTextures_(vtable->core()->collector()), pendingCubeTextures_(vtable->core()->collector()),
      unannouncedVideoTextures_(vtable->core()->collector())
{
}

Context3DObject::~Context3DObject()
{
    gc::RCObject::clearSlot(&stage3D_);
}

void Context3DObject::bindDevice(Stage3DObject* stage3D, std::unique_ptr<stage3d::Context3DDevice> device,
                                 const stage3d::CompatibilityFlags* flags)
{
    device_ = std::move(device);
    bound_ = device_ != nullptr;
    if (!device_)
        device_ = std::make_unique<stage3d::DisposedContext3DDevice>(false);
    gc::GC::writeBarrierRC(collector(), this, &stage3D_, stage3D);
    device_->applyCompatibilityFlags(flags);
    if (diag::Telemetry* telemetry = Stage3DTelemetry::connected(core()))
        telemetry->sendValue(".platform.3d.driverinfo", driverInfoText().c_str());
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

void Context3DObject::reportFailedCommand()
{
    Context3DScriptErrors errors(playerToplevel());
    stage3d::validateDraw(*device_, device_->state(), &errors);
    toplevel()->throwError(vm::kClassError, kOperationFailed);
}


namespace {

using Name = Context3DName;
constexpr Name kProgramTypes[] = {{"vertex", 0}, {"fragment", 1}};
constexpr Name kBufferUsages[] = {{"staticDraw", 0}, {"dynamicDraw", 1}};
constexpr Name kVertexFormats[] = {{"float1", 16}, {"float2", 32}, {"float3", 48}, {"float4", 64}, {"bytes4", 65}, {"rgba", 65}};
constexpr Name kBlendFactors[] = {{"zero", 0},
                                  {"one", 1},
                                  {"sourceColor", 2},
                                  {"sourceAlpha", 3},
                                  {"oneMinusSourceAlpha", 4},
                                  {"oneMinusSourceColor", 5},
                                  {"destinationColor", 6},
                                  {"destinationAlpha", 7},
                                  {"oneMinusDestinationAlpha", 8},
                                  {"oneMinusDestinationColor", 9}};
constexpr Name kCompareModes[] = {{"always", 0}, {"never", 1},        {"less", 2},    {"lessEqual", 3},
                                  {"equal", 4},  {"greaterEqual", 5}, {"greater", 6}, {"notEqual", 7}};
constexpr Name kTriangleFaces[] = {{"none", 0}, {"front", 1}, {"back", 2}, {"frontAndBack", 3}};
constexpr Name kStencilActions[] = {{"keep", 0},   {"zero", 1},          {"incrementSaturate", 2}, {"decrementSaturate", 3},
                                    {"invert", 4}, {"incrementWrap", 5}, {"decrementWrap", 6},     {"set", 7}};
constexpr Name kWrapModes[] = {{"clamp", 0}, {"repeat", 1}, {"clamp_u_repeat_v", 2}, {"repeat_u_clamp_v", 3}};
constexpr Name kFilters[] = {{"nearest", 0},       {"linear", 1},        {"anisotropic2x", 2},
                             {"anisotropic4x", 3}, {"anisotropic8x", 4}, {"anisotropic16x", 5}};
constexpr Name kMipFilters[] = {{"mipnone", 0}, {"mipnearest", 1}, {"miplinear", 2}};
constexpr Name kFillModes[] = {{"solid", 1}, {"wireframe", 2}};
constexpr Name kTextureFormats[] = {{"bgra", 1},
                                    {"rgbaHalfFloat", 2},
                                    {"rgFloat", 3},
                                    {"rgbaFloat", 4},
                                    {"rFloat", 5},
                                    {"compressed", 6},
                                    {"rgHalfFloat", 7},
                                    {"compressedAlpha", 8},
                                    {"bgrPacked565", 9},
                                    {"bgraPacked4444", 10},
                                    {"bgraSRGB", 11},
                                    {"compressedSRGB", 12},
                                    {"compressedAlphaSRGB", 13},
                                    {"compressedYCoCgAlpha", 14},
                                    {"compressedYCoCgAlphaSRGB", 15}};

using Member = Stage3DTelemetry::Member;

// A method's report: its metric ".3d.as.Context3D.<method>" carries a "Context3D_<method>" record.
struct CallRecord {
    const char* metric;
    diag::TelemetryStaticTraits recordClass;
};

void captureCall(vm::VMCore* core, const CallRecord& record, std::initializer_list<Member> members)
{
    Stage3DTelemetry::capture(core, record.metric, record.recordClass, members);
}

template <size_t N>
constexpr CallRecord callRecord(const char* metric, const char* name, const char* const (&members)[N])
{
    return {metric, stage3DRecordClass(name, members)};
}

constexpr const char* kCallConfigureMembers[] = {"width", "height", "antialias", "depthstencil"};
constexpr const char* kCallClearMembers[] = {"red", "green", "blue", "alpha", "depth", "stencil", "mask"};
constexpr const char* kCallDrawMembers[] = {"indexBufferId", "firstIndex", "numTriangles"};
constexpr const char* kCallNoMembers[] = {nullptr};
constexpr const char* kCallProgramMembers[] = {"programId"};
constexpr const char* kCallVertexBufferMembers[] = {"index", "vertexBufferId", "bufferOffset", "format"};
constexpr const char* kCallConstantsMembers[] = {"programType", "firstRegister", "data", "numRegisters"};
constexpr const char* kCallIndexBufferMembers[] = {"count", "resultId"};
constexpr const char* kCallCreateVertexBufferMembers[] = {"count", "dwordsPerVertex", "resultId"};
constexpr const char* kCallResultMembers[] = {"resultId"};
constexpr const char* kCallTextureMembers[] = {"width", "height", "format", "optimizeForRenderToTexture", "streamingLevels", "resultId"};
constexpr const char* kCallCubeMembers[] = {"size", "format", "optimizeForRenderToTexture", "streamingLevels", "resultId"};
constexpr const char* kCallRectangleMembers[] = {"width", "height", "format", "optimizeForRenderToTexture", "resultId"};
constexpr const char* kCallTextureAtMembers[] = {"sampler", "textureId"};
constexpr const char* kCallSamplerMembers[] = {"sampler", "wrapi", "filteri", "mipfilteri"};
constexpr const char* kCallRenderToTextureMembers[] = {"textureId", "enableDepthAndStencil", "surfaceSelector", "antiAlias", "coloroutputindex"};
constexpr const char* kCallBlendMembers[] = {"sourceFactor", "destFactor"};
constexpr const char* kCallColorMaskMembers[] = {"red", "green", "blue", "alpha"};
constexpr const char* kCallDepthTestMembers[] = {"depthMask", "passCompareMode"};
constexpr const char* kCallCullingMembers[] = {"triangleFaceToCull"};
constexpr const char* kCallStencilActionsMembers[] = {"triangleFace", "compareMode", "actionOnBothPass", "actionOnDepthFail",
                                                  "actionOnDepthPassStencilFail"};
constexpr const char* kCallStencilReferenceMembers[] = {"referenceValue", "readMask", "writeMask"};
constexpr const char* kCallScissorMembers[] = {"x", "y", "w", "h"};

const CallRecord kConfigureCall = callRecord(".3d.as.Context3D.configureBackBuffer", "Context3D_configureBackBuffer", kCallConfigureMembers);
const CallRecord kClearCall = callRecord(".3d.as.Context3D.clear", "Context3D_clear", kCallClearMembers);
const CallRecord kDrawCall = callRecord(".3d.as.Context3D.drawTriangles", "Context3D_drawTriangles", kCallDrawMembers);
const CallRecord kPresentCall {".3d.as.Context3D.present", diag::TelemetryStaticTraits("Context3D_present", kCallNoMembers, 0)};
const CallRecord kDrawToBitmapCall {".3d.as.Context3D.drawToBitmapData",
                                    diag::TelemetryStaticTraits("Context3D_drawToBitmapData", kCallNoMembers, 0)};
const CallRecord kSetProgramCall = callRecord(".3d.as.Context3D.setProgram", "Context3D_setProgram", kCallProgramMembers);
const CallRecord kVertexBufferCall = callRecord(".3d.as.Context3D.setVertexBufferAt", "Context3D_setVertexBufferAt", kCallVertexBufferMembers);
const CallRecord kConstantsDoubleCall =
    callRecord(".3d.as.Context3D.setProgramConstantsDouble", "Context3D_setProgramConstantsDouble", kCallConstantsMembers);
const CallRecord kConstantsCall = callRecord(".3d.as.Context3D.setProgramConstants", "Context3D_setProgramConstants", kCallConstantsMembers);
const CallRecord kCreateIndexBufferCall =
    callRecord(".3d.as.Context3D.createIndexBuffer", "Context3D_createIndexBuffer", kCallIndexBufferMembers);
const CallRecord kCreateVertexBufferCall =
    callRecord(".3d.as.Context3D.createVertexBuffer", "Context3D_createVertexBuffer", kCallCreateVertexBufferMembers);
const CallRecord kCreateProgramCall = callRecord(".3d.as.Context3D.createProgram", "Context3D_createProgram", kCallResultMembers);
const CallRecord kCreateTextureCall = callRecord(".3d.as.Context3D.createTexture", "Context3D_createTexture", kCallTextureMembers);
const CallRecord kCreateCubeCall = callRecord(".3d.as.Context3D.createCubeTexture", "Context3D_createCubeTexture", kCallCubeMembers);
const CallRecord kCreateRectangleCall =
    callRecord(".3d.as.Context3D.createRectangleTexture", "Context3D_createRectangleTexture", kCallRectangleMembers);
const CallRecord kTextureAtCall = callRecord(".3d.as.Context3D.setTextureAt", "Context3D_setTextureAt", kCallTextureAtMembers);
const CallRecord kSamplerCall = callRecord(".3d.as.Context3D.setSamplerStateAt", "Context3D_setSamplerStateAt", kCallSamplerMembers);
const CallRecord kRenderToTextureCall =
    callRecord(".3d.as.Context3D.setRenderToTexture", "Context3D_setRenderToTexture", kCallRenderToTextureMembers);
const CallRecord kBlendCall = callRecord(".3d.as.Context3D.setBlendFactors", "Context3D_setBlendFactors", kCallBlendMembers);
const CallRecord kColorMaskCall = callRecord(".3d.as.Context3D.setColorMask", "Context3D_setColorMask", kCallColorMaskMembers);
const CallRecord kDepthTestCall = callRecord(".3d.as.Context3D.setDepthTest", "Context3D_setDepthTest", kCallDepthTestMembers);
const CallRecord kCullingCall = callRecord(".3d.as.Context3D.setCulling", "Context3D_setCulling", kCallCullingMembers);
const CallRecord kStencilActionsCall =
    callRecord(".3d.as.Context3D.setStencilActions", "Context3D_setStencilActions", kCallStencilActionsMembers);
const CallRecord kStencilReferenceCall =
    callRecord(".3d.as.Context3D.setStencilReferenceValue", "Context3D_setStencilReferenceValue", kCallStencilReferenceMembers);
const CallRecord kScissorCall = callRecord(".3d.as.Context3D.setScissorRectangle", "Context3D_setScissorRectangle", kCallScissorMembers);

} // namespace

int32_t Context3DObject::accepted(vm::String* value, const char* parameter, std::span<const Context3DName> names)
{
    playerToplevel()->checkNullArgument(value, parameter);
    const std::string name = SoundScript::utf8(value);
    for (const Context3DName& entry : names)
        if (name == entry.name)
            return entry.code;
    playerToplevel()->throwArgumentError(kAcceptedValues, core()->internConstantString(parameter));
}

vm::String* Context3DObject::get_driverInfo()
{
    const std::string& text = driverInfoText();
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

const std::string& Context3DObject::driverInfoText()
{
    if (disposed_ || !bound_) {
        if (driverInfoState_ != 2) {
            driverInfo_ = "Disposed";
            driverInfoState_ = 2;
        }
    } else if (driverInfoState_ != 1) {
        driverInfo_.clear();
        device_->driverInfo(driverInfo_);
        if (Stage3DObject* stage3D = stage3D_) {
            const int32_t mode = stage3D->viewRenderMode();
            const int32_t profile = device_->profile();
            if (mode == 0 || mode == 1 || mode == 4 || mode == 5)
                driverInfo_ += " (Embedded)";
            else if ((mode == 2 || mode == 3) && profile >= 0 && profile <= 5)
                driverInfo_ += kProfileSuffixes[profile];
        }
        driverInfoState_ = 1;
    }
    return driverInfo_;
}

vm::String* Context3DObject::get_profile()
{
    const int32_t profile = device_->profile();
    return profile >= 0 && profile <= 5 ? core()->internConstantString(kProfileNames[profile]) : nullptr;
}

void Context3DObject::addPendingUpload(Texture3DObject* texture, bool cube)
{
    vm::RCList<Texture3DObject>& list = cube ? pendingCubeTextures_ : pendingTextures_;
    if (list.indexOf(texture) < 0)
        list.add(texture);
}

void Context3DObject::advancePendingUploads()
{
    for (vm::RCList<Texture3DObject>* list : {&pendingTextures_, &pendingCubeTextures_}) {
        // A listener may dispose the context or start other uploads: the list is read afresh
        // after every report, and a texture leaves it before it is reported.
        uint32_t i = 0;
        while (i < list->length()) {
            Texture3DObject* texture = list->get(i);
            if (texture->decoding() || texture->finishUpload()) {
                ++i;
                continue;
            }
            list->removeAt(i);
            texture->reportUpload();
        }
    }
}

void Context3DObject::cancelPendingUploads()
{
    for (vm::RCList<Texture3DObject>* list : {&pendingTextures_, &pendingCubeTextures_}) {
        for (uint32_t i = 0; i < list->length(); ++i)
            list->get(i)->stopWorker();
        list->clear();
    }
}

void Context3DObject::announceVideoTextures()
{
    // A listener may create more: those wait for the next frame.
    const uint32_t count = unannouncedVideoTextures_.length();
    for (uint32_t i = 0; i < count && unannouncedVideoTextures_.length() != 0; ++i) {
        Texture3DObject* texture = unannouncedVideoTextures_.get(0);
        unannouncedVideoTextures_.removeAt(0);
        if (!texture->handle().disposed())
            texture->dispatchRenderState(0, kUnknownColourSpace, nullptr);
    }
}

void Context3DObject::dispose(bool recreate)
{
    cancelPendingUploads();
    unannouncedVideoTextures_.clear();
    disposed_ = true;
    // Deleting the device detaches every resource it made; their script objects then see 3694.
    device_.reset();
    device_ = std::make_unique<stage3d::DisposedContext3DDevice>(true);
    if (!device_->initialize())
        toplevel()->throwError(vm::kClassError, kOperationFailed);
    if (Stage3DObject* stage3D = stage3D_) {
        stage3D->contextDisposed(recreate);
        gc::RCObject::clearSlot(&stage3D_);
    }
}

void Context3DObject::setScale(int32_t component, float value)
{
    if (value <= 0)
        return;
    scale_[component] = value;
    scale_[2] = scale_[0] * scale_[1];
}

void Context3DObject::configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias, bool enableDepthAndStencil,
                                          bool wantsBestResolution, bool wantsBestResolutionOnBrowserZoom)
{
    antiAlias = std::clamp(antiAlias, 0, kLargestAntiAlias);
    checkLive();
    requested_ = true;
    requestedWidth_ = width;
    requestedHeight_ = height;
    scale_[0] = scale_[1] = scale_[2] = 1.0f;
    int32_t w = width;
    int32_t h = height;
    const int32_t maxWidth = device_->maxBackBufferWidth();
    const int32_t maxHeight = device_->maxBackBufferHeight();
    StageObject* stage = stage3D_ ? stage3D_->stage() : nullptr;
    if (width <= maxWidth && height <= maxHeight && (wantsBestResolution || wantsBestResolutionOnBrowserZoom) && stage) {
        // The stage's scale record: the screen's contents scale, and no browser zoom on this host.
        const float stageScale = float(stage->get_contentsScaleFactor());
        const float stageZoom = 1.0f;
        if (wantsBestResolution)
            setScale(0, stageScale);
        if (wantsBestResolutionOnBrowserZoom) {
            const double a = std::nearbyint(width * double(scale_[2]));
            const double b = std::nearbyint(height * double(scale_[2]));
            if (a > maxWidth || b > maxHeight) {
                setScale(0, a < b ? float(maxHeight) / float(height) : float(maxWidth) / float(width));
            } else {
                setScale(1, stageZoom);
                const double m = std::nearbyint(width * double(scale_[2]));
                const double n = std::nearbyint(height * double(scale_[2]));
                if (m > maxWidth || n > maxHeight)
                    setScale(1, m < n ? float(maxHeight / b) : float(maxWidth / a));
                else if (m < kSmallestBackBuffer || n < kSmallestBackBuffer)
                    setScale(1, float(kSmallestBackBuffer / (m > n ? b : a)));
            }
        }
        w = int32_t(std::nearbyint(width * double(scale_[2])));
        h = int32_t(std::nearbyint(height * double(scale_[2])));
    }
    configured_ = device_->configureBackBuffer(w, h, antiAlias, enableDepthAndStencil, scale_[0], scale_[1]);
    widthFits_ = device_->widthFits(w);
    heightFits_ = device_->heightFits(h);
    if (stage3D_)
        stage3D_->updateLayout();
    if (SoundScript::contentVersion(playerToplevel()) >= kFirstCheckedBackBufferVersion) {
        vm::String* smallest = core()->internInt(kSmallestBackBuffer);
        if (!widthFits_)
            toplevel()->throwError(vm::kClassError, kBackBufferWidth, smallest, core()->internInt(device_->maxBackBufferWidth()));
        if (!heightFits_)
            toplevel()->throwError(vm::kClassError, kBackBufferHeight, smallest, core()->internInt(device_->maxBackBufferHeight()));
    }
    if (!configured_)
        toplevel()->throwError(vm::kClassError, kBadInputSize);
    captureCall(core(), kConfigureCall,
                {Member::ofInt32(width), Member::ofInt32(height), Member::ofInt32(antiAlias), Member::ofBool(enableDepthAndStencil)});
}

void Context3DObject::clear(double red, double green, double blue, double alpha, double depth, uint32_t stencil, uint32_t mask)
{
    if (!liveForDrawing())
        return;
    depth = std::clamp(depth, 0.0, 1.0);
    stencil = std::min(stencil, 255u);
    captureCall(core(), kClearCall,
                {Member::ofDouble(red), Member::ofDouble(green), Member::ofDouble(blue), Member::ofDouble(alpha), Member::ofDouble(depth),
                 Member::ofUint32(stencil), Member::ofUint32(mask)});
    if (!device_->clear(stencil, mask, float(red), float(green), float(blue), float(alpha), float(depth)) && errorChecking_)
        reportFailedCommand();
}

void Context3DObject::drawTriangles(vm::VMObject* indexBuffer, int32_t firstIndex, int32_t numTriangles)
{
    if (!liveForDrawing())
        return;
    playerToplevel()->checkNullArgument(indexBuffer, "indexBuffer");
    if (!device_->countDrawCall()) {
        if (errorChecking_)
            toplevel()->throwError(vm::kClassError, kTooManyDraws);
        return;
    }
    captureCall(core(), kDrawCall, {Member::ofIdentity(indexBuffer), Member::ofInt32(firstIndex), Member::ofInt32(numTriangles)});
    if (!device_->drawTriangles(liveResource<stage3d::IndexBufferResource>(indexBuffer), numTriangles, firstIndex) && errorChecking_)
        reportFailedCommand();
}

void Context3DObject::present()
{
    if (!liveForDrawing())
        return;
    Context3DScriptErrors errors(playerToplevel());
    bool firstAfterClear = false;
    stage3d::Context3DDevice* device = device_.get();
    Stage3DTelemetry::sendResourceMetrics(core(), *device);
    device->presentFrame(errorChecking_, &errors, firstAfterClear);
    captureCall(core(), kPresentCall, {});
    if (Stage3DObject* stage3D = stage3D_)
        stage3D->afterPresent(device, firstAfterClear);
}

void Context3DObject::setProgram(vm::VMObject* program)
{
    device_->setProgram(liveResource<stage3d::ProgramResource>(program));
    captureCall(core(), kSetProgramCall, {Member::ofIdentity(program)});
}

void Context3DObject::setProgramConstantsFromVector(vm::String* programType, int32_t firstRegister, vm::VMObject* data, int32_t numRegisters)
{
    playerToplevel()->checkNullArgument(data, "data");
    auto* vector = static_cast<vm::TypedVectorObject*>(data);
    const int32_t available = int32_t(vector->getLength() / 4);
    if (numRegisters >= 0 && numRegisters > available)
        toplevel()->throwRangeError(kBadInputSize);
    if (numRegisters < 0)
        numRegisters = available;
    const int32_t type = accepted(programType, "programType", kProgramTypes);
    std::vector<double> values(size_t(numRegisters) * 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = core()->atomToNumber(vector->elementAt(uint32_t(i)));
    Context3DScriptErrors errors(playerToplevel());
    device_->setProgramConstantsFromDoubles(type, firstRegister, values.data(), numRegisters, &errors);
    captureCall(core(), kConstantsDoubleCall, {Member::ofInt32(type), Member::ofUint32(uint32_t(firstRegister)),
                                        Member::ofBytes(values.data(), uint32_t(values.size() * sizeof(double))),
                                        Member::ofUint32(uint32_t(numRegisters))});
}

void Context3DObject::setProgramConstantsFromMatrix(vm::String* programType, int32_t firstRegister, vm::VMObject* matrix, bool transposed)
{
    playerToplevel()->checkNullArgument(matrix, "matrix");
    const int32_t type = accepted(programType, "programType", kProgramTypes);
    const float* raw = static_cast<Matrix3DObject*>(matrix)->matrix.m;
    float values[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            values[i * 4 + j] = transposed ? raw[j * 4 + i] : raw[i * 4 + j];
    Context3DScriptErrors errors(playerToplevel());
    device_->setProgramConstantsFromFloats(type, firstRegister, values, 4, &errors);
    captureCall(core(), kConstantsCall,
                {Member::ofInt32(type), Member::ofUint32(uint32_t(firstRegister)), Member::ofBytes(values, sizeof values), Member::ofUint32(4)});
}

void Context3DObject::setProgramConstantsFromByteArray(vm::String* programType, int32_t firstRegister, int32_t numRegisters,
                                                       vm::VMObject* data, uint32_t byteArrayOffset)
{
    playerToplevel()->checkNullArgument(data, "data");
    const int32_t type = accepted(programType, "programType", kProgramTypes);
    vm::ByteArray& bytes = static_cast<vm::ByteArrayObject*>(data)->bytes();
    const uint32_t length = bytes.length();
    if (byteArrayOffset >= length || uint64_t(length - byteArrayOffset) < uint64_t(uint32_t(numRegisters)) * 16)
        toplevel()->throwRangeError(kBadInputSize);
    std::vector<float> values(size_t(numRegisters) * 4);
    std::memcpy(values.data(), bytes.data() + byteArrayOffset, values.size() * sizeof(float));
    Context3DScriptErrors errors(playerToplevel());
    device_->setProgramConstantsFromFloats(type, firstRegister, values.data(), numRegisters, &errors);
    captureCall(core(), kConstantsCall, {Member::ofInt32(type), Member::ofUint32(uint32_t(firstRegister)),
                                  Member::ofBytes(values.data(), uint32_t(values.size() * sizeof(float))),
                                  Member::ofUint32(uint32_t(numRegisters))});
}

void Context3DObject::setVertexBufferAt(int32_t index, vm::VMObject* buffer, int32_t bufferOffset, vm::String* format)
{
    Context3DScriptErrors errors(playerToplevel());
    auto* resource = liveResource<stage3d::VertexBufferResource>(buffer);
    if (!resource) {
        device_->setVertexBufferAt(index, nullptr, 0, 0, &errors);
        captureCall(core(), kVertexBufferCall, {Member::ofInt32(index), Member::ofIdentity(nullptr), Member::ofInt32(0), Member::ofInt32(0)});
        return;
    }
    const int32_t code = accepted(format, "vertexStreamFormat", kVertexFormats);
    device_->setVertexBufferAt(index, resource, bufferOffset, code, &errors);
    captureCall(core(), kVertexBufferCall, {Member::ofInt32(index), Member::ofIdentity(buffer), Member::ofInt32(bufferOffset), Member::ofInt32(code)});
}

void Context3DObject::setBlendFactors(vm::String* sourceFactor, vm::String* destinationFactor)
{
    const int32_t source = accepted(sourceFactor, "sourceFactor", kBlendFactors);
    const int32_t destination = accepted(destinationFactor, "destinationFactor", kBlendFactors);
    device_->setBlendFactors(source, destination);
    captureCall(core(), kBlendCall, {Member::ofInt32(source), Member::ofInt32(destination)});
}

void Context3DObject::setColorMask(bool red, bool green, bool blue, bool alpha)
{
    device_->setColorMask(red, green, blue, alpha);
    captureCall(core(), kColorMaskCall, {Member::ofBool(red), Member::ofBool(green), Member::ofBool(blue), Member::ofBool(alpha)});
}

void Context3DObject::setDepthTest(bool depthMask, vm::String* passCompareMode)
{
    const int32_t compare = accepted(passCompareMode, "passCompareMode", kCompareModes);
    device_->setDepthTest(depthMask, compare);
    captureCall(core(), kDepthTestCall, {Member::ofBool(depthMask), Member::ofInt32(compare)});
}

void Context3DObject::bindTexture(int32_t sampler, vm::VMObject* texture)
{
    Context3DScriptErrors errors(playerToplevel());
    device_->setTextureAt(sampler, liveResource<stage3d::TextureResource>(texture), &errors);
    captureCall(core(), kTextureAtCall, {Member::ofInt32(sampler), Member::ofIdentity(texture)});
}

void Context3DObject::setRenderToBackBuffer()
{
    for (int32_t slot = 0; slot < 4; ++slot) {
        device_->setRenderToTexture(nullptr, false, 0, 0, slot);
        captureCall(core(), kRenderToTextureCall,
                    {Member::ofIdentity(nullptr), Member::ofBool(false), Member::ofUint32(0), Member::ofUint32(0), Member::ofUint32(uint32_t(slot))});
    }
}

void Context3DObject::setRenderToTextureInternal(vm::VMObject* texture, int32_t textureType, bool enableDepthAndStencil, int32_t antiAlias,
                                                 int32_t surfaceSelector, int32_t colorOutputIndex)
{
    antiAlias = std::clamp(antiAlias, 0, kLargestAntiAlias);
    const int32_t version = SoundScript::contentVersion(playerToplevel());
    if (version < kFirstRenderTargetAntiAliasVersion)
        antiAlias = 0;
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
    if (colorOutputIndex >= 1 && device_->profile() <= 3)
        toplevel()->throwArgumentError(version >= kFirstCheckedBackBufferVersion ? kStandardOrAbove : kStandardOnly);
    device_->setRenderToTexture(liveResource<stage3d::TextureResource>(texture), enableDepthAndStencil, surfaceSelector, antiAlias,
                                colorOutputIndex);
    captureCall(core(), kRenderToTextureCall,
                {Member::ofIdentity(texture), Member::ofBool(enableDepthAndStencil), Member::ofUint32(uint32_t(surfaceSelector)),
                 Member::ofUint32(uint32_t(antiAlias)), Member::ofUint32(uint32_t(colorOutputIndex))});
}

void Context3DObject::setCulling(vm::String* triangleFaceToCull)
{
    const int32_t face = accepted(triangleFaceToCull, "triangleFaceToCull", kTriangleFaces);
    device_->setCulling(face);
    captureCall(core(), kCullingCall, {Member::ofUint32(uint32_t(face))});
}

void Context3DObject::setStencilActions(vm::String* triangleFace, vm::String* compareMode, vm::String* actionOnBothPass,
                                        vm::String* actionOnDepthFail, vm::String* actionOnDepthPassStencilFail)
{
    const int32_t face = accepted(triangleFace, "triangleFace", kTriangleFaces);
    const int32_t compare = accepted(compareMode, "compareMode", kCompareModes);
    const int32_t bothPass = accepted(actionOnBothPass, "actionOnBothPass", kStencilActions);
    const int32_t depthFail = accepted(actionOnDepthFail, "actionOnDepthFail", kStencilActions);
    const int32_t stencilFail = accepted(actionOnDepthPassStencilFail, "actionOnDepthPassStencilFail", kStencilActions);
    device_->setStencilActions(face, compare, bothPass, depthFail, stencilFail);
    captureCall(core(), kStencilActionsCall,
                {Member::ofUint32(uint32_t(face)), Member::ofUint32(uint32_t(compare)), Member::ofUint32(uint32_t(bothPass)),
                 Member::ofUint32(uint32_t(depthFail)), Member::ofUint32(uint32_t(stencilFail))});
}

void Context3DObject::setStencilReferenceValue(uint32_t referenceValue, uint32_t readMask, uint32_t writeMask)
{
    device_->setStencilReferenceValue(referenceValue, readMask, writeMask);
    captureCall(core(), kStencilReferenceCall, {Member::ofUint32(referenceValue), Member::ofUint32(readMask), Member::ofUint32(writeMask)});
}

void Context3DObject::setScissorRectangle(vm::VMObject* rectangle)
{
    if (!rectangle) {
        device_->setScissorRectangle(0, 0, 0, 0);
        captureCall(core(), kScissorCall, {Member::ofInt32(0), Member::ofInt32(0), Member::ofInt32(0), Member::ofInt32(0)});
        return;
    }
    vm::Toplevel* toplevel = this->toplevel();
    const double x = numberProperty(toplevel, rectangle, "x"), y = numberProperty(toplevel, rectangle, "y");
    const double width = numberProperty(toplevel, rectangle, "width"), height = numberProperty(toplevel, rectangle, "height");
    const double left = std::nearbyint(x), top = std::nearbyint(y);
    const double right = std::nearbyint(x + width), bottom = std::nearbyint(y + height);
    device_->setScissorRectangle(int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top));
    captureCall(core(), kScissorCall, {Member::ofInt32(int32_t(left)), Member::ofInt32(int32_t(top)), Member::ofInt32(int32_t(right - left)),
                                Member::ofInt32(int32_t(bottom - top))});
}

void Context3DObject::charge(int32_t kind, uint64_t bytes)
{
    if (!device_->chargeResource(kind, bytes))
        toplevel()->throwError(vm::kClassError, kResourceLimit);
}

vm::VMObject* Context3DObject::wrapResource(int32_t classId, stage3d::Context3DResource* resource, uint64_t bufferCharge)
{
    vm::ClassClosure* resourceClass = playerToplevel()->playerClass(classId);
    vm::Atom argv[] = {resourceClass->toAtom()};
    vm::VMObject* object = static_cast<vm::VMObject*>(vm::atomPointer(resourceClass->construct(0, argv)));
    handleOf(object).adopt(resource, bufferCharge);
    if (isTexture(object))
        static_cast<Texture3DObject*>(object)->setContext(this);
    return object;
}

vm::VMObject* Context3DObject::wrapBuffer(int32_t classId, stage3d::Context3DResource* buffer, int32_t kind, uint64_t bytes)
{
    if (!buffer || !buffer->isReady()) {
        if (buffer)
            buffer->release();
        device_->releaseResourceCharge(kind, bytes);
        toplevel()->throwArgumentError(kBufferCreationFailed);
    }
    return wrapResource(classId, buffer, bytes);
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
    // Mapped before the charge, so that a bad name does not keep a charge for ever.
    const int32_t usage = accepted(bufferUsage, "bufferUsage", kBufferUsages);
    const uint64_t bytes = uint64_t(numVertices) * uint64_t(data32PerVertex) * 4;
    charge(stage3d::kVertexBufferKind, bytes);
    vm::VMObject* made =
        wrapBuffer(kVertexBuffer3DClassId, device_->createVertexBuffer(numVertices, data32PerVertex, usage), stage3d::kVertexBufferKind, bytes);
    captureCall(core(), kCreateVertexBufferCall, {Member::ofInt32(numVertices), Member::ofInt32(data32PerVertex), Member::ofIdentity(made)});
    return made;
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
    const int32_t usage = accepted(bufferUsage, "bufferUsage", kBufferUsages);
    const uint64_t bytes = uint64_t(numIndices) * 2;
    charge(stage3d::kIndexBufferKind, bytes);
    vm::VMObject* made = wrapBuffer(kIndexBuffer3DClassId, device_->createIndexBuffer(numIndices, usage), stage3d::kIndexBufferKind, bytes);
    captureCall(core(), kCreateIndexBufferCall, {Member::ofInt32(numIndices), Member::ofIdentity(made)});
    return made;
}

vm::VMObject* Context3DObject::createTexture(int32_t width, int32_t height, vm::String* format, bool optimizeForRenderToTexture,
                                             int32_t streamingLevels)
{
    checkLive();
    const int32_t code = accepted(format, "textureFormat", kTextureFormats);
    const stage3d::TextureFormatInfo& info = stage3d::textureFormat(code);
    if (width < 1 || height < 1)
        toplevel()->throwArgumentError(kTextureZero);
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height))
        toplevel()->throwArgumentError(kTextureNotPowerOfTwo);
    const int32_t largest = device_->maxTextureSize();
    if (width > largest || height > largest)
        toplevel()->throwArgumentError(kTextureTooBig, core()->internInt(largest));
    if (device_->strictTextureChecks && (width < info.minimumSize || height < info.minimumSize))
        toplevel()->throwArgumentError(kCompressedTooSmall);
    if (info.minimumProfile > device_->profile())
        toplevel()->throwArgumentError(kFormatProfile);
    if (streamingLevels < 0)
        toplevel()->throwError(vm::kClassError, kInvalidParam);
    if (streamingLevels >= stage3d::mipLevelCount(uint32_t(width), uint32_t(height)))
        toplevel()->throwArgumentError(kStreamingLevels);
    const uint64_t bytes = stage3d::Context3DDevice::estimateTextureBytes(uint32_t(width), uint32_t(height), code, false);
    charge(stage3d::kTextureKind, bytes);
    if (isCompressedForStatistics(code))
        device_->chargeCompressed(0, bytes);
    const bool optimize = streamingLevels == 0 && optimizeForRenderToTexture && info.renderable;
    stage3d::Texture2DResource* texture = device_->createTexture(width, height, code, optimize, streamingLevels);
    if (texture)
        texture->setMemoryEstimate(bytes);
    vm::VMObject* made = wrapResource(kTextureClassId, texture, 0);
    captureCall(core(), kCreateTextureCall, {Member::ofInt32(width), Member::ofInt32(height), Member::ofInt32(code), Member::ofBool(optimize),
                                      Member::ofUint32(uint32_t(streamingLevels)), Member::ofIdentity(made)});
    return made;
}

vm::VMObject* Context3DObject::createCubeTexture(int32_t size, vm::String* format, bool optimizeForRenderToTexture, int32_t streamingLevels)
{
    checkLive();
    const int32_t code = accepted(format, "textureFormat", kTextureFormats);
    const stage3d::TextureFormatInfo& info = stage3d::textureFormat(code);
    if (size < 1)
        toplevel()->throwArgumentError(kTextureZero);
    if (!isPowerOfTwo(size))
        toplevel()->throwArgumentError(kTextureNotPowerOfTwo);
    if (size > kLargestCube)
        toplevel()->throwArgumentError(kCubeTooBig);
    if (device_->strictTextureChecks && size < info.minimumSize)
        toplevel()->throwArgumentError(kCompressedTooSmall);
    if (info.minimumProfile > device_->profile())
        toplevel()->throwArgumentError(kFormatProfile);
    if (streamingLevels < 0)
        toplevel()->throwError(vm::kClassError, kInvalidParam);
    if (streamingLevels >= stage3d::mipLevelCount(uint32_t(size), uint32_t(size)))
        toplevel()->throwArgumentError(kStreamingLevels);
    const uint64_t bytes = 6 * stage3d::Context3DDevice::estimateTextureBytes(uint32_t(size), uint32_t(size), code, false);
    charge(stage3d::kCubeTextureKind, bytes);
    if (isCompressedForStatistics(code))
        device_->chargeCompressed(1, bytes);
    const bool optimize = streamingLevels == 0 && optimizeForRenderToTexture && info.renderable;
    stage3d::CubeTextureResource* texture = device_->createCubeTexture(size, code, optimize, streamingLevels);
    if (texture)
        texture->setMemoryEstimate(bytes);
    vm::VMObject* made = wrapResource(kCubeTextureClassId, texture, 0);
    captureCall(core(), kCreateCubeCall,
                {Member::ofInt32(size), Member::ofInt32(code), Member::ofBool(optimize), Member::ofUint32(uint32_t(streamingLevels)),
                 Member::ofIdentity(made)});
    return made;
}

vm::VMObject* Context3DObject::createRectangleTexture(int32_t width, int32_t height, vm::String* format, bool optimizeForRenderToTexture)
{
    checkLive();
    const int32_t code = accepted(format, "textureFormat", kTextureFormats);
    const stage3d::TextureFormatInfo& info = stage3d::textureFormat(code);
    if (width < 1 || height < 1)
        toplevel()->throwArgumentError(kTextureZero);
    if (device_->profile() == 0)
        toplevel()->throwError(vm::kClassError,
                               SoundScript::contentVersion(playerToplevel()) < kFirstCheckedBackBufferVersion ? kBaselineOnlyOld : kBaselineOrAbove);
    if (info.minimumProfile > device_->profile())
        toplevel()->throwArgumentError(kFormatProfile);
    if (!info.renderable)
        toplevel()->throwArgumentError(kRectangleFormat);
    const int32_t largest = std::max(device_->maxTextureSize(), device_->maxBackBufferSize());
    if (width > largest || height > largest)
        toplevel()->throwArgumentError(kRectangleTooBig, core()->internInt(device_->maxTextureSize()));
    const uint64_t bytes = stage3d::Context3DDevice::estimateTextureBytes(uint32_t(width), uint32_t(height), code, true);
    charge(stage3d::kRectangleTextureKind, bytes);
    stage3d::RectangleTextureResource* texture = device_->createRectangleTexture(width, height, code, optimizeForRenderToTexture);
    if (texture)
        texture->setMemoryEstimate(bytes);
    vm::VMObject* made = wrapResource(kRectangleTextureClassId, texture, 0);
    captureCall(core(), kCreateRectangleCall, {Member::ofInt32(width), Member::ofInt32(height), Member::ofInt32(code),
                                        Member::ofBool(optimizeForRenderToTexture), Member::ofIdentity(made)});
    return made;
}

vm::VMObject* Context3DObject::createProgram()
{
    checkLive();
    charge(stage3d::kProgramKind, 1);
    vm::VMObject* made = wrapResource(kProgram3DClassId, device_->createProgram(), 0);
    captureCall(core(), kCreateProgramCall, {Member::ofIdentity(made)});
    return made;
}

vm::VMObject* Context3DObject::createVideoTexture()
{
    checkLive();
    charge(stage3d::kVideoTextureKind, 1);
    stage3d::VideoTextureResource* texture = device_->createVideoTexture();
    if (!texture) {
        device_->releaseResourceCharge(stage3d::kVideoTextureKind, 1);
        toplevel()->throwError(vm::kClassError, kTextureCreationFailed);
    }
    texture->setMemoryEstimate(1);
    vm::VMObject* object = wrapResource(kVideoTextureClassId, texture, 0);
    unannouncedVideoTextures_.add(static_cast<Texture3DObject*>(object));
    return object;
}

void Context3DObject::drawToBitmapData(vm::VMObject* destination)
{
    checkLive();
    playerToplevel()->checkNullArgument(destination, "destination");
    if (!configured_)
        return;
    auto* bitmapObject = static_cast<BitmapDataObject*>(destination);
    render::PlayerBitmapData& bitmap = bitmapObject->validBitmap(true);
    Context3DScriptErrors errors(playerToplevel());
    stage3d::validateForReadback(*device_, &errors);
    uint32_t* pixels = bitmap.pixelRow(0);
    if (!pixels)
        toplevel()->throwArgumentError(kInvalidBitmapData);
    const int32_t width = bitmap.width(), height = bitmap.height();
    const bool wasLocked = bitmap.locked();
    bitmap.setLocked(true);
    if (device_->drawToBitmap(pixels, width, height, bitmap.stride() * 4)) {
        const int32_t columns = std::min(width, device_->backBufferWidth());
        const int32_t rows = std::min(height, device_->backBufferHeight());
        // A read-back pixel is never more transparent than its brightest channel.
        for (int32_t y = 0; y < rows; ++y) {
            uint32_t* row = bitmap.pixelRow(y);
            for (int32_t x = 0; x < columns; ++x) {
                const uint32_t p = row[x];
                const uint32_t alpha = std::max({p >> 24, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
                row[x] = (p & 0x00FFFFFF) | alpha << 24;
            }
        }
        bitmap.setLocked(wasLocked);
        bitmapObject->announce(display::SRECT {0, columns, 0, rows});
    } else {
        bitmap.setLocked(wasLocked);
    }
    device_->resetDrawCallCount();
    captureCall(core(), kDrawToBitmapCall, {});
}

void Context3DObject::setSamplerStateAt(int32_t sampler, vm::String* wrap, vm::String* filter, vm::String* mipfilter)
{
    const int32_t wrapCode = accepted(wrap, "wrap", kWrapModes);
    const int32_t filterCode = accepted(filter, "filter", kFilters);
    const int32_t mipCode = accepted(mipfilter, "mipfilter", kMipFilters);
    Context3DScriptErrors errors(playerToplevel());
    device_->setSamplerStateAt(sampler, uint32_t(wrapCode), uint32_t(filterCode), uint32_t(mipCode), &errors);
    captureCall(core(), kSamplerCall, {Member::ofInt32(sampler), Member::ofInt32(wrapCode), Member::ofInt32(filterCode), Member::ofInt32(mipCode)});
}

int32_t Context3DObject::get_backBufferWidth()
{
    return configured_ && !disposed_ ? device_->backBufferWidth() : 0;
}

int32_t Context3DObject::get_backBufferHeight()
{
    return configured_ && !disposed_ ? device_->backBufferHeight() : 0;
}

int32_t Context3DObject::get_maxBackBufferWidth() const
{
    return device_->maxBackBufferWidth();
}

int32_t Context3DObject::get_maxBackBufferHeight() const
{
    return device_->maxBackBufferHeight();
}

void Context3DObject::set_maxBackBufferWidth(int32_t width)
{
    width = std::max(width, 0);
    if (configured_ && !disposed_)
        width = std::max(width, requestedWidth_);
    device_->setMaxBackBufferWidth(width);
}

void Context3DObject::set_maxBackBufferHeight(int32_t height)
{
    height = std::max(height, 0);
    if (configured_ && !disposed_)
        height = std::max(height, requestedHeight_);
    device_->setMaxBackBufferHeight(height);
}

void Context3DObject::setFillMode(vm::String* fillMode)
{
    device_->setFillMode(accepted(fillMode, "fillmode", kFillModes));
}

} // namespace api
