#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "legacy/natives/LegacyCamera.h"
#include "net/StreamEngine.h"

#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {
class TSafeThread;
}

namespace stage3d {
class Context3DResource;
class CubeTextureResource;
class TextureResource;
class VideoTextureResource;
namespace qtf {
class QtfReader;
}
}

namespace api {

class Context3DObject;

// One counted reference to a device resource, held by its script object. Disposing it, or the
// device letting go of the resource (the context disposed or lost), leaves nothing live, which
// the natives report as Error 3694 instead of reaching a device that is gone.
class Resource3DHandle {
public:
    Resource3DHandle() = default;
    Resource3DHandle(const Resource3DHandle&) = delete;
    Resource3DHandle& operator=(const Resource3DHandle&) = delete;
    ~Resource3DHandle() { dispose(); }

    // Takes over the creation reference; `bufferCharge` is what a buffer's creation charged.
    void adopt(stage3d::Context3DResource* resource, uint64_t bufferCharge = 0);
    stage3d::Context3DResource* resource() const { return resource_; }
    bool disposed() const { return resource_ == nullptr; }
    // The resource while its device holds it; null once disposed or detached.
    stage3d::Context3DResource* live() const;
    // live(), else Error 3694.
    stage3d::Context3DResource* checkLive(vm::VMObject* owner) const;
    // Gives back the budget charge while the device is known and drops the reference.
    void dispose();

private:
    stage3d::Context3DResource* resource_ = nullptr;
    uint64_t bufferCharge_ = 0;
};

class Resource3DClass : public vm::ClassClosure {
public:
    explicit Resource3DClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// A program, index buffer or vertex buffer.
class Resource3DObject : public vm::VMObject {
public:
    Resource3DObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~Resource3DObject() override;

    Resource3DHandle& handle() { return handle_; }

    // --- natives ---
    void upload(vm::VMObject* vertexProgram, vm::VMObject* fragmentProgram);
    void uploadFromVector(vm::VMObject* data, int32_t start, int32_t count);
    void uploadFromByteArray(vm::VMObject* data, int32_t byteArrayOffset, int32_t start, int32_t count);
    // Reported to a capturing profiler, then the reference goes.
    void dispose();

private:
    // The dispose record while the object still holds its resource, from dispose() or the collector.
    void reportDisposal(bool byCollector);

    Resource3DHandle handle_;
};

class Texture3DClass : public vm::ClassClosure {
public:
    explicit Texture3DClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// A texture of any kind; its class says which. The uploads themselves belong to the GL device:
// here they check their arguments and that the texture is live. A container upload may decode
// on the texture's worker; the context's frame poll then uploads it and reports the outcome.
// A video texture attached to a camera takes its frames as the camera takes them; attached to a
// net stream, the frames the stream presents.
class Texture3DObject : public EventDispatcherObject, public legacy::CameraFrameConsumer, public net::StreamTextureConsumer {
public:
    Texture3DObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~Texture3DObject() override;

    Resource3DHandle& handle() { return handle_; }
    // The context that made the texture, which polls its asynchronous uploads.
    void setContext(Context3DObject* context);

    // The frame poll's steps for a texture on the context's pending list: nothing while the
    // worker decodes; a decoded container is uploaded (true while it still waits for that);
    // then the outcome is dispatched as "textureReady" or an "error" event.
    bool decoding() const;
    bool finishUpload();
    void reportUpload();
    // Waits for the worker and drops what it decoded; an upload it had not finished fails.
    void stopWorker();

    // --- natives ---
    void dispose();
    void uploadFromBitmapData(vm::VMObject* source, uint32_t miplevel);
    void uploadFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset, uint32_t miplevel);
    void uploadCompressedTextureFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset, bool async);
    void uploadSideFromBitmapData(vm::VMObject* source, uint32_t side, uint32_t miplevel);
    void uploadSideFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset, uint32_t side, uint32_t miplevel);
    void uploadRectangleFromBitmapData(vm::VMObject* source);
    void uploadRectangleFromByteArray(vm::VMObject* data, uint32_t byteArrayOffset);
    // A video texture samples while a source is attached; null detaches it.
    void attachNetStream(vm::VMObject* netStream);
    void attachCamera(vm::VMObject* camera);
    // The stream's decoded size while one is attached, else the size of the last frame the video
    // texture was given, 0 before one.
    int32_t get_videoWidth() const;
    int32_t get_videoHeight() const;

    // What the video pipeline tells a video texture's script: how its frames are decoded (type 1
    // software, 2 accelerated, else unavailable) in which colour space, and that a frame came.
    void dispatchRenderState(int32_t type, int32_t colorSpace, vm::String* codec);
    void dispatchTextureReady();

    void cameraFrame(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes) override;
    void streamFrame(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes) override;
    void streamFrameReady() override { dispatchTextureReady(); }
    void streamRenderState(int32_t type, int32_t colorSpace) override { dispatchRenderState(type, colorSpace, nullptr); }
    std::unique_ptr<net::NativePlayback> createNativePlayback(net::NativePlaybackEvents& events) override;
    // The device's video texture while the texture is a live video texture, else null.
    stage3d::VideoTextureResource* videoResource() const { return liveVideo(); }

private:
    // Where a container upload stands; each class numbers the outcomes in its own way.
    enum UploadState : int32_t { kDecoding, kUploaded, kRejected, kWrongFormat, kNotSquare, kWrongSize, kWaiting };
    // What decoding needs of the texture and its device, taken on the main thread so that the
    // worker touches neither.
    struct ContainerInputs {
        int32_t contentVersion = 0;
        bool strict = true;
        int32_t compressedFormats = 0;
        int32_t requestedFormat = 0;
        // The block format an earlier upload fixed, 0 for none.
        int32_t subformat = 0;
        bool cube = false;
        bool square = false;
    };
    static constexpr int32_t kKeepSubformat = -1;

    ContainerInputs containerInputs(stage3d::TextureResource& texture) const;
    UploadState decodeContainer(const uint8_t* bytes, uint64_t size);
    // The block format decoding chose goes to the texture here, on the main thread, where draws
    // read it.
    void applySubformat(stage3d::TextureResource& texture);
    UploadState uploadContainer(stage3d::TextureResource& texture);
    int32_t errorOf(UploadState state) const;
    static void decodeOnWorker(void* self);
    void startWorker(const uint8_t* bytes, uint64_t size);
    // The source's pixels made writable, else ArgumentError 2015.
    const uint8_t* lockedPixels(vm::VMObject* source, int32_t& width, int32_t& height, int32_t& rowBytes);
    stage3d::CubeTextureResource* checkedCube(uint32_t side, uint32_t miplevel, bool dxt, bool& strict);
    stage3d::VideoTextureResource* liveVideo() const;
    // The capture records of a capturing profiler: the dispose record while a resource is held,
    // the brackets of a container's upload, and one level's texels as the device took them.
    void reportDisposal(bool byCollector);
    void captureFullUpload(const stage3d::TextureResource& texture, bool begin);
    void captureLevel(const stage3d::TextureResource& texture, const uint8_t* texels, uint32_t length, int32_t rowBytes, int32_t format,
                      int32_t width, int32_t height);
    // Texels from script: a source wider than the level and as tall goes cropped to it.
    void captureTexels(const stage3d::TextureResource& texture, const uint8_t* texels, int32_t rowBytes, int32_t format, int32_t width,
                       int32_t height);
    void attachSource(vm::VMObject* source);
    void detachCamera();
    void detachStream();
    // The size of the attached stream's decoded picture; false without a stream feeding the texture.
    bool streamVideoSize(int32_t& width, int32_t& height) const;

    Resource3DHandle handle_;
    Context3DObject* context_ = nullptr;
    std::unique_ptr<stage3d::qtf::QtfReader> reader_;
    uint8_t containerVersion_ = 0;
    ContainerInputs inputs_;
    int32_t chosenSubformat_ = kKeepSubformat;
    // Written last by the worker, so the main thread sees the reader and the choice with it.
    std::atomic<int32_t> uploadState_ {kUploaded};
    std::unique_ptr<platform::TSafeThread> worker_;
    // The worker's own copy of the container; it frees it when done.
    uint8_t* asyncCopy_ = nullptr;
    uint64_t asyncCopyLength_ = 0;
    // The camera feeding the video texture; it clears this when it goes first.
    legacy::LegacyCamera* camera_ = nullptr;
    // The stream script object attached, and its engine while that feeds the texture: the engine
    // clears the link when it lets the texture go.
    vm::VMObject* stream_ = nullptr;
    net::StreamPeer* streamPeer_ = nullptr;
    net::StreamTextureConsumer* streamLink_ = nullptr;
};

} // namespace api
