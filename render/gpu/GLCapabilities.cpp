#include "render/gpu/GLCapabilities.h"

#include <GLES3/gl3.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace render {

namespace {

constexpr uint32_t kMaxMultisampleCoverageModesNV = 0x8E11;
constexpr uint32_t kMultisampleCoverageModesNV = 0x8E12;
constexpr const char* kVendorWords[] = {"ARB", "OES", "EXT", "NV", "APPLE"};

void* lookUp(GLInfoSource& source, const char* base, int32_t index)
{
    if (index == kAbsent)
        return nullptr;
    const std::string name = std::string(base) + extensionSuffix(index);
    return source.procAddress(name.c_str());
}

int32_t vendorCode(const char* vendor)
{
    if (!vendor)
        return 1;
    if (std::strstr(vendor, "NVIDIA"))
        return 2;
    if (std::strstr(vendor, "Qualcomm"))
        return 3;
    if (std::strstr(vendor, "Imagination Technologies") || std::strstr(vendor, "Apple Computer, Inc.") ||
        std::strstr(vendor, "QNX Software Systems"))
        return 4;
    if (std::strstr(vendor, "ARM"))
        return 5;
    return 1;
}

void probeMultisampleModes(GLInfoSource& source, GLCapabilities& caps)
{
    std::vector<MultisampleMode>& modes = caps.multisampleModes;
    modes.assign(1, MultisampleMode{});
    if (caps.multisampleCoverage != kAbsent) {
        const int32_t count = source.integer(kMaxMultisampleCoverageModesNV);
        const std::vector<int32_t> pairs = source.integers(kMultisampleCoverageModesNV, count * 2);
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            modes.push_back(MultisampleMode{0, pairs[i + 1], pairs[i], 0, false});
    }
    if (caps.framebufferMultisample != kAbsent) {
        const int32_t maxSamples = source.integer(GL_MAX_SAMPLES);
        void* storage = caps.coverageStorage ? caps.coverageStorage : caps.multisampleStorage;
        for (int32_t samples = 2; samples <= maxSamples; ++samples)
            if (source.acceptsSamples(storage, samples))
                modes.push_back(MultisampleMode{0, samples, 0, 0, false});
    }
    if (caps.coverageSample != kAbsent)
        modes.push_back(MultisampleMode{0, 0, 4, 0, true});
}

} // namespace

const char* extensionSuffix(int32_t index)
{
    static const char* const suffixes[] = {"", "", "ARB", "OES", "EXT", "NV", "APPLE"};
    return index >= 0 && index <= kAPPLE ? suffixes[index] : "";
}

bool extensionListContains(const char* list, const char* name)
{
    if (!list || !*list || !name)
        return false;
    const size_t length = std::strlen(name);
    for (const char* at = list; (at = std::strstr(at, name)); ++at)
        if (at[length] == ' ' || at[length] == '\0')
            return true;
    return false;
}

int32_t extensionIndex(const char* extensions, const char* name)
{
    if (!extensions || !name)
        return kAbsent;
    for (int32_t i = 0; i < 5; ++i) {
        const std::string full = std::string("GL_") + kVendorWords[i] + "_" + name;
        if (std::strstr(extensions, full.c_str()))
            return kARB + i;
    }
    return kAbsent;
}

void parseGLVersion(const char* version, int32_t& major, int32_t& minor)
{
    major = minor = 0;
    if (!version)
        return;
    for (const char* dot = std::strchr(version, '.'); dot; dot = std::strchr(dot + 1, '.')) {
        if (dot == version || !std::isdigit(static_cast<unsigned char>(dot[-1])) || !std::isdigit(static_cast<unsigned char>(dot[1])))
            continue;
        const char* start = dot;
        while (start > version && std::isdigit(static_cast<unsigned char>(start[-1])))
            --start;
        major = std::atoi(start);
        minor = std::atoi(dot + 1);
        return;
    }
}

bool probeCapabilities(GLInfoSource& source, GLCapabilities& caps)
{
    parseGLVersion(source.string(GL_VERSION), caps.majorVersion, caps.minorVersion);
    caps.apiLevel = 2;
    caps.vendor = vendorCode(source.string(GL_VENDOR));
    const int32_t maxTexture = source.integer(GL_MAX_TEXTURE_SIZE), maxRenderbuffer = source.integer(GL_MAX_RENDERBUFFER_SIZE);
    caps.maxSurfaceSize = maxTexture < maxRenderbuffer ? maxTexture : maxRenderbuffer;
    const char* extensions = source.string(GL_EXTENSIONS);
    if (!extensions)
        return false;
    const bool version3 = caps.majorVersion >= 3;
    caps.unpackSubimage = caps.apiLevel == 1 ? 1 : extensionIndex(extensions, "unpack_subimage");
    caps.framebufferObject = extensionIndex(extensions, "framebuffer_object");
    caps.framebufferObjectNonOES = caps.framebufferObject == kOES ? kAbsent : caps.framebufferObject;
    if (caps.framebufferObject == kAbsent) {
        if (caps.apiLevel != 2 || caps.majorVersion < 2)
            return false;
        caps.framebufferObject = caps.framebufferObjectNonOES = kCore;
    }
    caps.framebufferFetch = extensionIndex(extensions, "shader_framebuffer_fetch") == kNV ? kNV : kAbsent;
    caps.bgra = extensionIndex(extensions, "bgra");
    caps.appleTextureFormatBGRA8888 = extensionListContains(extensions, "GL_APPLE_texture_format_BGRA8888");
    caps.bgra8888 = caps.bgra != kAbsent ? caps.bgra : extensionIndex(extensions, "texture_format_BGRA8888");

    caps.framebufferMultisample = version3 ? kCore : extensionIndex(extensions, "framebuffer_multisample");
    caps.multisampleCoverage = extensionIndex(extensions, "framebuffer_multisample_coverage");
    caps.multisampleStorage = lookUp(source, "glRenderbufferStorageMultisample", caps.framebufferMultisample);
    caps.coverageStorage = lookUp(source, "glRenderbufferStorageMultisampleCoverage", caps.multisampleCoverage);
    caps.coverageSample = extensionIndex(extensions, "coverage_sample");
    caps.s3tcUpdate = extensionIndex(extensions, "texture_compression_s3tc_update");

    caps.framebufferBlit = version3 ? kCore : extensionIndex(extensions, "framebuffer_blit");
    caps.blitFramebuffer = lookUp(source, "glBlitFramebuffer", caps.framebufferBlit);
    caps.appleResolve = caps.framebufferMultisample == kAPPLE ? source.procAddress("glResolveMultisampleFramebufferAPPLE") : nullptr;

    caps.packedDepthStencil = version3 || extensionIndex(extensions, "packed_depth_stencil") != kAbsent;
    caps.discard = version3 ? kCore : extensionIndex(extensions, "discard_framebuffer");
    caps.discardFramebuffer = lookUp(source, version3 ? "glInvalidateFramebuffer" : "glDiscardFramebuffer", caps.discard);
    if (!caps.discardFramebuffer)
        caps.discard = kAbsent;

    probeMultisampleModes(source, caps);
    if (caps.s3tcUpdate != kAbsent)
        caps.bgra = caps.bgra8888 = kAbsent;
    return true;
}

void adjustCapabilities(GLInfoSource& source, double systemVersion, GLCapabilities& caps)
{
    caps.apiLevel = 2;
    caps.maxMultisampleLevel = 2;
    caps.exactColorBits = caps.exactAlpha = false;
    caps.colorMultisampleScreen = true;
    caps.coverageMultisampleScreen = false;
    caps.colorMultisampleOffscreen = caps.coverageMultisampleOffscreen = false;
    caps.supersampling = false;
    caps.sixteenBitTextures = caps.sixteenBitColorBuffers = false;
    caps.rendersStraightIntoTextures = true;
    caps.packedDepthStencil = true;
    caps.retainedBacking = false;
    caps.directClear = true;
    caps.projectiveLookups = systemVersion < 6.0;
    caps.bgra8888 = kAbsent;
    caps.discardOnPresent = caps.discard == kCore || caps.discard == kEXT;
    const char* extensions = source.string(GL_EXTENSIONS);
    const char* renderer = source.string(GL_RENDERER);
    caps.powerOfTwoTextures = caps.majorVersion <= 1 && extensionIndex(extensions, "texture_2D_limited_npot") != kAPPLE && renderer &&
                              (std::strstr(renderer, "PowerVR") || std::strstr(renderer, "Apple Software"));
}

} // namespace render
