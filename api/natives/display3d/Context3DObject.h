#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/core/RCList.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace stage3d {
class Context3DDevice;
class Context3DResource;
struct CompatibilityFlags;
} // namespace stage3d

namespace api {

class Stage3DObject;
class Texture3DObject;

// A script name and the device's code for it.
struct Context3DName {
    const char* name;
    int32_t code;
};

class Context3DClass : public vm::ClassClosure {
public:
    explicit Context3DClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    bool get_supportsVideoTexture() { return true; }
};

// The 3-D context of a stage layer over the device core. The natives check their arguments in the
// order content sees the errors and call the device with typed state. Once disposed the device is
// the disposed stand-in: the creators and the back buffer raise Error 3694, drawing raises it only
// while error checking is on, and the state setters keep working on the stand-in.
class Context3DObject : public EventDispatcherObject {
public:
    Context3DObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~Context3DObject() override;

    // Takes the device, replacing one held before, and applies the requesting code's switches.
    void bindDevice(Stage3DObject* stage3D, std::unique_ptr<stage3d::Context3DDevice> device, const stage3d::CompatibilityFlags* flags);
    stage3d::Context3DDevice* device() const { return device_.get(); }
    bool disposed() const { return disposed_; }
    bool configured() const { return configured_; }
    // Error 3694 when disposed.
    void checkLive();
    // Textures and cube textures whose containers decode on their workers: each frame uploads
    // those decoded and reports them, keeping on the list only those still waiting.
    void addPendingUpload(Texture3DObject* texture, bool cube);
    void advancePendingUploads();
    void cancelPendingUploads();
    // Each new video texture hears once, on the frame after its creation, that it has no frames
    // yet: "renderState" unavailable, colour space unknown.
    void announceVideoTextures();
    // The contents scale and zoom the back buffer was configured with, and their product.
    float contentsScale() const { return scale_[0]; }
    float zoom() const { return scale_[1]; }
    float scaleProduct() const { return scale_[2]; }

    // --- natives ---
    // "Disposed" once disposed; a live device's text with the profile the view's render mode shows.
    vm::String* get_driverInfo();
    const std::string& driverInfoText();
    void dispose(bool recreate);
    bool get_enableErrorChecking() const { return errorChecking_; }
    void set_enableErrorChecking(bool on) { errorChecking_ = on; }
    void configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias, bool enableDepthAndStencil, bool wantsBestResolution,
                             bool wantsBestResolutionOnBrowserZoom);
    void clear(double red, double green, double blue, double alpha, double depth, uint32_t stencil, uint32_t mask);
    void drawTriangles(vm::VMObject* indexBuffer, int32_t firstIndex, int32_t numTriangles);
    void present();
    void setProgram(vm::VMObject* program);
    void setProgramConstantsFromVector(vm::String* programType, int32_t firstRegister, vm::VMObject* data, int32_t numRegisters);
    void setProgramConstantsFromMatrix(vm::String* programType, int32_t firstRegister, vm::VMObject* matrix, bool transposed);
    void setProgramConstantsFromByteArray(vm::String* programType, int32_t firstRegister, int32_t numRegisters, vm::VMObject* data,
                                          uint32_t byteArrayOffset);
    void setVertexBufferAt(int32_t index, vm::VMObject* buffer, int32_t bufferOffset, vm::String* format);
    void setBlendFactors(vm::String* sourceFactor, vm::String* destinationFactor);
    void setColorMask(bool red, bool green, bool blue, bool alpha);
    void setDepthTest(bool depthMask, vm::String* passCompareMode);
    void setRenderToBackBuffer();
    void setRenderToTextureInternal(vm::VMObject* texture, int32_t textureType, bool enableDepthAndStencil, int32_t antiAlias,
                                    int32_t surfaceSelector, int32_t colorOutputIndex);
    void setCulling(vm::String* triangleFaceToCull);
    void setStencilActions(vm::String* triangleFace, vm::String* compareMode, vm::String* actionOnBothPass, vm::String* actionOnDepthFail,
                           vm::String* actionOnDepthPassStencilFail);
    void setStencilReferenceValue(uint32_t referenceValue, uint32_t readMask, uint32_t writeMask);
    void setScissorRectangle(vm::VMObject* rectangle);
    vm::VMObject* createVertexBuffer(int32_t numVertices, int32_t data32PerVertex, vm::String* bufferUsage);
    vm::VMObject* createIndexBuffer(int32_t numIndices, vm::String* bufferUsage);
    vm::VMObject* createTexture(int32_t width, int32_t height, vm::String* format, bool optimizeForRenderToTexture, int32_t streamingLevels);
    vm::VMObject* createCubeTexture(int32_t size, vm::String* format, bool optimizeForRenderToTexture, int32_t streamingLevels);
    vm::VMObject* createRectangleTexture(int32_t width, int32_t height, vm::String* format, bool optimizeForRenderToTexture);
    vm::VMObject* createProgram();
    vm::VMObject* createVideoTexture();
    void drawToBitmapData(vm::VMObject* destination);
    void setSamplerStateAt(int32_t sampler, vm::String* wrap, vm::String* filter, vm::String* mipfilter);
    vm::String* get_profile();
    void setTextureInternal(int32_t sampler, vm::VMObject* texture) { bindTexture(sampler, texture); }
    void setCubeTextureInternal(int32_t sampler, vm::VMObject* texture) { bindTexture(sampler, texture); }
    void setRectangleTextureInternal(int32_t sampler, vm::VMObject* texture) { bindTexture(sampler, texture); }
    void setVideoTextureInternal(int32_t sampler, vm::VMObject* texture) { bindTexture(sampler, texture); }
    int32_t get_backBufferWidth();
    int32_t get_backBufferHeight();
    int32_t get_maxBackBufferWidth() const;
    void set_maxBackBufferWidth(int32_t width);
    int32_t get_maxBackBufferHeight() const;
    void set_maxBackBufferHeight(int32_t height);
    void setFillMode(vm::String* fillMode);

private:
    // The code of a name of the table: TypeError 2007 for null, ArgumentError 2008 otherwise.
    int32_t accepted(vm::String* value, const char* parameter, std::span<const Context3DName> names);
    // Drawing on a disposed context: Error 3694 only while error checking is on. True to go on.
    bool liveForDrawing();
    // A failed clear or draw with error checking: the validation's error, else 3710.
    void reportFailedCommand();
    void bindTexture(int32_t sampler, vm::VMObject* texture);
    // Error 3691 when the budget refuses the charge.
    void charge(int32_t kind, uint64_t bytes);
    // A new resource script object of the class (by its id) over the device's resource.
    vm::VMObject* wrapResource(int32_t classId, stage3d::Context3DResource* resource, uint64_t bufferCharge);
    // ArgumentError 3672 when the device could not make the buffer; the charge is given back.
    vm::VMObject* wrapBuffer(int32_t classId, stage3d::Context3DResource* buffer, int32_t kind, uint64_t bytes);
    void setScale(int32_t component, float value);

    std::unique_ptr<stage3d::Context3DDevice> device_;
    Stage3DObject* stage3D_ = nullptr;
    vm::RCList<Texture3DObject> pendingTextures_;
    vm::RCList<Texture3DObject> pendingCubeTextures_;
    vm::RCList<Texture3DObject> unannouncedVideoTextures_;
    // Until bound, the context runs on an empty stand-in.
    bool bound_ = false;
    bool disposed_ = false;
    bool errorChecking_ = false;
    bool configured_ = false;
    bool widthFits_ = false;
    bool heightFits_ = false;
    bool requested_ = false;
    int32_t requestedWidth_ = 0;
    int32_t requestedHeight_ = 0;
    float scale_[3] = {1.0f, 1.0f, 1.0f};
    int32_t driverInfoState_ = 0;
    std::string driverInfo_;
};

} // namespace api
