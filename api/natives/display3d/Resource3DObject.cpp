#include "api/natives/display3d/Resource3DObject.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/display3d/Context3DObject.h"
#include "api/natives/display3d/Context3DScriptErrors.h"
#include "api/natives/display3d/Stage3DTelemetry.h"
#include "api/natives/media/CameraObject.h"
#include "api/natives/net/NetStreamObject.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/media/StageVideoObject.h"
#include "api/natives/system/PlatformFactory.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "platform/ios/base/TSafeThread.h"
#include "player/core/script/PlayerErrorTexts.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "stage3d/Context3DDevice.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "stage3d/Context3DResource.h"
#include "stage3d/TextureFormat.h"
#include "stage3d/qtf/QtfReader.h"

#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace api {

namespace {

constexpr int32_t kResourceDisposed = 3694;
constexpr int32_t kBadUploadSize = 3669;
constexpr int32_t kBadCubeSide = 3673;
constexpr int32_t kBadMipLevel = 3674;
constexpr int32_t kTextureUploadFailed = 3675;
constexpr int32_t kTextureDecodingFailed = 3677;
constexpr int32_t kTextureNotSquare = 3678;
constexpr int32_t kTextureSizeMismatch = 3679;
// Containers with the extended header, and those of version 3 on, need content this new.
constexpr int32_t kExtendedContainerContent = 30;
constexpr int32_t kVersion3ContainerContent = 46;
constexpr int32_t kNoBitmapPixels = 2015;
constexpr int32_t kProgramNotLittleEndian = 3612;
constexpr int32_t kEmptyProgram = 3615;
constexpr int32_t kSharedBytesRefused = 3735;
// The thread kind of a texture's decoding worker.
constexpr int32_t kTextureWorkerKind = 128;

using Member = Stage3DTelemetry::Member;

constexpr const char* kProgramUploadMembers[] = {"programId", "vertexProgram", "fragmentProgram"};
constexpr const char* kProgramDisposeMembers[] = {"programId", "disposedByGC"};
constexpr const char* kIndexUploadMembers[] = {"indexBufferId", "source", "offset", "count"};
constexpr const char* kIndexDisposeMembers[] = {"indexBufferId", "disposedByGC"};
constexpr const char* kVertexUploadMembers[] = {"vertexBufferId", "src", "bytesPerVertex", "startVertex", "numVertices"};
constexpr const char* kVertexUploadDoubleMembers[] = {"vertexBufferId", "source", "startVertex", "countVertices"};
constexpr const char* kVertexDisposeMembers[] = {"vertexBufferId", "disposedByGC"};
const diag::TelemetryStaticTraits kProgramUpload = stage3DRecordClass("Program3D_upload", kProgramUploadMembers);
const diag::TelemetryStaticTraits kProgramDispose = stage3DRecordClass("Program3D_dispose", kProgramDisposeMembers);
const diag::TelemetryStaticTraits kIndexUpload16 = stage3DRecordClass("IndexBuffer3D_upload16", kIndexUploadMembers);
const diag::TelemetryStaticTraits kIndexUpload32 = stage3DRecordClass("IndexBuffer3D_upload32", kIndexUploadMembers);
const diag::TelemetryStaticTraits kIndexDispose = stage3DRecordClass("IndexBuffer3D_dispose", kIndexDisposeMembers);
const diag::TelemetryStaticTraits kVertexUpload = stage3DRecordClass("VertexBuffer3D_upload", kVertexUploadMembers);
const diag::TelemetryStaticTraits kVertexUploadDouble = stage3DRecordClass("VertexBuffer3D_uploadDouble", kVertexUploadDoubleMembers);
const diag::TelemetryStaticTraits kVertexDispose = stage3DRecordClass("VertexBuffer3D_dispose", kVertexDisposeMembers);
constexpr const char* kTextureUploadMembers[] = {"textureId", "srcdata", "srcbytesperline", "srcformat", "srccompressedformat",
                                                 "srcw", "srch", "inverted", "miplevel", "side"};
constexpr const char* kRectangleUploadMembers[] = {"textureId", "srcdata", "srcbytesperline", "srcformat", "srcw", "srch", "inverted"};
constexpr const char* kTextureMembers[] = {"textureId", "disposedByGC"};
const diag::TelemetryStaticTraits kTextureUpload("Texture3D_upload", kTextureUploadMembers, 9);
const diag::TelemetryStaticTraits kCubeUpload("CubeTexture3D_upload", kTextureUploadMembers, 10);
const diag::TelemetryStaticTraits kRectangleUpload = stage3DRecordClass("RectangleTexture3D_upload", kRectangleUploadMembers);
const diag::TelemetryStaticTraits kTextureBegin("Texture3D_beginFullUpload", kTextureMembers, 1);
const diag::TelemetryStaticTraits kTextureEnd("Texture3D_endFullUpload", kTextureMembers, 1);
const diag::TelemetryStaticTraits kCubeBegin("CubeTexture3D_beginFullUpload", kTextureMembers, 1);
const diag::TelemetryStaticTraits kCubeEnd("CubeTexture3D_endFullUpload", kTextureMembers, 1);
const diag::TelemetryStaticTraits kTextureDispose("Texture3D_dispose", kTextureMembers, 2);
const diag::TelemetryStaticTraits kCubeDispose("CubeTexture3D_dispose", kTextureMembers, 2);
const diag::TelemetryStaticTraits kRectangleDispose("RectangleTexture3D_dispose", kTextureMembers, 2);

} // namespace

void Resource3DHandle::adopt(stage3d::Context3DResource* resource, uint64_t bufferCharge)
{
    dispose();
    resource_ = resource;
    bufferCharge_ = bufferCharge;
}

stage3d::Context3DResource* Resource3DHandle::live() const
{
    return resource_ && resource_->owner() ? resource_ : nullptr;
}

stage3d::Context3DResource* Resource3DHandle::checkLive(vm::VMObject* owner) const
{
    stage3d::Context3DResource* resource = live();
    if (!resource)
        owner->toplevel()->throwError(vm::kClassError, kResourceDisposed);
    return resource;
}

void Resource3DHandle::dispose()
{
    stage3d::Context3DResource* resource = resource_;
    if (!resource)
        return;
    resource_ = nullptr;
    switch (resource->kind()) {
    case stage3d::kTextureKind:
    case stage3d::kCubeTextureKind:
    case stage3d::kRectangleTextureKind:
    case stage3d::kVideoTextureKind:
        static_cast<stage3d::TextureResource*>(resource)->releaseCharge();
        break;
    case stage3d::kProgramKind:
        static_cast<stage3d::ProgramResource*>(resource)->releaseCharge();
        break;
    default:
        if (resource->owner() && bufferCharge_ != 0)
            resource->owner()->releaseResourceCharge(resource->kind(), bufferCharge_);
        break;
    }
    bufferCharge_ = 0;
    resource->release();
}

Resource3DClass::Resource3DClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* Resource3DClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<Resource3DClass>(classVTable);
}

vm::VMObject* Resource3DClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<Resource3DObject>(classObject);
}

Resource3DObject::Resource3DObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

Resource3DObject::~Resource3DObject()
{
    reportDisposal(true);
}

void Resource3DObject::dispose()
{
    if (handle_.resource()) {
        reportDisposal(false);
        handle_.resource()->markChanged();
    }
    handle_.dispose();
}

void Resource3DObject::reportDisposal(bool byCollector)
{
    stage3d::Context3DResource* resource = handle_.resource();
    if (!resource)
        return;
    // A program's disposal goes under the vertex buffers' metric name; its record's class tells them apart.
    const char* metric = ".3d.as.VertexBuffer.dispose";
    const diag::TelemetryTraits* recordClass = &kVertexDispose;
    if (resource->kind() == stage3d::kProgramKind) {
        recordClass = &kProgramDispose;
    } else if (resource->kind() == stage3d::kIndexBufferKind) {
        metric = ".3d.as.IndexBuffer.dispose";
        recordClass = &kIndexDispose;
    }
    Stage3DTelemetry::capture(core(), metric, *recordClass, {Member::ofIdentity(this), Member::ofBool(byCollector)});
}

void Resource3DObject::upload(vm::VMObject* vertexProgram, vm::VMObject* fragmentProgram)
{
    // A disposed program has no resource left to take the code: the upload is dropped silently.
    if (handle_.disposed())
        return;
    auto* program = static_cast<stage3d::ProgramResource*>(handle_.checkLive(this));
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(vertexProgram, "source_vertex");
    toplevel->checkNullArgument(fragmentProgram, "source_fragment");
    vm::ByteArray& vertex = static_cast<vm::ByteArrayObject*>(vertexProgram)->bytes();
    vm::ByteArray& fragment = static_cast<vm::ByteArrayObject*>(fragmentProgram)->bytes();
    if (vertex.isSharedStorage() || fragment.isSharedStorage())
        toplevel->throwArgumentError(kSharedBytesRefused);
    if (vertex.length() == 0 || fragment.length() == 0)
        toplevel->throwArgumentError(kEmptyProgram);
    // Checked before any validation: the byte code's words are read little-endian.
    if (vertex.endian != vm::DataIOBase::kLittleEndian || fragment.endian != vm::DataIOBase::kLittleEndian)
        toplevel->throwArgumentError(kProgramNotLittleEndian);
    Stage3DTelemetry::capture(core(), ".3d.as.Program3D.upload", kProgramUpload,
                              {Member::ofIdentity(this), Member::ofBytes(vertex.data(), vertex.length()),
                               Member::ofBytes(fragment.data(), fragment.length())});
    Context3DScriptErrors errors(toplevel);
    program->upload(vertex.data(), vertex.length(), fragment.data(), fragment.length(), &errors);
}

void Resource3DObject::uploadFromVector(vm::VMObject* data, int32_t start, int32_t count)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(data, "data");
    // After dispose() uploads are dropped without a word.
    stage3d::Context3DResource* resource = handle_.resource();
    if (!resource)
        return;
    auto* vector = static_cast<vm::TypedVectorObject*>(data);
    if (resource->kind() == stage3d::kIndexBufferKind) {
        if (count < 0 || vector->getLength() < uint32_t(count))
            toplevel()->throwRangeError(kBadUploadSize);
        std::vector<uint32_t> values(static_cast<size_t>(count));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = uint32_t(core()->atomToInt32(vector->elementAt(uint32_t(i))));
        // Indices are drawn as 16 bits: a larger value would draw other vertices than asked for.
        if (std::any_of(values.begin(), values.end(), [](uint32_t value) { return value > 0xFFFF; }))
            toplevel()->throwRangeError(kBadUploadSize);
        auto* buffer = static_cast<stage3d::IndexBufferResource*>(handle_.checkLive(this));
        buffer->markChanged();
        buffer->stampChange();
        if (!buffer->missing.removeUploaded(uint32_t(start), uint32_t(count)))
            toplevel()->throwRangeError(kBadUploadSize);
        buffer->upload32(values.data(), uint32_t(start), uint32_t(count));
        Stage3DTelemetry::capture(core(), ".3d.as.IndexBuffer.upload32", kIndexUpload32,
                                  {Member::ofIdentity(this), Member::ofBytes(values.data(), uint32_t(values.size() * 4)),
                                   Member::ofInt32(start), Member::ofInt32(count)});
        return;
    }
    auto* buffer = static_cast<stage3d::VertexBufferResource*>(handle_.checkLive(this));
    const uint64_t needed = uint64_t(buffer->data32PerVertex) * uint64_t(uint32_t(count));
    if (count < 0 || vector->getLength() < needed)
        toplevel()->throwRangeError(kBadUploadSize);
    std::vector<double> values(static_cast<size_t>(needed));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = core()->atomToNumber(vector->elementAt(uint32_t(i)));
    buffer->markChanged();
    buffer->stampChange();
    if (!buffer->missing.removeUploaded(uint32_t(start), uint32_t(count)))
        toplevel()->throwRangeError(kBadUploadSize);
    buffer->uploadDoubles(values.data(), uint32_t(start), uint32_t(count));
    Stage3DTelemetry::capture(core(), ".3d.as.VertexBuffer.uploadDouble", kVertexUploadDouble,
                              {Member::ofIdentity(this), Member::ofBytes(values.data(), uint32_t(values.size() * 8)),
                               Member::ofInt32(start), Member::ofInt32(count)});
}

void Resource3DObject::uploadFromByteArray(vm::VMObject* data, int32_t byteArrayOffset, int32_t start, int32_t count)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(data, "data");
    stage3d::Context3DResource* resource = handle_.resource();
    if (!resource)
        return;
    handle_.checkLive(this);
    vm::ByteArray& bytes = static_cast<vm::ByteArrayObject*>(data)->bytes();
    const uint32_t length = bytes.length();
    const bool index = resource->kind() == stage3d::kIndexBufferKind;
    const uint64_t unit = index ? 2 : uint64_t(static_cast<stage3d::VertexBufferResource*>(resource)->data32PerVertex) * 4;
    if (byteArrayOffset < 0 || start < 0 || count < 0 || uint32_t(byteArrayOffset) >= length ||
        uint64_t(length - uint32_t(byteArrayOffset)) < unit * uint64_t(count))
        toplevel()->throwRangeError(kBadUploadSize);
    stage3d::MissingRangeList& missing = index ? static_cast<stage3d::IndexBufferResource*>(resource)->missing
                                               : static_cast<stage3d::VertexBufferResource*>(resource)->missing;
    if (!missing.removeUploaded(uint32_t(start), uint32_t(count)))
        toplevel()->throwRangeError(kBadUploadSize);
    resource->markChanged();
    resource->stampChange();
    // A private copy: the array's storage may move or be shared while GL reads it.
    std::vector<uint8_t> copy(bytes.data() + byteArrayOffset, bytes.data() + byteArrayOffset + unit * uint64_t(count));
    if (index) {
        std::vector<uint16_t> values(static_cast<size_t>(count));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = uint16_t(copy[i * 2] | copy[i * 2 + 1] << 8);
        static_cast<stage3d::IndexBufferResource*>(resource)->upload16(values.data(), uint32_t(start), uint32_t(count));
        Stage3DTelemetry::capture(core(), ".3d.as.IndexBuffer.upload16", kIndexUpload16,
                                  {Member::ofIdentity(this), Member::ofBytes(copy.data(), uint32_t(copy.size())),
                                   Member::ofUint32(uint32_t(start)), Member::ofUint32(uint32_t(count))});
    } else {
        static_cast<stage3d::VertexBufferResource*>(resource)->uploadBytes(copy.data(), uint32_t(unit), uint32_t(start), uint32_t(count));
        Stage3DTelemetry::capture(core(), ".3d.as.VertexBuffer.upload", kVertexUpload,
                                  {Member::ofIdentity(this), Member::ofBytes(copy.data(), uint32_t(copy.size())),
                                   Member::ofUint32(uint32_t(unit)), Member::ofUint32(uint32_t(start)),
                                   Member::ofUint32(uint32_t(count))});
    }
}

Texture3DClass::Texture3DClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* Texture3DClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<Texture3DClass>(classVTable);
}

vm::VMObject* Texture3DClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<Texture3DObject>(classObject);
}

Texture3DObject::Texture3DObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

Texture3DObject::~Texture3DObject()
{
    reportDisposal(true);
    detachCamera();
    detachStream();
    stopWorker();
    gc::RCObject::clearSlot(&context_);
    gc::RCObject::clearSlot(&stream_);
}

void Texture3DObject::setContext(Context3DObject* context)
{
    gc::GC::writeBarrierRC(collector(), this, &context_, context);
}

void Texture3DObject::stopWorker()
{
    if (worker_)
        worker_->stop(0x7FFFFFFF);
    reader_.reset();
    chosenSubformat_ = kKeepSubformat;
    const int32_t state = uploadState_.load(std::memory_order_acquire);
    if (state == kDecoding || state == kWaiting)
        uploadState_.store(kRejected, std::memory_order_release);
}

void Texture3DObject::dispose()
{
    detachCamera();
    // A platform player feeding the texture stops with it.
    detachStream();
    stopWorker();
    if (handle_.resource()) {
        reportDisposal(false);
        handle_.resource()->markChanged();
    }
    handle_.dispose();
}

void Texture3DObject::reportDisposal(bool byCollector)
{
    stage3d::Context3DResource* resource = handle_.resource();
    if (!resource)
        return;
    const char* metric = nullptr;
    const diag::TelemetryTraits* recordClass = nullptr;
    switch (resource->kind()) {
    case stage3d::kTextureKind:
        metric = ".3d.as.Texture.dispose";
        recordClass = &kTextureDispose;
        break;
    case stage3d::kCubeTextureKind:
        metric = ".3d.as.CubeTexture.dispose";
        recordClass = &kCubeDispose;
        break;
    case stage3d::kRectangleTextureKind:
        metric = ".3d.as.RectangleTexture.dispose";
        recordClass = &kRectangleDispose;
        break;
    default:
        return;
    }
    Stage3DTelemetry::capture(core(), metric, *recordClass, {Member::ofIdentity(this), Member::ofBool(byCollector)});
}

void Texture3DObject::captureFullUpload(const stage3d::TextureResource& texture, bool begin)
{
    const bool cube = texture.kind() == stage3d::kCubeTextureKind;
    const char* metric = cube ? (begin ? ".3d.as.CubeTexture.beginFullUpload" : ".3d.as.CubeTexture.endFullUpload")
                              : (begin ? ".3d.as.Texture.beginFullUpload" : ".3d.as.Texture.endFullUpload");
    const diag::TelemetryTraits& recordClass = cube ? (begin ? kCubeBegin : kCubeEnd) : (begin ? kTextureBegin : kTextureEnd);
    Stage3DTelemetry::capture(core(), metric, recordClass, {Member::ofIdentity(this)});
}

void Texture3DObject::captureLevel(const stage3d::TextureResource& texture, const uint8_t* texels, uint32_t length, int32_t rowBytes,
                                   int32_t format, int32_t width, int32_t height)
{
    diag::Telemetry* telemetry = Stage3DTelemetry::capturing(core());
    if (!telemetry)
        return;
    // The device is given every source top row first.
    const Member id = Member::ofIdentity(this), data = Member::ofBytes(texels, length), inverted = Member::ofBool(false);
    switch (texture.kind()) {
    case stage3d::kRectangleTextureKind:
        Stage3DTelemetry::send(telemetry, ".3d.as.RectangleTexture.Upload", kRectangleUpload,
                               {id, data, Member::ofInt32(rowBytes), Member::ofInt32(format), Member::ofInt32(width),
                                Member::ofInt32(height), inverted});
        return;
    case stage3d::kCubeTextureKind: {
        const auto& cube = static_cast<const stage3d::CubeTextureResource&>(texture);
        Stage3DTelemetry::send(telemetry, ".3d.as.CubeTexture.Upload", kCubeUpload,
                               {id, data, Member::ofInt32(rowBytes), Member::ofInt32(format), Member::ofInt32(texture.subformat()),
                                Member::ofInt32(width), Member::ofInt32(height), inverted,
                                Member::ofUint32(uint32_t(cube.currentLevel)), Member::ofUint32(uint32_t(cube.currentSide))});
        return;
    }
    default:
        Stage3DTelemetry::send(telemetry, ".3d.as.Texture.Upload", kTextureUpload,
                               {id, data, Member::ofInt32(rowBytes), Member::ofInt32(format), Member::ofInt32(texture.subformat()),
                                Member::ofInt32(width), Member::ofInt32(height), inverted,
                                Member::ofUint32(uint32_t(static_cast<const stage3d::Texture2DResource&>(texture).currentLevel))});
        return;
    }
}

void Texture3DObject::captureTexels(const stage3d::TextureResource& texture, const uint8_t* texels, int32_t rowBytes, int32_t format,
                                    int32_t width, int32_t height)
{
    if (!Stage3DTelemetry::capturing(core()))
        return;
    uint32_t levelWidth = 0, levelHeight = 0;
    if (texture.kind() == stage3d::kRectangleTextureKind) {
        const auto& rectangle = static_cast<const stage3d::RectangleTextureResource&>(texture);
        levelWidth = rectangle.width;
        levelHeight = rectangle.height;
    } else if (texture.kind() == stage3d::kCubeTextureKind) {
        const auto& cube = static_cast<const stage3d::CubeTextureResource&>(texture);
        levelWidth = levelHeight = cube.currentLevel < 32 ? cube.size() >> cube.currentLevel : 0;
    } else {
        const auto& flat = static_cast<const stage3d::Texture2DResource&>(texture);
        const uint32_t level = uint32_t(std::min(flat.currentLevel, 31));
        levelWidth = std::max(1u, flat.width >> level);
        levelHeight = std::max(1u, flat.height >> level);
    }
    // A wider source is cropped to the level, as the device takes it.
    if (uint32_t(width) > levelWidth && uint32_t(height) >= levelHeight) {
        const uint32_t rowLength = levelWidth * uint32_t(stage3d::textureFormat(format).bytesPerUnit);
        std::vector<uint8_t> cropped(size_t(rowLength) * levelHeight);
        for (uint32_t y = 0; y < levelHeight; ++y)
            std::memcpy(cropped.data() + size_t(y) * rowLength, texels + size_t(y) * size_t(rowBytes), rowLength);
        captureLevel(texture, cropped.data(), uint32_t(cropped.size()), int32_t(rowLength), format, int32_t(levelWidth),
                     int32_t(levelHeight));
        return;
    }
    captureLevel(texture, texels, uint32_t(rowBytes) * uint32_t(height), rowBytes, format, width, height);
}

namespace {

// The mip level checks of the 2-D and cube uploads: one past the last level passes only without
// strict mip levels.
bool mipLevelFits(uint32_t miplevel, uint32_t levels, const stage3d::Context3DDevice& device)
{
    return miplevel < levels || (miplevel == levels && !device.strictMipLevels);
}

// The bytes from `offset` when at least `needed` of them are there, else null.
const uint8_t* bytesFrom(vm::VMObject* data, uint32_t offset, uint64_t needed)
{
    vm::ByteArray& bytes = static_cast<vm::ByteArrayObject*>(data)->bytes();
    if (offset >= bytes.length() || uint64_t(bytes.length() - offset) < needed)
        return nullptr;
    return bytes.data() + offset;
}

// Sends one level's texels; a DXT texture compresses them itself between its upload brackets.
bool sendLevel(stage3d::TextureResource& texture, bool dxt, const uint8_t* texels, int32_t rowBytes, int32_t sourceFormat,
               int32_t width, int32_t height)
{
    texture.markChanged();
    texture.stampChange();
    if (dxt)
        texture.beginUpload();
    const bool uploaded = texture.upload(texels, rowBytes, sourceFormat, width, height, false);
    if (dxt)
        texture.endUpload();
    return uploaded;
}

// A refused upload throws only under strict checks.
void checkUploaded(vm::Toplevel* toplevel, bool uploaded, bool strict)
{
    if (!uploaded && strict)
        toplevel->throwArgumentError(kTextureUploadFailed);
}

} // namespace

const uint8_t* Texture3DObject::lockedPixels(vm::VMObject* source, int32_t& width, int32_t& height, int32_t& rowBytes)
{
    render::PlayerBitmapData& bitmap = static_cast<BitmapDataObject*>(source)->validBitmap(true);
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(bitmap.pixelRow(0));
    if (!pixels)
        toplevel()->throwArgumentError(kNoBitmapPixels);
    width = bitmap.width();
    height = bitmap.height();
    rowBytes = bitmap.stride() * 4;
    return pixels;
}

void Texture3DObject::uploadFromBitmapData(vm::VMObject* source, uint32_t miplevel)
{
    playerToplevel()->checkNullArgument(source, "source");
    stage3d::Context3DResource* resource = handle_.resource();
    if (!resource || resource->kind() != stage3d::kTextureKind)
        return;
    auto* texture = static_cast<stage3d::Texture2DResource*>(resource);
    stage3d::Context3DDevice* device = texture->owner();
    const bool strict = !device || device->strictTextureChecks;
    const bool dxt = stage3d::isDxtFormat(texture->currentFormat);
    if (dxt && !strict)
        toplevel()->throwArgumentError(kTextureUploadFailed);
    stopWorker();
    handle_.checkLive(this);
    if (!mipLevelFits(miplevel, uint32_t(stage3d::mipLevelCount(texture->width, texture->height)), *device))
        toplevel()->throwArgumentError(kBadMipLevel);
    int32_t width = 0, height = 0, rowBytes = 0;
    const uint8_t* pixels = lockedPixels(source, width, height, rowBytes);
    texture->currentLevel = int32_t(miplevel);
    const bool uploaded = sendLevel(*texture, dxt, pixels, rowBytes, 1, width, height);
    captureTexels(*texture, pixels, rowBytes, 1, width, height);
    checkUploaded(toplevel(), uploaded, strict);
}

void Texture3DObject::uploadFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset, uint32_t miplevel)
{
    playerToplevel()->checkNullArgument(data, "data");
    stage3d::Context3DResource* resource = handle_.resource();
    if (!resource || resource->kind() != stage3d::kTextureKind)
        return;
    auto* texture = static_cast<stage3d::Texture2DResource*>(resource);
    stage3d::Context3DDevice* device = texture->owner();
    const bool strict = !device || device->strictTextureChecks;
    const bool dxt = stage3d::isDxtFormat(texture->currentFormat);
    if (dxt && !strict)
        toplevel()->throwArgumentError(kTextureUploadFailed);
    stopWorker();
    handle_.checkLive(this);
    if (!mipLevelFits(miplevel, uint32_t(stage3d::mipLevelCount(texture->width, texture->height)), *device))
        toplevel()->throwArgumentError(kBadMipLevel);
    // A DXT texture takes BGRA texels and compresses them itself.
    const uint32_t w = std::max(1u, texture->width >> std::min(miplevel, 31u));
    const uint32_t h = std::max(1u, texture->height >> std::min(miplevel, 31u));
    const int32_t sourceFormat = stage3d::isDxtFormat(texture->requestedFormat) ? 1 : texture->requestedFormat;
    const uint64_t rowPitch = uint64_t(w) * stage3d::textureFormat(sourceFormat).bytesPerUnit;
    const uint8_t* bytes = bytesFrom(data, byteArrayOffset, rowPitch * h);
    if (!bytes)
        toplevel()->throwRangeError(kBadUploadSize);
    texture->currentLevel = int32_t(miplevel);
    checkUploaded(toplevel(), sendLevel(*texture, dxt, bytes, int32_t(rowPitch), sourceFormat, int32_t(w), int32_t(h)), strict);
    captureTexels(*texture, bytes, int32_t(rowPitch), sourceFormat, int32_t(w), int32_t(h));
}

void Texture3DObject::uploadCompressedTextureFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset, bool async)
{
    playerToplevel()->checkNullArgument(data, "data");
    stage3d::Context3DResource* resource = handle_.resource();
    if (!resource || (resource->kind() != stage3d::kTextureKind && resource->kind() != stage3d::kCubeTextureKind))
        return;
    stopWorker();
    handle_.checkLive(this);
    vm::ByteArray& array = static_cast<vm::ByteArrayObject*>(data)->bytes();
    const uint32_t length = array.length();
    if (int32_t(byteArrayOffset) < 0 || length < 6 || byteArrayOffset > length - 6)
        toplevel()->throwRangeError(kBadUploadSize);
    const uint8_t* bytes = array.data() + byteArrayOffset;
    const uint64_t available = length - byteArrayOffset;
    uint64_t containerLength = 0;
    if (std::memcmp(bytes, "QTF", 3) != 0)
        toplevel()->throwArgumentError(kTextureDecodingFailed);
    const int32_t content = SoundScript::contentVersion(playerToplevel());
    if (bytes[6] == 0xFF) {
        if (available < 12)
            toplevel()->throwRangeError(kBadUploadSize);
        if (content < kExtendedContainerContent)
            toplevel()->throwArgumentError(kTextureDecodingFailed);
        containerVersion_ = bytes[7];
        if (containerVersion_ > 2 && content < kVersion3ContainerContent)
            toplevel()->throwArgumentError(kTextureDecodingFailed);
        const uint64_t body = uint64_t(bytes[8]) << 24 | uint32_t(bytes[9]) << 16 | uint32_t(bytes[10]) << 8 | bytes[11];
        if (uint64_t(byteArrayOffset) + 12 + body > 0xFFFFFFFFu)
            toplevel()->throwRangeError(kTextureDecodingFailed);
        if (available < 12 + body)
            toplevel()->throwRangeError(kBadUploadSize);
        containerLength = 12 + body;
    } else {
        containerVersion_ = 0;
        const uint64_t body = uint32_t(bytes[3]) << 16 | uint32_t(bytes[4]) << 8 | bytes[5];
        if (available < 6 + body)
            toplevel()->throwRangeError(kBadUploadSize);
        containerLength = 6 + body;
    }
    auto* texture = static_cast<stage3d::TextureResource*>(resource);
    inputs_ = containerInputs(*texture);
    if (async) {
        startWorker(bytes, containerLength);
        if (context_)
            context_->addPendingUpload(this, texture->kind() == stage3d::kCubeTextureKind);
        return;
    }
    uploadState_.store(kUploaded, std::memory_order_relaxed);
    UploadState state = decodeContainer(bytes, available);
    if (state == kUploaded) {
        applySubformat(*texture);
        state = uploadContainer(*texture);
    }
    reader_.reset();
    uploadState_.store(state, std::memory_order_relaxed);
    if (state != kUploaded)
        toplevel()->throwArgumentError(errorOf(state));
}

void Texture3DObject::startWorker(const uint8_t* bytes, uint64_t size)
{
    uploadState_.store(kDecoding, std::memory_order_relaxed);
    // A copy too large to make fails the upload the way a refused container does, on a later frame.
    asyncCopy_ = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (!asyncCopy_) {
        uploadState_.store(kRejected, std::memory_order_relaxed);
        return;
    }
    std::memcpy(asyncCopy_, bytes, size_t(size));
    asyncCopyLength_ = size;
    if (!worker_)
        worker_ = std::make_unique<platform::TSafeThread>(kTextureWorkerKind);
    worker_->start(&Texture3DObject::decodeOnWorker, this, platform::TSafeThread::kNormal, "texture decoding", 0, nullptr);
    // A thread that could not start has run nothing: its body would have set the state.
    if (!worker_->isRunning() && uploadState_.load(std::memory_order_acquire) == kDecoding) {
        std::free(asyncCopy_);
        asyncCopy_ = nullptr;
        uploadState_.store(kRejected, std::memory_order_relaxed);
    }
}

void Texture3DObject::decodeOnWorker(void* self)
{
    auto* texture = static_cast<Texture3DObject*>(self);
    const UploadState state = texture->decodeContainer(texture->asyncCopy_, texture->asyncCopyLength_);
    std::free(texture->asyncCopy_);
    texture->asyncCopy_ = nullptr;
    texture->uploadState_.store(state == kUploaded ? kWaiting : state, std::memory_order_release);
}

bool Texture3DObject::decoding() const
{
    return uploadState_.load(std::memory_order_acquire) == kDecoding;
}

bool Texture3DObject::finishUpload()
{
    if (uploadState_.load(std::memory_order_acquire) != kWaiting)
        return false;
    stage3d::Context3DResource* resource = handle_.live();
    // Without its device the texture waits; the context's disposal ends the wait.
    if (!resource)
        return true;
    auto* texture = static_cast<stage3d::TextureResource*>(resource);
    applySubformat(*texture);
    const UploadState state = uploadContainer(*texture);
    reader_.reset();
    uploadState_.store(state, std::memory_order_relaxed);
    return false;
}

void Texture3DObject::reportUpload()
{
    const int32_t state = uploadState_.load(std::memory_order_acquire);
    if (state == kUploaded) {
        dispatchSimpleEvent(core()->internConstantString("textureReady"), false, false);
        return;
    }
    if (state == kDecoding || state == kWaiting)
        return;
    const int32_t id = errorOf(UploadState(state));
    dispatchErrorEvent(core()->internConstantString("error"), false, false,
                       core()->internConstantString(player::playerErrorText(id, 0)), id);
}

int32_t Texture3DObject::errorOf(UploadState state) const
{
    switch (state) {
    case kWrongFormat:
        return kTextureUploadFailed;
    case kNotSquare:
        return kTextureNotSquare;
    case kWrongSize:
        return kTextureSizeMismatch;
    default:
        return kTextureDecodingFailed;
    }
}

namespace {

// The container format codes each texture format takes under strict checks.
bool containerFits(int32_t textureFormat, int32_t code)
{
    switch (textureFormat) {
    case 1:
    case 11:
        return code == stage3d::qtf::kQtfRgb || code == stage3d::qtf::kQtfRgba;
    case 6:
    case 12:
        return code == stage3d::qtf::kQtfPacked || code == stage3d::qtf::kQtfRaw || code == stage3d::qtf::kQtfPackedEtc2Modes;
    case 8:
    case 13:
        return code == stage3d::qtf::kQtfPackedAlpha || code == stage3d::qtf::kQtfRawAlpha ||
               code == stage3d::qtf::kQtfPackedAlphaEtc2Modes;
    default:
        return false;
    }
}

stage3d::qtf::QtfTarget targetOfSubformat(int32_t subformat, bool squareOrCube)
{
    using stage3d::qtf::QtfTarget;
    switch (subformat) {
    case 1:
    case 16:
        return QtfTarget::GpuDxt;
    case 2:
    case 32:
        return QtfTarget::GpuEtc1;
    case 4:
    case 64:
        return squareOrCube ? QtfTarget::GpuPvrtc : QtfTarget::Decode;
    case 8:
    case 128:
        return QtfTarget::GpuEtc2;
    default:
        return QtfTarget::Decode;
    }
}

} // namespace

Texture3DObject::ContainerInputs Texture3DObject::containerInputs(stage3d::TextureResource& texture) const
{
    ContainerInputs inputs;
    stage3d::Context3DDevice* device = texture.owner();
    inputs.contentVersion = SoundScript::contentVersion(playerToplevel());
    inputs.strict = !device || device->strictTextureChecks;
    inputs.compressedFormats = device ? device->supportedCompressedFormats() : 0;
    inputs.requestedFormat = texture.requestedFormat;
    inputs.subformat = texture.subformat();
    inputs.cube = texture.kind() == stage3d::kCubeTextureKind;
    inputs.square = inputs.cube || static_cast<stage3d::Texture2DResource&>(texture).width ==
                                       static_cast<stage3d::Texture2DResource&>(texture).height;
    return inputs;
}

Texture3DObject::UploadState Texture3DObject::decodeContainer(const uint8_t* bytes, uint64_t size)
{
    using stage3d::qtf::QtfTarget;
    const ContainerInputs& in = inputs_;
    chosenSubformat_ = kKeepSubformat;
    reader_ = std::make_unique<stage3d::qtf::QtfReader>(bytes, size, in.contentVersion, in.strict, containerVersion_);
    const uint64_t formatAt = containerVersion_ != 0 ? 12 : 6;
    if (formatAt >= size)
        return kRejected;
    const int32_t code = bytes[formatAt] & 0x7F;
    if (code >= (containerVersion_ < 3 ? 12 : 14))
        return kRejected;
    // A block format is fixed by the first upload that gave the texture its storage.
    if (in.subformat != 0)
        return reader_->decode(targetOfSubformat(in.subformat, in.square)) ? kUploaded : kRejected;
    const int32_t format = in.requestedFormat;
    if (in.strict && !containerFits(format, code))
        return kWrongFormat;
    const bool alpha = format == 8 || format == 13 || format == 14 || format == 15;
    if (!alpha && format != 6 && format != 12)
        return reader_->decode(QtfTarget::Decode) ? kUploaded : kRejected;
    struct Candidate {
        int32_t bit;
        QtfTarget target;
    };
    const Candidate colour[] = {{8, QtfTarget::GpuEtc2}, {1, QtfTarget::GpuDxt}, {2, QtfTarget::GpuEtc1}, {4, QtfTarget::GpuPvrtc}};
    const Candidate withAlpha[] = {{128, QtfTarget::GpuEtc2}, {16, QtfTarget::GpuDxt}, {32, QtfTarget::GpuEtc1}, {64, QtfTarget::GpuPvrtc}};
    bool etc1Decoded = false;
    for (const Candidate& candidate : alpha ? withAlpha : colour) {
        if (!(in.compressedFormats & candidate.bit))
            continue;
        if (candidate.target == QtfTarget::GpuPvrtc && !in.cube && (!in.square || (alpha && etc1Decoded)))
            continue;
        const bool decoded = reader_->decode(candidate.target);
        if (candidate.target == QtfTarget::GpuEtc1)
            etc1Decoded = decoded;
        if (decoded && reader_->anyLevelPresent()) {
            chosenSubformat_ = candidate.bit;
            return kUploaded;
        }
    }
    if (!reader_->decode(QtfTarget::Decode))
        return kRejected;
    chosenSubformat_ = 0;
    return kUploaded;
}

void Texture3DObject::applySubformat(stage3d::TextureResource& texture)
{
    if (chosenSubformat_ == kKeepSubformat)
        return;
    // Decoded in software: a cube always becomes BGRA, a 2-D texture as its format says.
    if (chosenSubformat_ == 0 && texture.kind() == stage3d::kCubeTextureKind)
        texture.currentFormat = 1;
    texture.setSubformat(chosenSubformat_);
    chosenSubformat_ = kKeepSubformat;
}

Texture3DObject::UploadState Texture3DObject::uploadContainer(stage3d::TextureResource& texture)
{
    using namespace stage3d::qtf;
    const bool cube = texture.kind() == stage3d::kCubeTextureKind;
    const uint32_t width = reader_->headerWord(2), height = reader_->headerWord(1);
    const uint32_t flags = reader_->headerWord(4), type = flags & 0xFF;
    if (cube) {
        if (width != height)
            return kNotSquare;
        if (width != static_cast<stage3d::CubeTextureResource&>(texture).size())
            return kWrongSize;
    } else {
        auto& flat = static_cast<stage3d::Texture2DResource&>(texture);
        if (width != flat.width || height != flat.height)
            return kWrongSize;
    }
    const int32_t canonical = stage3d::textureFormat(texture.currentFormat).canonical;
    bool accepted = false;
    switch (type) {
    case kPixel4444:
        accepted = canonical == 10;
        break;
    case kPixelBgra:
    case kPixelBgrx:
        accepted = canonical == 1;
        break;
    case kPixel565:
        accepted = canonical == 9;
        break;
    case kPixelPvrtc:
    case kPixelDxt1:
    case kPixelDxt5:
    case kPixelEtc1:
    case kPixelEtc2:
    case kPixelEtc2Eac:
        accepted = (flags & kQtfFlagYCoCg) ? canonical == 14 && type != kPixelDxt1
                                           : (canonical == 6 && type != kPixelDxt5) || (canonical == 8 && type != kPixelDxt1);
        break;
    default:
        break;
    }
    if (!accepted || ((flags & kQtfFlagCube) != 0) != cube)
        return kWrongFormat;
    texture.markChanged();
    texture.stampChange();
    texture.beginUpload();
    captureFullUpload(texture, true);
    const bool block = type == kPixelPvrtc || type >= kPixelDxt1;
    // The tool hears a block level's pitch as the bytes of one row of blocks.
    const uint32_t blockBytes = type == kPixelDxt5 || type == kPixelEtc2Eac ? 16 : 8;
    static const int32_t kSideOfFace[6] = {1, 0, 3, 2, 5, 4};
    for (int32_t face = 0; face < reader_->faceCount(); ++face) {
        for (int32_t level = 0; level < reader_->levelCount(); ++level) {
            if (reader_->emptyLevel(level))
                continue;
            const uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
            // The device takes a compressed level's byte length where pixels have their row pitch.
            const uint64_t pitch = block ? reader_->levelBytes(level) : w * (type == kPixelBgra || type == kPixelBgrx ? 4 : 2);
            if (cube) {
                auto& sides = static_cast<stage3d::CubeTextureResource&>(texture);
                sides.currentLevel = level;
                sides.currentSide = kSideOfFace[face];
            } else {
                static_cast<stage3d::Texture2DResource&>(texture).currentLevel = level;
            }
            const uint8_t* data = reader_->levelData(level, face);
            texture.upload(data, int32_t(pitch), canonical, int32_t(w), int32_t(h), false);
            const uint64_t rowBytes = block ? std::max(1u, w / 4) * blockBytes : pitch;
            captureLevel(texture, data, uint32_t(block ? pitch : pitch * h), int32_t(rowBytes), canonical, int32_t(w), int32_t(h));
        }
    }
    texture.endUpload();
    captureFullUpload(texture, false);
    return kUploaded;
}

// The cube's checks differ from the 2-D ones: the side after the device, and a level edge that
// is not clamped to 1.
stage3d::CubeTextureResource* Texture3DObject::checkedCube(uint32_t side, uint32_t miplevel, bool dxt, bool& strict)
{
    auto* cube = static_cast<stage3d::CubeTextureResource*>(handle_.resource());
    stage3d::Context3DDevice* device = cube->owner();
    strict = !device || device->strictTextureChecks;
    if (dxt && !strict)
        toplevel()->throwArgumentError(kTextureUploadFailed);
    stopWorker();
    handle_.checkLive(this);
    if (side > 5)
        toplevel()->throwArgumentError(kBadCubeSide);
    if (!mipLevelFits(miplevel, uint32_t(stage3d::mipLevelCount(cube->size(), cube->size())), *device))
        toplevel()->throwArgumentError(kBadMipLevel);
    return cube;
}

void Texture3DObject::uploadSideFromBitmapData(vm::VMObject* source, uint32_t side, uint32_t miplevel)
{
    playerToplevel()->checkNullArgument(source, "source");
    stage3d::Context3DResource* resource = handle_.resource();
    if (!resource || resource->kind() != stage3d::kCubeTextureKind)
        return;
    const int32_t format = static_cast<stage3d::CubeTextureResource*>(resource)->currentFormat;
    // Of the DXT formats only the linear ones count here.
    const bool dxt = format == 6 || format == 8;
    bool strict = true;
    stage3d::CubeTextureResource* cube = checkedCube(side, miplevel, dxt, strict);
    int32_t width = 0, height = 0, rowBytes = 0;
    const uint8_t* pixels = lockedPixels(source, width, height, rowBytes);
    cube->currentLevel = int32_t(miplevel);
    cube->currentSide = int32_t(side);
    const bool uploaded = sendLevel(*cube, dxt, pixels, rowBytes, 1, width, height);
    captureTexels(*cube, pixels, rowBytes, 1, width, height);
    checkUploaded(toplevel(), uploaded, strict);
}

void Texture3DObject::uploadSideFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset, uint32_t side, uint32_t miplevel)
{
    playerToplevel()->checkNullArgument(data, "data");
    stage3d::Context3DResource* resource = handle_.resource();
    if (!resource || resource->kind() != stage3d::kCubeTextureKind)
        return;
    const int32_t requested = static_cast<stage3d::CubeTextureResource*>(resource)->requestedFormat;
    const bool dxt = stage3d::isDxtFormat(static_cast<stage3d::CubeTextureResource*>(resource)->currentFormat);
    bool strict = true;
    stage3d::CubeTextureResource* cube = checkedCube(side, miplevel, dxt, strict);
    const uint32_t edge = miplevel < 32 ? cube->size() >> miplevel : 0;
    const int32_t sourceFormat = stage3d::isDxtFormat(requested) ? 1 : requested;
    const uint64_t rowPitch = uint64_t(edge) * stage3d::textureFormat(sourceFormat).bytesPerUnit;
    const uint8_t* bytes = bytesFrom(data, byteArrayOffset, rowPitch * edge);
    if (!bytes)
        toplevel()->throwRangeError(kBadUploadSize);
    cube->currentLevel = int32_t(miplevel);
    cube->currentSide = int32_t(side);
    const bool uploaded = sendLevel(*cube, dxt, bytes, int32_t(rowPitch), sourceFormat, int32_t(edge), int32_t(edge));
    captureTexels(*cube, bytes, int32_t(rowPitch), sourceFormat, int32_t(edge), int32_t(edge));
    checkUploaded(toplevel(), uploaded, strict);
}

void Texture3DObject::uploadRectangleFromBitmapData(vm::VMObject* source)
{
    playerToplevel()->checkNullArgument(source, "source");
    stage3d::Context3DResource* resource = handle_.resource();
    if (!resource || resource->kind() != stage3d::kRectangleTextureKind)
        return;
    auto* texture = static_cast<stage3d::RectangleTextureResource*>(handle_.checkLive(this));
    int32_t width = 0, height = 0, rowBytes = 0;
    const uint8_t* pixels = lockedPixels(source, width, height, rowBytes);
    texture->markChanged();
    texture->stampChange();
    texture->upload(pixels, rowBytes, 1, width, height, false);
    captureTexels(*texture, pixels, rowBytes, 1, width, height);
}

void Texture3DObject::uploadRectangleFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset)
{
    playerToplevel()->checkNullArgument(data, "data");
    stage3d::Context3DResource* resource = handle_.resource();
    if (!resource || resource->kind() != stage3d::kRectangleTextureKind)
        return;
    auto* texture = static_cast<stage3d::RectangleTextureResource*>(resource);
    const uint64_t rowPitch = uint64_t(texture->width) * stage3d::textureFormat(texture->requestedFormat).bytesPerUnit;
    const uint8_t* bytes = bytesFrom(data, byteArrayOffset, rowPitch * texture->height);
    if (!bytes)
        toplevel()->throwRangeError(kBadUploadSize);
    handle_.checkLive(this);
    texture->markChanged();
    texture->stampChange();
    texture->upload(bytes, int32_t(rowPitch), texture->requestedFormat, int32_t(texture->width), int32_t(texture->height), false);
    captureTexels(*texture, bytes, int32_t(rowPitch), texture->requestedFormat, int32_t(texture->width), int32_t(texture->height));
}

stage3d::VideoTextureResource* Texture3DObject::liveVideo() const
{
    stage3d::Context3DResource* resource = handle_.live();
    return resource && resource->kind() == stage3d::kVideoTextureKind ? static_cast<stage3d::VideoTextureResource*>(resource) : nullptr;
}

void Texture3DObject::attachSource(vm::VMObject* source)
{
    if (stage3d::VideoTextureResource* video = liveVideo())
        video->enabled = source != nullptr;
}

void Texture3DObject::detachCamera()
{
    if (camera_)
        camera_->removeFrameConsumer(this);
}

void Texture3DObject::detachStream()
{
    if (streamLink_)
        streamPeer_->attachTexture(nullptr, nullptr);
    streamPeer_ = nullptr;
}

void Texture3DObject::attachNetStream(vm::VMObject* netStream)
{
    handle_.checkLive(this);
    detachCamera();
    // The same stream again keeps its feed.
    net::StreamPeer* peer = netStream ? static_cast<NetStreamObject*>(netStream)->peer() : nullptr;
    if (!peer || peer != streamPeer_ || !streamLink_) {
        detachStream();
        if (peer) {
            streamPeer_ = peer;
            peer->attachTexture(this, &streamLink_);
        }
    }
    gc::GC::writeBarrierRC(collector(), this, &stream_, netStream);
    attachSource(netStream);
}

void Texture3DObject::attachCamera(vm::VMObject* camera)
{
    handle_.checkLive(this);
    detachStream();
    gc::RCObject::clearSlot(&stream_);
    legacy::LegacyCamera* device = camera ? static_cast<CameraObject*>(camera)->camera() : nullptr;
    if (device != camera_)
        detachCamera();
    if (device)
        device->addFrameConsumer(this, &camera_);
    attachSource(camera);
}

void Texture3DObject::cameraFrame(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes)
{
    if (stage3d::VideoTextureResource* video = liveVideo()) {
        video->deliverFrame(pixels, width, height, rowBytes);
        dispatchTextureReady();
    }
}

void Texture3DObject::streamFrame(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes)
{
    if (stage3d::VideoTextureResource* video = liveVideo())
        video->deliverFrame(pixels, width, height, rowBytes);
}

std::unique_ptr<net::NativePlayback> Texture3DObject::createNativePlayback(net::NativePlaybackEvents& events)
{
    if (!liveVideo())
        return nullptr;
    return PlatformFactory::of(playerCore()->player()).makeVideoTexturePlayback(*this, events);
}

bool Texture3DObject::streamVideoSize(int32_t& width, int32_t& height) const
{
    if (!streamLink_)
        return false;
    streamPeer_->decodedVideoSize(width, height);
    return true;
}

int32_t Texture3DObject::get_videoWidth() const
{
    int32_t width = 0, height = 0;
    if (!streamVideoSize(width, height))
        if (const stage3d::VideoTextureResource* video = liveVideo())
            video->videoSize(width, height);
    return width;
}

int32_t Texture3DObject::get_videoHeight() const
{
    int32_t width = 0, height = 0;
    if (!streamVideoSize(width, height))
        if (const stage3d::VideoTextureResource* video = liveVideo())
            video->videoSize(width, height);
    return height;
}

void Texture3DObject::dispatchRenderState(int32_t type, int32_t colorSpace, vm::String* codec)
{
    const char* status = type == 1 ? "software" : type == 2 ? "accelerated" : "unavailable";
    dispatchVideoTextureEvent(core()->internConstantString(status),
                              core()->internConstantString(StageVideoObject::colorSpaceName(colorSpace)), codec);
}

void Texture3DObject::dispatchTextureReady()
{
    const stage3d::VideoTextureResource* video = liveVideo();
    if (video && video->isReady())
        dispatchSimpleEvent(core()->internConstantString("textureReady"), false, false);
}

} // namespace api
