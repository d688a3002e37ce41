#include "display/bitmap/SBitmapCore.h"
#include "display/render/RenderTransform.h"
#include "display/render/VideoUploadTarget.h"
#include "media/video/YuvFrames.h"
#include "platform/host/cg/BitmapContext.h"
#include "platform/host/eagl/Context.h"
#include "platform/host/eagl/GLFunctions.h"
#include "platform/host/quartz/EAGLLayer.h"
#include "render/gpu/BlitProgramSet.h"
#include "render/gpu/CGScreenDisplayContext.h"
#include "render/gpu/GLES2DisplayContext.h"
#include "render/gpu/GLRenderTarget.h"
#include "render/gpu/GLRenderTexture.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/GLStage3DPlane.h"
#include "render/gpu/GLTexture.h"
#include "render/gpu/GLVideoPlane.h"
#include "render/gpu/GLVideoTexture.h"
#include "render/gpu/StageSource.h"
#include "render/gpu/VideoPlaneSet.h"
#include "stage3d/ShaderTranslator.h"
#include "tests/platform/host/eagl/EaglAvailable.h"
#include "tests/render/gpu/GLCallLog.h"

#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

namespace render {
namespace {

using platform::ca::EAGLLayer;
using platform::eagl::Context;
using testing::GLCallLog;

class FakeStage final : public StageSource
{
public:
    bool hasDisplayList() const override { return true; }
    uint32_t backgroundColour() const override { return background; }
    int32_t viewRenderMode() const override { return renderMode; }
    std::vector<SurfaceRect> dirtyRects() const override { return dirty; }
    bool visible() const override { return shown; }
    void gpuFailed() const override { ++failures; }
    void gpuContextChanged() const override { ++contextChanges; }
    void invalidate(const SurfaceRect& rect) const override { invalidated.push_back(rect); }
    std::optional<int32_t> stageQuality() const override { return quality; }
    void stage3DContextLost() const override { ++stage3DLosses; }
    std::optional<bool> descriptorDepthAndStencil() const override { return depthWish; }
    bool describeSurface(DisplayParams& params) const override
    {
        StageSource::describeSurface(params);
        params.fullScreen = fullScreen;
        params.forceChange = forceChange;
        return available;
    }

    uint32_t background = 0x336699;
    mutable int failures = 0;
    mutable int contextChanges = 0;
    mutable std::vector<SurfaceRect> invalidated;
    mutable int stage3DLosses = 0;
    std::optional<int32_t> quality;
    int32_t renderMode = 0;
    std::vector<SurfaceRect> dirty;
    bool shown = true;
    std::optional<bool> depthWish;
    bool fullScreen = false;
    bool forceChange = false;
    bool available = true;
};

class PresentationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!platform::testing::eaglAvailable())
            GTEST_SKIP() << "EGL cannot initialise: " << Context::lastError();
        layer.boundsWidth = 48;
        layer.boundsHeight = 32;
    }
    void TearDown() override { Context::setCurrent(nullptr); }

    std::unique_ptr<GLES2DisplayContext> makeDisplay(int32_t kind, platform::eagl::RenderingApi api = platform::eagl::kOpenGLES2)
    {
        context = Context::create(api);
        EXPECT_TRUE(context);
        if (!context)
            return nullptr;
        auto display = GLES2DisplayContext::make(kind, *context, layer, stage);
        EXPECT_TRUE(display->create());
        return display;
    }

    // The layer's pixel at (x, y) as 0xRRGGBBAA.
    uint32_t layerPixel(int32_t x, int32_t y) const
    {
        const uint8_t* p = layer.contents.data() + (size_t(y) * size_t(layer.contentsWidth) + size_t(x)) * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }

    // Fills a rectangle of a locked 32-bit surface with a B,G,R,A colour.
    static void fill(PlatformSurface& surface, const SurfaceRect& rect, uint32_t argb)
    {
        ASSERT_TRUE(surface.lockPixels(&rect, 0));
        uint8_t* origin = surface.pixels();
        for (int32_t y = rect.yMin; y < rect.yMax; ++y)
            for (int32_t x = rect.xMin; x < rect.xMax; ++x)
                std::memcpy(origin + std::ptrdiff_t(y) * surface.rowBytes() + x * 4, &argb, 4);
        surface.unlockPixels(false);
    }

    // The 4 by 4 frame filled red, its plane showing it at (8, 4) to (12, 8).
    static bool showRedFrame(GLVideoTexture& frame, GLVideoPlane& plane)
    {
        if (!frame.allocate())
            return false;
        // Frames come in B, G, R order.
        std::vector<uint8_t> red(4 * 4 * 3);
        for (size_t i = 2; i < red.size(); i += 3)
            red[i] = 255;
        frame.uploadRGB(red.data(), 12, true);
        plane.frame = &frame;
        plane.destination = {8, 12, 4, 8};
        plane.source = {0, 4, 0, 4};
        return true;
    }

    EAGLLayer layer;
    FakeStage stage;
    std::unique_ptr<Context> context;
};

TEST_F(PresentationTest, DirectModeShowsTheBackingUpright)
{
    auto display = makeDisplay(GLES2DisplayContext::kDirect);
    ASSERT_TRUE(display && display->backing());
    EXPECT_EQ(display->drawableRow(), 14) << "RGBA8 without depth and stencil";
    EXPECT_FALSE(layer.retainedBacking);
    EXPECT_TRUE(display->keepsContent()) << "only dirty rectangles are drawn into the backing";
    GLLockableTexture& backing = *display->backing();
    fill(backing, {0, 48, 0, 32}, 0xFF336699);
    // A red rectangle near the top left: little-endian ARGB, bytes B, G, R, A.
    fill(backing, {4, 12, 2, 6}, 0xFFFF0000);
    display->present();
    ASSERT_EQ(layer.presentCount, 1);
    ASSERT_EQ(layer.contentsWidth, 48);
    EXPECT_EQ(layerPixel(4, 2), 0xFF0000FFu);
    EXPECT_EQ(layerPixel(11, 5), 0xFF0000FFu);
    EXPECT_EQ(layerPixel(12, 5), 0x336699FFu);
    EXPECT_EQ(layerPixel(4, 6), 0x336699FFu);
}

TEST_F(PresentationTest, GpuModeClearsAndPresents)
{
    auto display = makeDisplay(GLES2DisplayContext::kGpu);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->drawableRow(), 2) << "the gpu screen has depth and stencil";
    EXPECT_FALSE(display->keepsContent()) << "no row is retained: the View draws every frame whole";
    stage.background = 0x102030;
    display->present();
    ASSERT_EQ(layer.presentCount, 1);
    EXPECT_EQ(layerPixel(0, 0), 0x102030FFu);
    EXPECT_EQ(layerPixel(47, 31), 0x102030FFu);
}

// The renderer's video plane set comes from the gpu context only and lets go of its frame's
// textures when the context is torn down.
TEST_F(PresentationTest, TheGpuContextsVideoPlaneSetLosesItsTexturesWithTheContext)
{
    struct Node final : VideoPlaneNode
    {
        void update(bool) override {}
    } node;
    auto direct = makeDisplay(GLES2DisplayContext::kDirect);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->createVideoPlaneSet(node), nullptr);
    direct.reset();

    auto display = makeDisplay(GLES2DisplayContext::kGpu);
    ASSERT_TRUE(display);
    std::unique_ptr<DisplayVideoPlaneSet> set = display->createVideoPlaneSet(node);
    ASSERT_NE(set, nullptr);
    GLFramePlane* frame = set->createFrame(0, 8, 8);
    set->selectFrame(frame);
    ASSERT_NE(set->textureName(0), 0u);
    display->teardown();
    EXPECT_FALSE(frame->planes().texturesMade);
    ASSERT_TRUE(display->create());
    EXPECT_NE(set->textureName(0), 0u);
}

// A larger layer: the screen and the backing take the new size and show upright at it; after a
// teardown nothing is presented until the context is made again.
TEST_F(PresentationTest, AResizedLayerIsShownAtItsNewSizeAndATornDownContextIsMadeAgain)
{
    auto display = makeDisplay(GLES2DisplayContext::kDirect);
    ASSERT_TRUE(display);
    layer.boundsWidth = 64;
    layer.boundsHeight = 40;
    ASSERT_TRUE(display->resize());
    EXPECT_EQ(display->width(), 64);
    EXPECT_EQ(display->height(), 40);
    ASSERT_TRUE(display->backing());
    fill(*display->backing(), {0, 64, 0, 40}, 0xFF336699);
    fill(*display->backing(), {60, 64, 36, 40}, 0xFFFF0000);
    display->present();
    ASSERT_EQ(layer.contentsWidth, 64);
    ASSERT_EQ(layer.contentsHeight, 40);
    EXPECT_EQ(layerPixel(63, 39), 0xFF0000FFu);
    EXPECT_EQ(layerPixel(59, 39), 0x336699FFu);

    display->teardown();
    EXPECT_EQ(display->backing(), nullptr);
    display->present();
    EXPECT_EQ(layer.presentCount, 1) << "nothing to present";
    EXPECT_FALSE(display->resize());
    ASSERT_TRUE(display->create());
    fill(*display->backing(), {0, 64, 0, 40}, 0xFF102030);
    display->present();
    EXPECT_EQ(layer.presentCount, 2);
    EXPECT_EQ(layerPixel(0, 0), 0x102030FFu);
}

// What changed in the display parameters decides how much is made again: a size only the
// screen's storage, a format the layer's configuration as well, anything else everything, with
// every GL resource told and the player's notice. A change stays pending until the resize, and
// parameters that were unavailable come back with the storage they lost.
TEST_F(PresentationTest, ParameterChangesRebuildAsMuchAsTheyChange)
{
    struct Counter final : GLResource
    {
        void releaseGL(bool) override { ++released; }
        void recreateGL() override { ++recreated; }
        int released = 0;
        int recreated = 0;
    } counter;
    auto display = makeDisplay(GLES2DisplayContext::kDirect);
    ASSERT_TRUE(display);
    display->resources()->add(counter);
    EXPECT_FALSE(display->needsResize()) << "nothing changed";
    struct Case
    {
        const char* change;
        std::function<void()> apply;
        int32_t width;
        int32_t row;
        bool rebuilt;
    };
    const Case cases[] = {
        {"size", [&] { layer.boundsWidth = 64; }, 64, 14, false},
        {"format: the depth wish", [&] { stage.depthWish = true; }, 64, 2, false},
        {"full screen", [&] { stage.fullScreen = true; }, 64, 2, true},
        {"forced", [&] { stage.forceChange = true; }, 64, 2, true},
        {"size after a rebuild", [&] { layer.boundsWidth = 40; }, 40, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        const int released = counter.released, recreated = counter.recreated, notices = stage.contextChanges;
        EXPECT_TRUE(display->needsResize());
        EXPECT_TRUE(display->needsResize()) << "still pending";
        ASSERT_TRUE(display->resize());
        stage.forceChange = false;
        EXPECT_FALSE(display->needsResize());
        EXPECT_EQ(display->width(), c.width);
        EXPECT_EQ(display->drawableRow(), c.row);
        EXPECT_EQ(counter.released - released, c.rebuilt ? 1 : 0);
        EXPECT_EQ(counter.recreated - recreated, c.rebuilt ? 1 : 0);
        EXPECT_EQ(stage.contextChanges - notices, c.rebuilt ? 1 : 0);
        ASSERT_TRUE(display->backing());
        fill(*display->backing(), {0, c.width, 0, 32}, 0xFF102030);
        display->present();
        ASSERT_EQ(layer.contentsWidth, c.width);
        EXPECT_EQ(layerPixel(c.width - 1, 31), 0x102030FFu);
    }

    stage.available = false;
    EXPECT_FALSE(display->needsResize()) << "unavailable parameters";
    EXPECT_FALSE(display->resize());
    stage.available = true;
    EXPECT_TRUE(display->needsResize()) << "the storage it lost is taken again";
    ASSERT_TRUE(display->resize());
    const int64_t presented = layer.presentCount;
    fill(*display->backing(), {0, 40, 0, 32}, 0xFF336699);
    display->present();
    EXPECT_EQ(layer.presentCount, presented + 1);
    EXPECT_EQ(layerPixel(39, 31), 0x336699FFu);
    display->resources()->remove(counter);
}

// A teardown releases the GL objects of every texture surface the context made, and only a
// create that makes the context again gives them back and tells the player.
TEST_F(PresentationTest, TextureSurfacesLetGoWithATeardownAndComeBackWithTheNextCreate)
{
    auto display = makeDisplay(GLES2DisplayContext::kGpu);
    ASSERT_TRUE(display);
    auto surface = display->createTextureSurface(20, 10, 2, GLTexture::kRenderTarget);
    ASSERT_TRUE(surface);
    auto& texture = static_cast<GLRenderTexture&>(*surface);
    ASSERT_NE(texture.textureName(), 0u);
    ASSERT_TRUE(texture.bindAsTarget(nullptr));
    EXPECT_EQ(stage.contextChanges, 0) << "the first create changes nothing";

    display->teardown();
    EXPECT_EQ(texture.textureName(), 0u);
    EXPECT_FALSE(texture.holdsTarget()) << "its target went with the pool";
    EXPECT_EQ(display->pooledTargetCount(), 0u);
    ASSERT_TRUE(display->create());
    EXPECT_EQ(stage.contextChanges, 1);
    EXPECT_NE(texture.textureName(), 0u);
    ASSERT_TRUE(texture.bindAsTarget(nullptr)) << "drawn into again";
    texture.endRender();
}

// A video plane in slot 0 is drawn under the stage: the direct backing blends over it, so the
// frame shows where the stage is transparent and the stage where it is opaque.
TEST_F(PresentationTest, AVideoPlaneShowsUnderTheDirectBacking)
{
    auto display = makeDisplay(GLES2DisplayContext::kDirect);
    ASSERT_TRUE(display && display->backing());
    GLVideoTexture frame(*display, 4, 4, 0);
    GLVideoPlane plane;
    ASSERT_TRUE(showRedFrame(frame, plane));
    EXPECT_FALSE(display->setVideoPlane(2, &plane));
    ASSERT_TRUE(display->setVideoPlane(0, &plane));
    EXPECT_EQ(display->videoPlaneCount(), 1);
    EXPECT_TRUE(display->planesNeedRedraw());

    // A transparent stage with an opaque blue band across the plane's lower half.
    fill(*display->backing(), {0, 48, 0, 32}, 0x00000000);
    fill(*display->backing(), {0, 48, 6, 32}, 0xFF0000FF);
    display->present();
    EXPECT_FALSE(display->planesNeedRedraw());
    EXPECT_EQ(layerPixel(8, 4), 0xFF0000FFu) << "the frame's red";
    EXPECT_EQ(layerPixel(11, 5), 0xFF0000FFu);
    EXPECT_EQ(layerPixel(8, 6), 0x0000FFFFu) << "the stage over the frame";
    EXPECT_EQ(layerPixel(7, 4), 0x336699FFu) << "beside the plane: the clear";

    // Without a plane the backing is copied as it is, transparent pixels too.
    ASSERT_TRUE(display->setVideoPlane(0, nullptr));
    EXPECT_EQ(display->videoPlaneCount(), 0);
    display->present();
    EXPECT_EQ(layerPixel(8, 4), 0u);
}

// With a GL renderer the frame draws the planes: over its background, under what is drawn after,
// in one rectangle or several.
TEST_F(PresentationTest, AVideoPlaneShowsUnderTheGLRenderersFrame)
{
    stage3d::ShaderTranslator translator;
    auto display = makeDisplay(GLES2DisplayContext::kGpu);
    ASSERT_TRUE(display);
    display->setShaderCompiler(&translator);
    GLVideoTexture frame(*display, 4, 4, 0);
    GLVideoPlane plane;
    ASSERT_TRUE(showRedFrame(frame, plane));
    ASSERT_TRUE(display->setVideoPlane(0, &plane));
    display->invalidatePlanes();
    EXPECT_TRUE(stage.invalidated.empty()) << "without a renderer the context draws the plane itself";
    GLRenderer* renderer = display->glRenderer();
    ASSERT_TRUE(renderer);
    display->invalidatePlanes();
    ASSERT_EQ(stage.invalidated.size(), 1u);
    EXPECT_EQ(stage.invalidated[0].xMin, 8);
    EXPECT_EQ(stage.invalidated[0].yMax, 8);

    const display::SRECT whole{0, 48, 0, 32};
    const display::SRECT halves[] = {{0, 48, 0, 6}, {0, 48, 6, 32}};
    for (int32_t count : {1, 2}) {
        SCOPED_TRACE(count);
        plane.needsRedraw = true;
        renderer->beginPass();
        ASSERT_TRUE(renderer->beginFrame(count == 1 ? &whole : halves, count, 0x336699));
        renderer->fillRect(display::SRECT{0, 48, 6, 32}, 0xFF0000FF);
        renderer->endPass();
        display->present();
        EXPECT_FALSE(display->planesNeedRedraw());
        EXPECT_EQ(layerPixel(8, 4), 0xFF0000FFu) << "the frame's red";
        EXPECT_EQ(layerPixel(11, 5), 0xFF0000FFu);
        EXPECT_EQ(layerPixel(8, 6), 0x0000FFFFu) << "the stage over the frame";
        EXPECT_EQ(layerPixel(7, 4), 0x336699FFu) << "beside the plane: the background";
    }

    // Without a plane the frame is the background alone.
    ASSERT_TRUE(display->setVideoPlane(0, nullptr));
    renderer->beginPass();
    ASSERT_TRUE(renderer->beginFrame(&whole, 1, 0x336699));
    renderer->endPass();
    display->present();
    EXPECT_EQ(layerPixel(8, 4), 0x336699FFu);
}

// A decoder's 4:2:0 picture uploaded into the gpu context's target and drawn by its renderer in
// place of the video bitmap reads back as the software conversion gives it, in every colour space
// the decoder names, with out-of-range samples taken at the range's edges; alpha pictures blend
// as their premultiplied pixels. Only the context's own targets are drawn.
TEST_F(PresentationTest, AVideoPictureDrawnFromItsUploadTargetReadsBackAsTheSoftwareConvertsIt)
{
    stage3d::ShaderTranslator translator;
    auto display = makeDisplay(GLES2DisplayContext::kGpu);
    ASSERT_TRUE(display);
    display->setShaderCompiler(&translator);
    GLRenderer* renderer = display->glRenderer();
    ASSERT_TRUE(renderer);
    // Odd sizes: the last column and row have a chroma sample of their own.
    constexpr int32_t kWidth = 37, kHeight = 21, kChromaWidth = 19, kChromaHeight = 11;
    std::vector<uint8_t> luma(kWidth * kHeight), cb(kChromaWidth * kChromaHeight), cr(cb.size()), alpha(luma.size());
    for (size_t i = 0; i < luma.size(); ++i) {
        luma[i] = uint8_t(i * 7);
        alpha[i] = uint8_t(i * 13 + 5);
    }
    for (size_t i = 0; i < cb.size(); ++i) {
        cb[i] = uint8_t(i * 11 + 3);
        cr[i] = uint8_t(255 - i * 5);
    }
    const uint8_t* const planes[4] = {luma.data(), cb.data(), cr.data(), alpha.data()};
    constexpr int32_t kLeft = 5, kTop = 3;
    constexpr uint32_t kBackground = 0x336699;

    for (auto [mode, withAlpha] : {std::pair {0, false}, {1, false}, {2, false}, {16, false}, {17, false}, {0, true}}) {
        SCOPED_TRACE(mode);
        SCOPED_TRACE(withAlpha);
        const uint32_t flags = display::VideoUploadTarget::kVideo | (withAlpha ? display::VideoUploadTarget::kAlphaPlane : 0);
        std::shared_ptr<display::VideoUploadTarget> target = display->createVideoUploadTarget(kWidth, kHeight, flags);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->width(), kWidth);
        EXPECT_EQ(target->supportsAlpha(), withAlpha);
        ASSERT_TRUE(target->beginUpload());
        target->uploadRegion(planes, 0, kHeight, kWidth, kChromaWidth, kWidth);
        target->endUpload();
        target->setColourMode(mode);
        display::SBitmapCore video;
        ASSERT_TRUE(video.createPixels(display::SBitmapCore::External, kWidth, kHeight, nullptr, false, true));
        video.setVideoTarget(target);

        display::RenderTransform state;
        state.matrix = display::MATRIX::translation(kLeft * 20, kTop * 20, false);
        const display::SRECT whole {0, 48, 0, 32};
        renderer->beginPass();
        ASSERT_TRUE(renderer->beginFrame(&whole, 1, kBackground));
        renderer->drawBitmapPixels(video, false, state);
        renderer->endPass();
        display->present();

        media::YuvToRgbTable* table = media::YuvToRgbTable::create(mode & 15, mode & 16);
        std::vector<uint32_t> software(size_t(kWidth) * kHeight);
        const media::PixelBufferDesc pixels {media::PixelBufferDesc::kArgb32, kWidth, kHeight, false, kWidth * 4,
                                             reinterpret_cast<uint8_t*>(software.data())};
        if (withAlpha)
            media::yuva420ToArgb(*table, kWidth, kHeight, kWidth, kChromaWidth, kWidth, luma.data(), cb.data(), cr.data(), alpha.data(),
                                 pixels);
        else
            media::yuv420ToArgb(*table, kWidth, kHeight, kWidth, kChromaWidth, luma.data(), cb.data(), cr.data(), pixels);
        media::YuvToRgbTable::destroy(table);
        int wrong = 0, largest = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                // Premultiplied ARGB over the background, as the layer's R, G, B, A.
                const uint32_t argb = software[size_t(y) * kWidth + x];
                const int a = int(argb >> 24);
                const uint32_t shown = layerPixel(kLeft + x, kTop + y);
                for (int c = 0; c < 3; ++c) {
                    const int under = int(kBackground >> (16 - 8 * c) & 255);
                    const double want = double(argb >> (16 - 8 * c) & 255) + under * (255 - a) / 255.0;
                    const int difference = int(std::lround(std::abs(double(shown >> (24 - 8 * c) & 255) - want)));
                    largest = std::max(largest, difference);
                    if (difference > 2 && ++wrong <= 3)
                        ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << shown << " want " << argb;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "largest difference " << largest;
        EXPECT_EQ(layerPixel(kLeft - 1, kTop), kBackground << 8 | 0xFF);
        EXPECT_EQ(layerPixel(kLeft + kWidth, kTop + kHeight - 1), kBackground << 8 | 0xFF);
    }

    // Another context's target is not drawn.
    std::unique_ptr<Context> otherContext = Context::create(platform::eagl::kOpenGLES2);
    ASSERT_TRUE(otherContext);
    EAGLLayer otherLayer;
    otherLayer.boundsWidth = otherLayer.boundsHeight = 16;
    auto other = GLES2DisplayContext::make(GLES2DisplayContext::kGpu, *otherContext, otherLayer, stage);
    ASSERT_TRUE(other->create());
    std::shared_ptr<display::VideoUploadTarget> foreign = other->createVideoUploadTarget(8, 8, display::VideoUploadTarget::kVideo);
    ASSERT_TRUE(foreign);
    EXPECT_FALSE(display->videoTargetTexture(foreign.get()));
    other.reset();
    EXPECT_FALSE(foreign->matches()) << "the target let go of its texture with its context";
    EXPECT_FALSE(foreign->beginUpload());
}

// Kinds without a GLSL ES program (2's rectangle sampler among them) draw nothing and make no GL
// draw call; the others draw.
TEST_F(PresentationTest, BlitKindsWithoutAProgramDrawNothing)
{
    auto display = makeDisplay(GLES2DisplayContext::kDirect);
    ASSERT_TRUE(display);
    BlitProgramSet blits;
    const float projection[4] = {2.0f / 48, -2.0f / 32, -1, 1};
    const BlitProgramSet::Vertex corners[4] = {{0, 0, 0, 0}, {8, 0, 1, 0}, {0, 8, 0, 1}, {8, 8, 1, 1}};
    GLCallLog log;
    for (int32_t kind : {2, 5, 6, 7, 8}) {
        EXPECT_FALSE(blits.draw(projection, corners, nullptr, false, kind, 0)) << kind;
        EXPECT_EQ(GLCallLog::count("DrawElements"), 0) << kind;
    }
    EXPECT_TRUE(blits.draw(projection, corners, nullptr, false, 0, 0));
    EXPECT_EQ(GLCallLog::count("DrawElements"), 1);
    blits.release();
}

// A Stage3D plane of index 0 presents the screen itself while it shows: the context's own
// present then swaps nothing, and after the plane is disposed the context presents again.
TEST_F(PresentationTest, AShowingStage3DPlanePresentsInsteadOfTheContext)
{
    class Device final : public Stage3DPlaneDevice
    {
    public:
        int32_t backBufferWidth() const override { return 48; }
        int32_t backBufferHeight() const override { return 32; }
        bool beginGPUAccess() override { return true; }
        void endGPUAccess() override {}
        bool readBackBuffer(uint8_t*, int32_t, int32_t, int32_t, bool) override { return false; }
    } device;
    auto display = makeDisplay(GLES2DisplayContext::kDirect);
    ASSERT_TRUE(display && display->backing());
    fill(*display->backing(), {0, 48, 0, 32}, 0xFF336699);
    GLStage3DPlane plane(*display, 0);
    EXPECT_EQ(display->stage3DPlaneAt(0), &plane);
    EXPECT_EQ(display->stage3DPlaneAt(1), nullptr) << "only index 0 has a plane";
    plane.attachDevice(&device);
    plane.setRect({0, 48, 0, 32});
    display->present();
    EXPECT_EQ(layer.presentCount, 0);
    ASSERT_TRUE(plane.present());
    ASSERT_EQ(layer.presentCount, 1);
    EXPECT_EQ(layerPixel(0, 0), 0x336699FFu) << "the display list's backing over the 3-D output";
    plane.dispose();
    display->present();
    EXPECT_EQ(layer.presentCount, 2);

    // A teardown loses the Stage3D context: the plane presents no more.
    plane.attachDevice(&device);
    plane.setRect({0, 48, 0, 32});
    ASSERT_TRUE(display->stage3DPresents);
    const int losses = stage.stage3DLosses;
    display->teardown();
    EXPECT_EQ(stage.stage3DLosses, losses + 1);
    EXPECT_FALSE(display->stage3DPresents);
}

TEST_F(PresentationTest, GLCallsFollowTheCache)
{
    auto display = makeDisplay(GLES2DisplayContext::kDirect);
    ASSERT_TRUE(display);
    GLCallLog log;
    const SurfaceRect rect{1, 5, 2, 9};
    display->setScissor(&rect);
    EXPECT_EQ(GLCallLog::count("Scissor 1 2 4 7"), 1);
    GLCallLog::calls().clear();
    display->setScissor(&rect);
    EXPECT_TRUE(GLCallLog::calls().empty()) << "the same rectangle makes no GL call";
    display->setScissor(nullptr);
    EXPECT_EQ(GLCallLog::count("Disable 3089"), 1);
    // Given in a logical size of half the 48 by 32 screen, scaled to it and rounded to nearest.
    display->setLogicalSize(24, 16, true);
    const SurfaceRect logical{1, 5, 2, 7};
    display->setScissor(&logical);
    EXPECT_EQ(GLCallLog::count("Scissor 2 4 8 10"), 1);
    display->setLogicalSize(24, 16, false);
    display->setScissor(nullptr);

    stage.shown = false;
    EXPECT_TRUE(display->needsResize()) << "the view went out of sight";
    ASSERT_TRUE(display->resize());
    GLCallLog::calls().clear();
    display->present();
    EXPECT_TRUE(GLCallLog::calls().empty());
    EXPECT_EQ(layer.presentSpans, 0) << "no span while invisible";
    stage.shown = true;
    ASSERT_TRUE(display->resize());

    // State is reset only after another holder had the GPU lock.
    display->present();
    GLCallLog::calls().clear();
    display->present();
    EXPECT_EQ(GLCallLog::count("UseProgram 0"), 0);
    int stage3DPlane = 0;
    display->lockForeign(&stage3DPlane, 9);
    display->unlockForeign();
    display->present();
    EXPECT_EQ(GLCallLog::count("UseProgram 0"), 1);

    stage.renderMode = 5;
    GLCallLog::calls().clear();
    display->clearStage();
    EXPECT_EQ(GLCallLog::count("ClearColor 0 0 0 0"), 1) << "transparent whatever the background";
}

TEST_F(PresentationTest, DirectModeDrawsOnlyDirtyRectanglesOnScreen)
{
    auto display = makeDisplay(GLES2DisplayContext::kDirect);
    ASSERT_TRUE(display);
    GLCallLog log;
    stage.dirty = {{100, 120, 0, 10}, {0, 10, 40, 50}};
    display->present();
    EXPECT_EQ(layer.presentCount, 1) << "it still swaps";
    EXPECT_EQ(GLCallLog::count("DrawElements"), 0);
    stage.dirty = {{0, 10, 0, 10}, {40, 60, 20, 40}};
    display->present();
    EXPECT_EQ(GLCallLog::count("DrawElements"), 2);
    stage.dirty.clear();
    GLCallLog::calls().clear();
    display->present();
    EXPECT_EQ(GLCallLog::count("DrawElements"), 1) << "no dirty rectangles: the whole texture";
}

// Pending GL errors are drained to the last one; the first GL_OUT_OF_MEMORY is the GPU's failure,
// told once.
TEST_F(PresentationTest, DrainingGLErrorsReportsRunningOutOfMemoryOnce)
{
    auto display = makeDisplay(GLES2DisplayContext::kGpu);
    ASSERT_TRUE(display);
    static std::vector<GLenum> pending;
    platform::eagl::GLFunctions table = platform::eagl::mesaGLFunctions();
    table.GetError = [] {
        if (pending.empty())
            return GLenum(GL_NO_ERROR);
        const GLenum error = pending.front();
        pending.erase(pending.begin());
        return error;
    };
    struct Installed {
        explicit Installed(platform::eagl::GLFunctions* functions) { platform::eagl::useGLFunctions(functions); }
        ~Installed() { platform::eagl::useGLFunctions(nullptr); }
    } installed(&table);
    EXPECT_TRUE(display->glNoError());
    pending = {GL_INVALID_ENUM, GL_OUT_OF_MEMORY, GL_INVALID_VALUE};
    EXPECT_EQ(display->drainGLErrors(), uint32_t(GL_INVALID_VALUE));
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(stage.failures, 1);
    pending = {GL_OUT_OF_MEMORY};
    EXPECT_FALSE(display->glNoError());
    EXPECT_EQ(stage.failures, 1) << "once";
    pending = {GL_OUT_OF_MEMORY};
    display->present();
    EXPECT_TRUE(pending.empty()) << "a present drains before it swaps";
}

TEST_F(PresentationTest, DriverInformationNamesTheGL)
{
    auto display = makeDisplay(GLES2DisplayContext::kGpu);
    ASSERT_TRUE(display);
    display->present();
    const std::string info = display->driverInfo();
    EXPECT_EQ(info.rfind("OpenGLES2,llvmpipe", 0), 0u) << info;
    EXPECT_NE(info.find(",OpenGL ES "), std::string::npos) << info;
    const auto metrics = display->gpuInformation();
    ASSERT_EQ(metrics.size(), 5u);
    EXPECT_EQ(metrics[0].second, "opengles2");
    EXPECT_EQ(metrics[4].first, ".platform.gpu.shadinglanguageversion");
    EXPECT_NE(metrics[4].second.find("OpenGL ES GLSL ES"), std::string::npos) << metrics[4].second;
    // Driver information came from another holder of the GPU lock: the next present resets state.
    GLCallLog log;
    display->present();
    EXPECT_EQ(GLCallLog::count("UseProgram 0"), 1);
}

TEST_F(PresentationTest, TextureSurfacesByContextAndFlags)
{
    auto direct = makeDisplay(GLES2DisplayContext::kDirect);
    ASSERT_TRUE(direct);
    EXPECT_FALSE(direct->createTextureSurface(16, 16, 2, 0)) << "direct: only plain surfaces";
    auto plain = direct->createTextureSurface(16, 16, 2, GLTexture::kPlainSurface);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->hasContent());
    EXPECT_FALSE(direct->createTextureSurface(16, 16, 2, GLTexture::kVideo | GLTexture::kPlainSurface));

    // A view of the backing over a rectangle. The backing packs each lock's rectangle from the
    // start of its buffer, so the whole surface is drawn in one lock here.
    const SurfaceRect rect{4, 8, 2, 6};
    GLLockableTexture& backing = *direct->backing();
    ASSERT_TRUE(backing.lockPixels(nullptr, 0));
    std::memset(backing.pixels(), 0, size_t(backing.rowBytes()) * 32);
    const uint32_t marked = 0xFFABCDEF;
    std::memcpy(backing.pixels() + 3 * backing.rowBytes() + 5 * 4, &marked, 4);
    backing.unlockPixels(false);
    auto copy = direct->copyToCPUSurface(&rect);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->lockPixels(nullptr, 0));
    uint32_t pixel = 0;
    std::memcpy(&pixel, copy->pixels() + copy->rowBytes() + 4, 4);
    EXPECT_EQ(pixel, 0xFFABCDEFu);
    copy->unlockPixels(false);
    copy.reset();
    EXPECT_EQ(direct->backing()->lockCount(), 0);
    direct.reset();

    auto gpu = makeDisplay(GLES2DisplayContext::kGpu);
    ASSERT_TRUE(gpu);
    auto texture = gpu->createTextureSurface(100, 50, 2, 0);
    ASSERT_TRUE(texture);
    EXPECT_NE(static_cast<GLTexture*>(texture.get())->textureName(), 0u);
    EXPECT_FALSE(gpu->createTextureSurface(1 << 20, 4, 2, 0)) << "beyond the GPU's texture size";

    EXPECT_FALSE(gpu->createVideoTexture(16, 16, 0)) << "video textures carry the video flag";
    EXPECT_FALSE(gpu->createVideoTexture(0, 16, GLTexture::kVideo));
    auto video = gpu->createVideoTexture(16, 16, GLTexture::kVideo);
    ASSERT_TRUE(video);
    EXPECT_GE(video->width(), 16);
}

// The gpu context's backing is a render texture of the screen's size. Once the renderer exists it
// gives up its own texture and draws through the screen, and a CPU copy reads the screen back.
TEST_F(PresentationTest, TheGpuBackingDrawsThroughTheScreenOnceThereIsARenderer)
{
    stage3d::ShaderTranslator translator;
    auto display = makeDisplay(GLES2DisplayContext::kGpu);
    ASSERT_TRUE(display && display->renderBacking());
    display->setShaderCompiler(&translator);
    EXPECT_FALSE(display->hasRenderer());
    EXPECT_NE(display->renderBacking()->textureName(), 0u) << "without a renderer the backing keeps pixels of its own";

    GLRenderer* renderer = display->glRenderer();
    ASSERT_TRUE(renderer);
    EXPECT_TRUE(display->hasRenderer());
    GLRenderTexture& backing = *display->renderBacking();
    EXPECT_EQ(backing.textureName(), 0u);
    EXPECT_TRUE(backing.hasContent());

    const display::SRECT whole{0, 48, 0, 32};
    renderer->beginPass();
    ASSERT_TRUE(renderer->beginFrame(&whole, 1, 0x336699));
    renderer->fillRect(display::SRECT{4, 12, 2, 6}, 0xFFFF0000);
    renderer->endPass();
    display->present();
    EXPECT_EQ(layerPixel(4, 2), 0xFF0000FFu);
    EXPECT_EQ(layerPixel(11, 5), 0xFF0000FFu);
    EXPECT_EQ(layerPixel(12, 5), 0x336699FFu);

    auto copy = display->copyToCPUSurface(nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(backing.lockCount(), 0);
    ASSERT_EQ(copy->width(), 48);
    ASSERT_TRUE(copy->lockPixels(nullptr, 0));
    // Upright, bytes B, G, R, A.
    auto at = [&](int32_t x, int32_t y) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, copy->pixels() + std::ptrdiff_t(y) * copy->rowBytes() + x * 4, 4);
        return pixel;
    };
    EXPECT_EQ(at(4, 2), 0xFFFF0000u);
    EXPECT_EQ(at(11, 5), 0xFFFF0000u);
    EXPECT_EQ(at(12, 5), 0xFF336699u);
    EXPECT_EQ(at(4, 31), 0xFF336699u);
    copy->unlockPixels(false);

    // A larger layer: the backing is made again at the new size and the renderer draws into it.
    layer.boundsWidth = 64;
    layer.boundsHeight = 40;
    ASSERT_TRUE(display->resize());
    ASSERT_EQ(display->renderBacking()->width(), 64);
    const display::SRECT larger{0, 64, 0, 40};
    renderer->beginPass();
    ASSERT_TRUE(renderer->beginFrame(&larger, 1, 0x102030));
    renderer->fillRect(display::SRECT{60, 64, 36, 40}, 0xFF00FF00);
    renderer->endPass();
    display->present();
    EXPECT_EQ(layerPixel(63, 39), 0x00FF00FFu);
    EXPECT_EQ(layerPixel(59, 39), 0x102030FFu);
}

// Render textures from the gpu context are render targets of the renderer: what is drawn reaches
// the texture the renderer samples and reads back upright in B, G, R, A order, whether it is drawn
// into a colour texture of its own (0x4000) or straight into the sampled one (0x6000).
TEST_F(PresentationTest, RenderTexturesAreDrawnIntoAndReadBackUpright)
{
    stage3d::ShaderTranslator translator;
    auto display = makeDisplay(GLES2DisplayContext::kGpu);
    ASSERT_TRUE(display);
    display->setShaderCompiler(&translator);
    GLRenderer* renderer = display->glRenderer();
    ASSERT_TRUE(renderer);
    for (uint32_t flags : {uint32_t(GLTexture::kRenderTarget), uint32_t(GLTexture::kRenderTarget | GLTexture::kRendersIntoSampled)}) {
        SCOPED_TRACE(flags);
        auto surface = display->createTextureSurface(20, 10, 2, flags);
        ASSERT_TRUE(surface);
        auto& texture = static_cast<GLRenderTexture&>(*surface);
        EXPECT_TRUE(texture.pendingReadback());
        EXPECT_FLOAT_EQ(texture.coordinateScaleX(), 1.0f / 32);
        texture.prepare();
        ASSERT_TRUE(renderer->pushTarget(texture));
        renderer->clear(nullptr, 0xFF0000FF);
        renderer->fillRect(display::SRECT{0, 20, 0, 2}, 0xFFFF0000);
        renderer->popTarget();

        std::vector<uint8_t> pixels(20 * 10 * 4);
        ASSERT_TRUE(texture.readPixels(pixels.data(), 80, 0, 0, 20, 10));
        auto at = [&](int32_t x, int32_t y) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, pixels.data() + y * 80 + x * 4, 4);
            return pixel;
        };
        EXPECT_EQ(at(0, 0), 0xFFFF0000u);
        EXPECT_EQ(at(19, 1), 0xFFFF0000u);
        EXPECT_EQ(at(0, 2), 0xFF0000FFu);
        EXPECT_EQ(at(19, 9), 0xFF0000FFu);

        // The sampled texture: its bottom rows hold the image, top row highest.
        const auto& f = platform::eagl::gl();
        GLuint framebuffer = 0;
        f.GenFramebuffers(1, &framebuffer);
        f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.textureName(), 0);
        uint8_t top[4] = {}, bottom[4] = {};
        f.ReadPixels(5, 9, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
        f.ReadPixels(5, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
        f.BindFramebuffer(GL_FRAMEBUFFER, 0);
        f.DeleteFramebuffers(1, &framebuffer);
        EXPECT_EQ(top[0], 255);
        EXPECT_EQ(top[2], 0);
        EXPECT_EQ(bottom[0], 0);
        EXPECT_EQ(bottom[2], 255);
    }
    // A texture that is no render target cannot be drawn into.
    auto plain = display->createTextureSurface(20, 10, 2, 0);
    ASSERT_TRUE(plain);
    auto& texture = static_cast<GLRenderTexture&>(*plain);
    texture.prepare();
    EXPECT_FALSE(renderer->pushTarget(texture));
    EXPECT_EQ(renderer->currentTarget(), nullptr);
}

// The display context's pool: a render texture borrows a target only while it is drawn into and
// gives it back, so a second texture of the size draws through the same target; only the
// rectangle that ended the render reaches the sampled texture.
TEST_F(PresentationTest, RenderTexturesBorrowPooledTargetsAndCopyOnlyTheEndedRectangle)
{
    stage3d::ShaderTranslator translator;
    auto display = makeDisplay(GLES2DisplayContext::kGpu);
    ASSERT_TRUE(display);
    display->setShaderCompiler(&translator);
    GLRenderer* renderer = display->glRenderer();
    ASSERT_TRUE(renderer);
    auto first = display->createTextureSurface(20, 10, 2, GLTexture::kRenderTarget);
    auto second = display->createTextureSurface(20, 10, 2, GLTexture::kRenderTarget);
    ASSERT_TRUE(first && second);
    auto& texture = static_cast<GLRenderTexture&>(*first);
    texture.prepare();
    ASSERT_TRUE(renderer->pushTarget(texture));
    EXPECT_TRUE(texture.holdsTarget());
    EXPECT_EQ(display->pooledTargetCount(), 0u);
    renderer->clear(nullptr, 0xFFFF0000);
    renderer->flushClears();
    renderer->popTarget();
    EXPECT_FALSE(texture.holdsTarget());
    ASSERT_EQ(display->pooledTargetCount(), 1u);
    const GLRenderTarget* pooled = display->pooledTarget(0);
    EXPECT_TRUE(pooled->builtScreenLike());
    EXPECT_EQ(pooled->renderbuffer(GLRenderTarget::kDepthStencil), 0u) << "screen-like without the player's wish";

    auto& other = static_cast<GLRenderTexture&>(*second);
    ASSERT_TRUE(other.bindAsTarget(nullptr));
    EXPECT_EQ(display->pooledTargetCount(), 0u) << "the pooled target serves the second texture";
    const auto& f = platform::eagl::gl();
    f.Disable(GL_SCISSOR_TEST);
    f.ClearColor(0, 0, 1, 1);
    f.Clear(GL_COLOR_BUFFER_BIT);
    // Rows from the bottom: the left half of the two lowest rows.
    const SurfaceRect rows{0, 10, 0, 2};
    other.endRender(&rows);
    EXPECT_EQ(display->pooledTargetCount(), 1u);
    EXPECT_EQ(display->pooledTarget(0), pooled);

    // The sampled texture holds blue only where the render ended.
    GLuint framebuffer = 0;
    f.GenFramebuffers(1, &framebuffer);
    f.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, other.textureName(), 0);
    uint8_t inside[4] = {}, right[4] = {}, above[4] = {};
    f.ReadPixels(9, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
    f.ReadPixels(10, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    f.ReadPixels(0, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, above);
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    f.DeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(inside[2], 255);
    EXPECT_EQ(right[2], 0);
    EXPECT_EQ(above[2], 0);
    display->teardown();
    EXPECT_EQ(display->pooledTargetCount(), 0u);
}

// acquireTarget: among pooled targets built as screen-like as asked, a screen-like wish takes the
// first whatever its size, any other the least wasted size; too costly a fit makes a new target.
TEST_F(PresentationTest, PooledTargetsAreChosenByTheirWastedArea)
{
    auto display = makeDisplay(GLES2DisplayContext::kGpu);
    ASSERT_TRUE(display);
    std::vector<std::unique_ptr<GLRenderTarget>> made;
    for (const auto& [screenLike, width, height] : {std::tuple{false, 200, 50}, {false, 100, 100}, {false, 40, 40}, {true, 300, 300}}) {
        made.push_back(display->acquireTarget(screenLike, width, height));
        EXPECT_TRUE(made.back()->bind(nullptr, true));
    }
    const GLRenderTarget* wide = made[0].get();
    const GLRenderTarget* square = made[1].get();
    const GLRenderTarget* small = made[2].get();
    const GLRenderTarget* screenLike = made[3].get();
    for (auto& target : made)
        display->releaseTarget(std::move(target));
    ASSERT_EQ(display->pooledTargetCount(), 4u);

    struct Case {
        bool screenLike;
        int32_t width, height;
        const GLRenderTarget* expected;
    };
    // 40x40 against 200x50: 200*50*3 - 1600 - 20000 = 8400, 100x100 the same, 40x40 none.
    const Case cases[] = {{false, 40, 40, small}, {true, 8, 8, screenLike}, {false, 120, 100, square}, {false, 180, 60, wide}};
    for (const Case& c : cases) {
        std::unique_ptr<GLRenderTarget> target = display->acquireTarget(c.screenLike, c.width, c.height);
        EXPECT_EQ(target.get(), c.expected) << c.width << "x" << c.height;
        EXPECT_EQ(target->requestedWidth(), c.width);
        display->releaseTarget(std::move(target));
    }
    std::unique_ptr<GLRenderTarget> huge = display->acquireTarget(false, 16384, 16384);
    EXPECT_EQ(display->pooledTargetCount(), 4u) << "a fit costing 0xFFFFFFF or more is a new target";
}

// A render target's framebuffers follow its wishes: a zero size never builds; a texture drawn
// straight into needs one framebuffer, depth and stencil only when not screen-like or wished;
// renderbuffers of its own are raised to multiples of 32; a multisampled screen draws into a
// renderbuffer of its own and resolves into the layer's.
TEST_F(PresentationTest, RenderTargetsBuildTheFramebuffersTheirWishesNeed)
{
    auto display = makeDisplay(GLES2DisplayContext::kGpu, platform::eagl::kOpenGLES3);
    ASSERT_TRUE(display);
    const auto& f = platform::eagl::gl();

    GLRenderTarget empty(*display);
    empty.setOffscreenSize(0, 16);
    EXPECT_FALSE(empty.bind(nullptr, true));

    GLuint texture = 0;
    f.GenTextures(1, &texture);
    f.BindTexture(GL_TEXTURE_2D, texture);
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 24, 12, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    for (bool screenLike : {true, false}) {
        SCOPED_TRACE(screenLike);
        GLRenderTarget target(*display);
        target.setScreenLike(screenLike);
        target.setTextureTarget(texture, 24, 12, false);
        ASSERT_TRUE(target.bind(nullptr, true));
        EXPECT_EQ(target.framebufferCount(), 1);
        EXPECT_TRUE(target.steps().empty());
        EXPECT_EQ(target.renderbuffer(GLRenderTarget::kColour), 0u) << "draws straight into the texture";
        EXPECT_EQ(target.renderbuffer(GLRenderTarget::kDepthStencil) != 0, !screenLike);
        EXPECT_EQ(target.drawingWidth(), 24);
        target.setDepthStencil(true);
        EXPECT_EQ(target.needsRebuild(), screenLike);
    }
    f.DeleteTextures(1, &texture);

    GLRenderTarget offscreen(*display);
    offscreen.setOffscreenSize(40, 20);
    ASSERT_TRUE(offscreen.bind(nullptr, true));
    EXPECT_NE(offscreen.renderbuffer(GLRenderTarget::kColour), 0u);
    EXPECT_EQ(offscreen.allocatedWidth(), 64);
    EXPECT_EQ(offscreen.allocatedHeight(), 32);

    const MultisampleMode& level1 = display->multisampleTables().levels[1][1];
    if (level1.colorSamples < 2)
        GTEST_SKIP() << "the GL offers no multisampled screen";
    GLuint layerColour = 0;
    f.GenRenderbuffers(1, &layerColour);
    f.BindRenderbuffer(GL_RENDERBUFFER, layerColour);
    f.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 30, 20);
    GLRenderTarget screen(*display);
    screen.setScreenSize(30, 20);
    screen.setLevel(1);
    ASSERT_TRUE(screen.attachExternalRenderbuffer(layerColour, false));
    EXPECT_EQ(screen.framebufferCount(), 2);
    ASSERT_EQ(screen.steps().size(), 1u);
    EXPECT_EQ(screen.steps()[0].mode, 0) << "resolved by a framebuffer blit";
    EXPECT_EQ(screen.renderbufferSamples(GLRenderTarget::kColour), level1.colorSamples);
    EXPECT_NE(screen.renderbuffer(GLRenderTarget::kDepthStencil), 0u) << "not screen-like: depth and stencil";
    ASSERT_TRUE(screen.bind(nullptr, true));
    f.Disable(GL_SCISSOR_TEST);
    f.ClearColor(0, 1, 0, 1);
    f.Clear(GL_COLOR_BUFFER_BIT);
    screen.resolve(nullptr);
    GLuint readBack = 0;
    f.GenFramebuffers(1, &readBack);
    f.BindFramebuffer(GL_FRAMEBUFFER, readBack);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, layerColour);
    uint8_t pixel[4] = {};
    f.ReadPixels(29, 19, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    f.DeleteFramebuffers(1, &readBack);
    screen.release();
    f.DeleteRenderbuffers(1, &layerColour);
    EXPECT_EQ(pixel[1], 255) << "the layer's renderbuffer holds the resolved clear";
    EXPECT_EQ(pixel[0], 0);
}

// A render texture is filled, scrolled and read into a bitmap through the display's renderer; a
// render starts over a rectangle with its projection.
TEST_F(PresentationTest, RenderTexturesFillScrollAndReadIntoBitmaps)
{
    stage3d::ShaderTranslator translator;
    auto display = makeDisplay(GLES2DisplayContext::kGpu);
    ASSERT_TRUE(display);
    display->setShaderCompiler(&translator);
    ASSERT_TRUE(display->glRenderer());
    auto surface = display->createTextureSurface(20, 10, 2, GLTexture::kRenderTarget);
    ASSERT_TRUE(surface);
    auto& texture = static_cast<GLRenderTexture&>(*surface);
    ASSERT_TRUE(texture.fillColour(nullptr, 0xFF0000FF));
    const SurfaceRect corner{0, 4, 0, 2};
    ASSERT_TRUE(texture.fillColour(&corner, 0xFFFF0000));

    display::SBitmapCore bitmap;
    ASSERT_TRUE(texture.readIntoBitmap(bitmap));
    ASSERT_EQ(bitmap.width(), 20);
    ASSERT_EQ(bitmap.format(), display::SBitmapCore::Premultiplied32);
    auto at = [&](int32_t x, int32_t y) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, bitmap.pixelBase() + y * bitmap.rowBytes() + x * 4, 4);
        return pixel;
    };
    EXPECT_EQ(at(3, 1), 0xFFFF0000u);
    EXPECT_EQ(at(4, 1), 0xFF0000FFu);
    EXPECT_EQ(at(3, 2), 0xFF0000FFu);
    EXPECT_FALSE(texture.pendingReadback());
    // Nothing drawn since: the bitmap's pixels stay as they are.
    bitmap.lockBits(true);
    std::memset(bitmap.pixels(), 0, 4);
    bitmap.unlockBits();
    ASSERT_TRUE(texture.readIntoBitmap(bitmap));
    EXPECT_EQ(at(0, 0), 0u);

    // Five right and two down: the red corner moves, what it leaves keeps its colour.
    ASSERT_TRUE(texture.scroll(5, 2));
    EXPECT_TRUE(texture.pendingReadback());
    ASSERT_TRUE(texture.readIntoBitmap(bitmap));
    EXPECT_EQ(at(0, 0), 0xFFFF0000u) << "uncovered";
    EXPECT_EQ(at(5, 2), 0xFFFF0000u);
    EXPECT_EQ(at(8, 3), 0xFFFF0000u);
    EXPECT_EQ(at(9, 3), 0xFF0000FFu);
    EXPECT_EQ(at(8, 4), 0xFF0000FFu);
    EXPECT_EQ(at(4, 2), 0xFF0000FFu);
    // Back up and left beyond the edge: the bottom rows stay.
    ASSERT_TRUE(texture.scroll(-5, -2));
    ASSERT_TRUE(texture.readIntoBitmap(bitmap));
    EXPECT_EQ(at(3, 1), 0xFFFF0000u);
    EXPECT_EQ(at(15, 9), 0xFF0000FFu);

    display::SBitmapCore indexed;
    ASSERT_TRUE(indexed.createPixels(display::SBitmapCore::Indexed8, 20, 10, nullptr, false, false));
    EXPECT_FALSE(texture.readIntoBitmap(indexed)) << "32-bit pixels would overrun its rows";

    const SurfaceRect band{2, 12, 1, 5};
    ASSERT_TRUE(texture.beginRender(&band));
    EXPECT_TRUE(texture.hasStageRect());
    EXPECT_EQ(texture.stageRect().yMin, 5);
    EXPECT_EQ(texture.stageRect().yMax, 9);
    EXPECT_FLOAT_EQ(texture.projection().scaleX, 0.2f);
    EXPECT_FLOAT_EQ(texture.projection().scaleY, -0.5f);
    EXPECT_FLOAT_EQ(texture.projection().offsetX, -1.4f);
    EXPECT_FLOAT_EQ(texture.projection().offsetY, 1.5f);
    ASSERT_TRUE(texture.beginRender(nullptr));
    EXPECT_FALSE(texture.hasStageRect());
    EXPECT_FLOAT_EQ(texture.projection().offsetY, 1.0f);
    const SurfaceRect none{3, 3, 0, 5};
    EXPECT_FALSE(texture.beginRender(&none));
}

TEST_F(PresentationTest, AntialiasLevelsFromQualityMultisampleTheGpuScreen)
{
    stage.quality = 3;
    EXPECT_EQ(makeDisplay(GLES2DisplayContext::kGpu)->antialiasLevel(), 2) << "create takes the stage's quality";
    stage.quality.reset();
    auto display = makeDisplay(GLES2DisplayContext::kGpu);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->antialiasLevel(), 0);
    const int32_t expected[] = {0, 0, 1, 2, 2};
    for (int32_t quality = 0; quality < 5; ++quality) {
        display->setAntialiasLevel(quality);
        EXPECT_EQ(display->antialiasLevel(), expected[quality]) << quality;
    }
    EXPECT_TRUE(display->multisampleTables().levels[0][1].empty()) << "no offscreen multisampling on iOS";

    // The gpu screen at a multisampled level draws into a renderbuffer of its own and the present
    // resolves it into the layer's.
    display->setAntialiasLevel(2);
    const MultisampleMode& mode = display->multisampleTables().levels[1][display->antialiasLevel()];
    if (display->antialiasLevel() == 0 || mode.colorSamples < 2)
        GTEST_SKIP() << "the GL offers no multisampled screen";
    display->present();
    ASSERT_NE(display->screenTarget(), nullptr);
    EXPECT_EQ(display->screenTarget()->framebufferCount(), 2);
    EXPECT_EQ(display->screenTarget()->renderbufferSamples(GLRenderTarget::kColour), mode.colorSamples);
    EXPECT_EQ(layerPixel(0, 0), 0x336699FFu);
    EXPECT_EQ(layerPixel(47, 31), 0x336699FFu);
    display->setAntialiasLevel(0);
    display->present();
    EXPECT_EQ(display->screenTarget()->framebufferCount(), 1) << "level 0 draws straight into the layer's renderbuffer";
    EXPECT_EQ(layerPixel(47, 31), 0x336699FFu);
}

TEST_F(PresentationTest, TextureSizesLocksAndUploads)
{
    auto display = makeDisplay(GLES2DisplayContext::kDirect);
    ASSERT_TRUE(display);
    GLTexture odd(*display, 100, 50, 0);
    ASSERT_TRUE(odd.allocate());
    EXPECT_EQ(odd.allocatedWidth(), 128);
    EXPECT_EQ(odd.allocatedHeight(), 64);
    EXPECT_EQ(odd.formatFlags(), 68);
    GLTexture even(*display, 64, 32, 0);
    ASSERT_TRUE(even.allocate());
    EXPECT_EQ(even.formatFlags(), 4);
    GLTexture empty(*display, 0, 10, 0);
    EXPECT_TRUE(empty.allocate());
    EXPECT_EQ(empty.textureName(), 0u);
    GLTexture huge(*display, 1 << 20, 4, 0);
    EXPECT_FALSE(huge.allocate());

    GLCallLog log;
    const SurfaceRect rect{10, 30, 20, 40};
    ASSERT_TRUE(odd.lockPixels(&rect, 0));
    EXPECT_EQ(odd.rowBytes(), 80);
    // 20 rows of 80 bytes from pixel (10, 20) on.
    std::memset(odd.pixels() + 20 * 80 + 10 * 4, 0x5A, 20 * 80);
    odd.unlockPixels(false);
    EXPECT_EQ(GLCallLog::count("TexSubImage2D 10 20 20 20"), 1);
    ASSERT_TRUE(odd.lockPixels(&rect, 0));
    odd.unlockPixels(true);
    EXPECT_EQ(GLCallLog::count("TexSubImage2D"), 1) << "a discarding unlock uploads nothing";

    GLCallLog::calls().clear();
    ASSERT_TRUE(odd.bindTexture(0, 2));
    ASSERT_TRUE(odd.bindTexture(0, 2));
    EXPECT_EQ(GLCallLog::count("TexParameteri"), 2) << "one MIN and MAG pair for two binds";
}

// Surface locks count under the process-wide spin lock; the upload that a last unlock makes
// switches contexts and so must wait for other GL users: it runs under the display's GPU lock.
TEST_F(PresentationTest, UploadsOfUnlockedSurfacesRunUnderTheDisplaysGPULock)
{
    auto display = makeDisplay(GLES2DisplayContext::kDirect);
    ASSERT_TRUE(display);
    static std::recursive_mutex* gpuLock;
    static std::vector<bool> heldAtUpload;
    gpuLock = &static_cast<TextureOwner&>(*display).gpuLock();
    heldAtUpload.clear();
    platform::eagl::GLFunctions probed = platform::eagl::mesaGLFunctions();
    probed.TexSubImage2D = [](GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                              const void* pixels) {
        // The lock is recursive: only another thread can tell whether someone holds it.
        bool free = false;
        std::thread other([&free] {
            free = gpuLock->try_lock();
            if (free)
                gpuLock->unlock();
        });
        other.join();
        heldAtUpload.push_back(!free);
        platform::eagl::mesaGLFunctions().TexSubImage2D(target, level, x, y, w, h, format, type, pixels);
    };
    platform::eagl::useGLFunctions(&probed);
    struct Restore {
        ~Restore() { platform::eagl::useGLFunctions(nullptr); }
    } restore;

    GLTexture plain(*display, 16, 16, 0);
    ASSERT_TRUE(plain.allocate());
    PlatformSurface* surfaces[] = {&plain, display->backing()};
    for (PlatformSurface* surface : surfaces) {
        SCOPED_TRACE(surface == &plain ? "texture" : "lockable backing");
        heldAtUpload.clear();
        const SurfaceRect rect{0, 8, 0, 8};
        ASSERT_TRUE(surface->lockPixels(&rect, 0));
        ASSERT_TRUE(surface->lockPixels(&rect, 0));
        surface->unlockPixels(false);
        EXPECT_TRUE(heldAtUpload.empty()) << "an inner unlock uploads nothing";
        surface->unlockPixels(false);
        EXPECT_EQ(heldAtUpload, std::vector<bool>{true});
        EXPECT_EQ(surface->lockCount(), 0);
    }
}

TEST_F(PresentationTest, SoftwareScreenPresentsThroughES1)
{
    context = Context::create(platform::eagl::kOpenGLES1);
    ASSERT_TRUE(context);
    layer.boundsWidth = 480;
    layer.boundsHeight = 320;
    CGScreenDisplayContext screen(*context, layer, 480, 320, 2);
    ASSERT_TRUE(screen.create());
    EXPECT_EQ(screen.textureWidth(), 512);
    EXPECT_EQ(screen.textureHeight(), 512);
    EXPECT_FLOAT_EQ(screen.u(), 0.9375f);
    EXPECT_FLOAT_EQ(screen.v(), 0.625f);
    CGBufferSurface& backing = *screen.backing();
    EXPECT_EQ(backing.bitmapInfo(), 8198u);
    EXPECT_EQ(backing.bitsPerComponent(), 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(backing.lockPixels(nullptr, 0) ? backing.pixels() : nullptr) % 16, 0u);
    backing.unlockPixels(true);
    fill(backing, {0, 480, 0, 320}, 0xFFFFFFFF);
    fill(backing, {100, 140, 10, 30}, 0xFF00FF00);
    // The bitmap context draws into the same pixels, y up: user (0, 0) is the bottom-left pixel.
    ASSERT_TRUE(backing.lockPixels(nullptr, 0));
    backing.cgContext()->setFillColor(0, 0, 1, 1);
    backing.cgContext()->fillRect({0, 0, 2, 2});
    backing.unlockPixels(false);
    screen.present();
    ASSERT_EQ(layer.contentsWidth, 480);
    EXPECT_EQ(layerPixel(100, 10), 0x00FF00FFu);
    EXPECT_EQ(layerPixel(139, 29), 0x00FF00FFu);
    EXPECT_EQ(layerPixel(140, 29), 0xFFFFFFFFu);
    EXPECT_EQ(layerPixel(100, 30), 0xFFFFFFFFu);
    EXPECT_EQ(layerPixel(1, 319), 0x0000FFFFu);
    EXPECT_EQ(layerPixel(1, 317), 0xFFFFFFFFu);

    CGBufferSurface sixteen(8, 8, 0, 0, nullptr);
    ASSERT_TRUE(sixteen.create());
    EXPECT_EQ(sixteen.bitsPerComponent(), 5);
    EXPECT_EQ(sixteen.bitmapInfo(), 4102u);
}

// A layer read in software gets, from the same drawing, the bytes the GL round trip gives, with no
// GL call; a later present copies the rows unlocked since and keeps the rest.
TEST_F(PresentationTest, ALayerReadInSoftwareGetsTheRoundTripsBytesWithoutGL)
{
    context = Context::create(platform::eagl::kOpenGLES1);
    ASSERT_TRUE(context);
    EAGLLayer software;
    software.readInSoftware = true;
    for (EAGLLayer* shown : {&layer, &software}) {
        shown->boundsWidth = 40;
        shown->boundsHeight = 20;
    }
    CGScreenDisplayContext roundTrip(*context, layer, 40, 20, 2);
    CGScreenDisplayContext copied(*context, software, 40, 20, 2);
    ASSERT_TRUE(roundTrip.create());
    ASSERT_TRUE(copied.create());
    auto draw = [](CGScreenDisplayContext& screen, const SurfaceRect& rect, uint32_t argb) {
        fill(*screen.backing(), rect, argb);
        ASSERT_TRUE(screen.backing()->lockPixels(&rect, 0));
        screen.backing()->cgContext()->setFillColor(0.2, 0.4, 0.6, 1);
        screen.backing()->cgContext()->fillRect({double(rect.xMin), 20.0 - rect.yMax, 3, 2});
        screen.backing()->unlockPixels(false);
    };
    for (CGScreenDisplayContext* screen : {&roundTrip, &copied}) {
        draw(*screen, {0, 40, 0, 20}, 0xFF336699);
        draw(*screen, {3, 17, 2, 9}, 0x80FF0000);
    }
    roundTrip.present();
    {
        GLCallLog log;
        copied.present();
        EXPECT_TRUE(GLCallLog::calls().empty()) << GLCallLog::calls().front();
    }
    ASSERT_EQ(software.contentsWidth, 40);
    ASSERT_EQ(software.contentsHeight, 20);
    EXPECT_EQ(software.presentCount, 1);
    EXPECT_EQ(software.contents, layer.contents);

    for (CGScreenDisplayContext* screen : {&roundTrip, &copied}) {
        draw(*screen, {20, 38, 12, 19}, 0xFF00FF00);
        screen->present();
    }
    EXPECT_EQ(software.presentCount, 2);
    EXPECT_EQ(software.contents, layer.contents);
}

// The software screen's own operations: rows unlocked with the discard flag are not uploaded, only
// plain surfaces are made, and a resize shows the stage at its new size. A surface of external
// pixels gets its bitmap context over them, at the lock's size, once they are handed in.
TEST_F(PresentationTest, TheSoftwareScreenUploadsKeptRowsMakesPlainSurfacesAndResizes)
{
    context = Context::create(platform::eagl::kOpenGLES1);
    ASSERT_TRUE(context);
    layer.boundsWidth = 40;
    layer.boundsHeight = 20;
    CGScreenDisplayContext screen(*context, layer, 40, 20, 2);
    ASSERT_TRUE(screen.create());
    {
        GLCallLog log;
        fill(*screen.backing(), {0, 40, 0, 20}, 0xFF0000FF);
        EXPECT_EQ(GLCallLog::count("TexSubImage2D 0 0 40 20"), 1);
        ASSERT_TRUE(screen.backing()->lockPixels(nullptr, 0));
        screen.backing()->unlockPixels(true);
        EXPECT_EQ(GLCallLog::count("TexSubImage2D 0 0 40 20"), 1) << "discarded rows stay where they are";
    }
    EXPECT_FALSE(screen.createTextureSurface(8, 8, 2, 0));
    auto plain = screen.createTextureSurface(8, 8, 2, 0x100);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->hasContent());

    layer.boundsWidth = 64;
    layer.boundsHeight = 40;
    ASSERT_TRUE(screen.resize(64, 40));
    EXPECT_EQ(screen.textureWidth(), 64);
    EXPECT_FLOAT_EQ(screen.v(), 0.625f);
    fill(*screen.backing(), {0, 64, 0, 40}, 0xFF00FF00);
    screen.present();
    ASSERT_EQ(layer.contentsWidth, 64);
    EXPECT_EQ(layerPixel(63, 39), 0x00FF00FFu);

    CGBufferSurface external(16, 16, 2, CGBufferSurface::kExternalPixels, nullptr);
    ASSERT_TRUE(external.create());
    const SurfaceRect rect{2, 10, 4, 8};
    EXPECT_FALSE(external.lockPixels(&rect, 0)) << "no pixels to lock";
    EXPECT_EQ(external.cgContext(), nullptr) << "no external pixels yet";
    std::vector<uint8_t> pixels(8 * 4 * 4);
    external.setExternalPixels(pixels.data());
    ASSERT_TRUE(external.lockPixels(&rect, 0));
    EXPECT_EQ(external.pixels() + 4 * external.rowBytes() + 2 * 4, pixels.data()) << "the rectangle's rows, packed";
    platform::cg::BitmapContext* drawing = external.cgContext();
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(drawing->width(), 8);
    EXPECT_EQ(drawing->height(), 4);
    drawing->setFillColor(1, 1, 1, 1);
    drawing->fillRect({0, 0, 8, 4});
    EXPECT_EQ(pixels[0], 0xFF);
    external.releaseExternalContext();
    external.unlockPixels(false);
    EXPECT_EQ(external.cgContext(), nullptr);
}

} // namespace
} // namespace render
