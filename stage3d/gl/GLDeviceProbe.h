#pragma once

#include <cstdint>

namespace stage3d::gl {

// One row of the device's format table: the core's format id and how GL stores it; zeros where the
// device has no GL format (such textures fail to allocate).
struct GLFormat
{
    uint32_t id = 0;
    uint32_t internalFormat = 0;
    uint32_t format = 0;
    uint32_t type = 0;
};

// What the capability probe of a GL device found on the current context.
struct GLDeviceCapabilities
{
    int32_t profile = -1;
    int32_t esVersion = 0;
    // The largest back-buffer or render-target edge.
    uint32_t maxRenderSize = 0;
    uint32_t maxCubeSize = 0;
    // Bits: 0x01 DXT1, 0x04 PVRTC opaque, 0x08 ETC2 opaque, 0x10 DXT5, 0x40 PVRTC alpha, 0x80 ETC2 alpha.
    uint32_t compressedFormats = 0;
    GLFormat formats[17];
    bool useBufferObjects = false;
    // Client-memory buffers and attribute pointers re-specified after a program change.
    bool adrenoQuirk = false;
    // Small buffers keep a CPU copy and upload at draw time.
    bool shadowCopyQuirk = false;
    // A cube face is detached after an empty copy into the cube.
    bool sgx540Quirk = false;
    // Cubes without mipmapping sample with nearest-mipmap filtering.
    bool cubeMipQuirk = false;
};

// Whether the space-separated extension list names `name` as a whole word.
bool hasExtension(const char* extensions, const char* name);

// Probes the current context for a device of the requested profile (-1: the best the GPU
// allows, written back into `capabilities.profile`). False when the GPU cannot serve it: too small
// texture or render limits, or a profile the GL version or its features refuse. Never throws.
bool probeGLDevice(int32_t requestedProfile, GLDeviceCapabilities& capabilities);

} // namespace stage3d::gl
