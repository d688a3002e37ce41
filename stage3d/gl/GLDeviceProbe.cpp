#include "stage3d/gl/GLDeviceProbe.h"

#include "platform/host/eagl/GLFunctions.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace stage3d::gl {

namespace {

using platform::eagl::gl;

enum Profile : int32_t { kBaselineConstrained = 0, kBaseline, kBaselineExtended, kStandardConstrained, kStandard, kStandardExtended };

std::string_view glString(GLenum name)
{
    const GLubyte* text = gl().GetString(name);
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

GLint glInteger(GLenum name)
{
    GLint values[2] = {0, 0};
    gl().GetIntegerv(name, values);
    return values[0];
}

// "OpenGL ES 3.2 Mesa ..." gives 3.
int32_t esMajorVersion(std::string_view version)
{
    constexpr std::string_view prefix = "OpenGL ES ";
    const size_t at = version.find(prefix);
    if (at == std::string_view::npos)
        return 2;
    const size_t digit = at + prefix.size();
    return digit < version.size() && version[digit] >= '1' && version[digit] <= '9' ? version[digit] - '0' : 2;
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

} // namespace

bool hasExtension(const char* extensions, const char* name)
{
    if (!extensions || !name || !*name)
        return false;
    const std::string_view list(extensions);
    const std::string_view word(name);
    for (size_t at = list.find(word); at != std::string_view::npos; at = list.find(word, at + 1)) {
        const bool startsWord = at == 0 || list[at - 1] == ' ';
        const size_t end = at + word.size();
        if (startsWord && (end == list.size() || list[end] == ' '))
            return true;
    }
    return false;
}

bool probeGLDevice(int32_t requestedProfile, GLDeviceCapabilities& out)
{
    out = GLDeviceCapabilities {};
    const std::string_view vendor = glString(GL_VENDOR);
    const std::string_view renderer = glString(GL_RENDERER);
    const std::string extensionText(glString(GL_EXTENSIONS));
    const char* extensions = extensionText.c_str();
    const GLint maxTexture = glInteger(GL_MAX_TEXTURE_SIZE);
    const int32_t es = esMajorVersion(glString(GL_VERSION));
    out.esVersion = es;

    bool uniformsOk = true;
    bool halfFloat = true;
    bool derivatives = true;
    if (es < 3) {
        if (vendor == "Imagination Technologies" && (renderer == "PowerVR SGX 543" || renderer == "PowerVR SGX 554"))
            uniformsOk = true;
        else
            uniformsOk = glInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) >= 251 && glInteger(GL_MAX_FRAGMENT_UNIFORM_VECTORS) > 64;
        halfFloat = hasExtension(extensions, "GL_OES_texture_half_float") && hasExtension(extensions, "GL_OES_texture_half_float_linear");
        derivatives = hasExtension(extensions, "GL_OES_standard_derivatives");
    }
    const bool standardConstrainedOk = uniformsOk && halfFloat && derivatives;
    const auto extendedOk = [&] { return glInteger(GL_MAX_VERTEX_ATTRIBS) >= 16 && glInteger(GL_MAX_FRAGMENT_UNIFORM_VECTORS) >= 200; };

    int32_t profile = requestedProfile;
    if (profile == -1) {
        if (maxTexture < 2048)
            return false;
        if (maxTexture <= 4095)
            profile = kBaseline;
        else if (es < 3)
            profile = standardConstrainedOk ? kStandardConstrained : kBaselineExtended;
        else
            profile = extendedOk() ? kStandardExtended : kStandard;
    } else {
        if (profile < kBaselineConstrained || profile > kStandardExtended)
            return false;
        if (maxTexture < (profile < kBaselineExtended ? 2048 : 4096))
            return false;
        if ((profile == kStandard || profile == kStandardExtended) && es < 3)
            return false;
        if (profile == kStandardExtended && !extendedOk())
            return false;
        if (profile == kStandardConstrained && !standardConstrainedOk)
            return false;
    }
    out.profile = profile;

    const GLint maxCube = glInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    out.useBufferObjects = true;
    if (contains(vendor, "Qualcomm") && contains(renderer, "Adreno")) {
        out.adrenoQuirk = true;
        out.useBufferObjects = false;
    }
    GLint viewport[2] = {0, 0};
    gl().GetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    out.maxCubeSize = uint32_t(std::clamp<GLint>(maxCube, 0, 1024));
    const GLint render = std::min({GLint(16384), maxTexture, glInteger(GL_MAX_RENDERBUFFER_SIZE), viewport[0], viewport[1]});
    out.maxRenderSize = uint32_t(std::max<GLint>(render, 0));
    if (out.maxRenderSize < 2048)
        return false;

    uint32_t compressed = 0;
    if (hasExtension(extensions, "GL_IMG_texture_compression_pvrtc"))
        compressed |= 0x44;
    if (es >= 3)
        compressed |= 0x88;
    if (hasExtension(extensions, "GL_EXT_texture_compression_s3tc"))
        compressed |= 0x11;
    if (hasExtension(extensions, "GL_EXT_texture_compression_dxt1"))
        compressed |= 0x01;
    if (hasExtension(extensions, "GL_EXT_texture_compression_dxt5"))
        compressed |= 0x10;
    if ((compressed & 0x30) == 0x30)
        compressed &= ~0x10u;
    if ((compressed & 0x03) == 0x03)
        compressed &= ~0x01u;
    if ((compressed & 0x40) && (compressed & 0x30))
        compressed &= ~0x40u;
    out.compressedFormats = compressed;

    const bool imagination = vendor == "Imagination Technologies";
    out.shadowCopyQuirk = (imagination && contains(renderer, "PowerVR")) || (vendor == "Qualcomm" && contains(renderer, "Adreno"));
    out.sgx540Quirk = imagination && renderer == "PowerVR SGX 540";
    out.cubeMipQuirk = imagination && contains(renderer, "PowerVR SGX 543");

    // BGRA rows are stored as RGBA: uploads swizzle on the CPU.
    out.formats[1] = {1, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    out.formats[2] = es >= 3 ? GLFormat {2, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT} : GLFormat {2, GL_RGBA, GL_RGBA, GL_HALF_FLOAT_OES};
    out.formats[9] = {9, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    out.formats[10] = {10, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    out.formats[11] = {11, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    return true;
}

} // namespace stage3d::gl
