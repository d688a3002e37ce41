#pragma once

#include <cstdint>
#include <vector>

namespace render {

// Where the capability probe reads the current context: GL strings and integers, entry points, and
// whether a multisample storage of a sample count raises no error. Tests inject their own answers.
class GLInfoSource
{
public:
    virtual ~GLInfoSource() = default;
    // GL_VERSION, GL_VENDOR, GL_RENDERER, GL_EXTENSIONS; null when the driver has none.
    virtual const char* string(uint32_t name) = 0;
    virtual int32_t integer(uint32_t name) = 0;
    // GL_MULTISAMPLE_COVERAGE_MODES_NV: pairs of coverage and colour samples.
    virtual std::vector<int32_t> integers(uint32_t name, int32_t count) = 0;
    virtual void* procAddress(const char* name) = 0;
    // A 16 x 16 RGBA8 renderbuffer given that many samples through the storage entry point.
    virtual bool acceptsSamples(void* multisampleStorage, int32_t samples) = 0;
};

// One way of multisampling a target; entry 0 of a probed list is none.
struct MultisampleMode
{
    int32_t level = 0;
    int32_t colorSamples = 0;
    int32_t coverageSamples = 0;
    int32_t supersampleFactor = 0;
    bool coverage = false;

    bool empty() const { return colorSamples == 0 && coverageSamples == 0 && supersampleFactor == 0; }
};

// Vendor words of extension names by index: 0 absent, 1 core (no suffix), 2 ARB ... 6 APPLE.
enum ExtensionIndex : int32_t { kAbsent = 0, kCore = 1, kARB = 2, kOES = 3, kEXT = 4, kNV = 5, kAPPLE = 6 };

// What the renderer may use of the context: defaults, then the probe, then the platform's
// adjustments. Every other part of the renderer reads these instead of asking GL.
struct GLCapabilities
{
    int32_t apiLevel = 0;
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    // 1 other, 2 NVIDIA, 3 Qualcomm, 4 Imagination / Apple / QNX, 5 ARM.
    int32_t vendor = 1;
    int32_t maxMultisampleLevel = 1;
    bool exactColorBits = false;
    bool exactAlpha = false;
    bool colorMultisampleScreen = false;
    bool coverageMultisampleScreen = false;
    bool colorMultisampleOffscreen = true;
    bool coverageMultisampleOffscreen = true;
    bool supersampling = false;
    bool sixteenBitTextures = false;
    bool sixteenBitColorBuffers = false;
    bool rendersStraightIntoTextures = true;
    bool powerOfTwoTextures = false;
    bool packedDepthStencil = false;
    bool retainedBacking = false;
    uint32_t defaultClearColor = 0xFFFFFF;
    bool directClear = false;
    bool projectiveLookups = true;

    int32_t unpackSubimage = 0;
    int32_t framebufferObject = 0;
    // As found, except that OES counts as absent: render targets read this one.
    int32_t framebufferObjectNonOES = 0;
    int32_t framebufferFetch = 0;
    int32_t bgra = 0;
    int32_t bgra8888 = 0;
    // "GL_APPLE_texture_format_BGRA8888" is listed: direct-mode uploads go in BGRA order.
    bool appleTextureFormatBGRA8888 = false;
    int32_t framebufferBlit = 0;
    int32_t framebufferMultisample = 0;
    int32_t multisampleCoverage = 0;
    int32_t coverageSample = 0;
    int32_t s3tcUpdate = 0;
    int32_t discard = 0;
    bool discardOnPresent = false;
    int32_t maxSurfaceSize = 0;
    std::vector<MultisampleMode> multisampleModes;

    // Optional entry points (null when absent).
    void* multisampleStorage = nullptr;
    void* coverageStorage = nullptr;
    void* blitFramebuffer = nullptr;
    void* appleResolve = nullptr;
    void* discardFramebuffer = nullptr;
};

// Fills the probed values; false without GL_EXTENSIONS or without framebuffer objects.
bool probeCapabilities(GLInfoSource& source, GLCapabilities& capabilities);
// The iOS device's answers over the probe; systemVersion is the device's system version.
void adjustCapabilities(GLInfoSource& source, double systemVersion, GLCapabilities& capabilities);

// The name occurs in the list and is followed by a blank or the end (not necessarily at a word start).
bool extensionListContains(const char* list, const char* name);
// The first of GL_ARB_, GL_OES_, GL_EXT_, GL_NV_, GL_APPLE_ + name found anywhere in the list.
int32_t extensionIndex(const char* extensions, const char* name);
// Major and minor of the first "digits.digits" in a GL_VERSION string; 0 and 0 when none.
void parseGLVersion(const char* version, int32_t& major, int32_t& minor);
// The suffix of an extension index: "", "", "ARB", "OES", "EXT", "NV", "APPLE".
const char* extensionSuffix(int32_t index);

} // namespace render
