#include "DeviceErrors.h"

#include "stage3d/TextureFormat.h"
#include "tests/stage3d/gl/MesaDevice.h"
#include "tests/stage3d/shader/QgalAssembler.h"

#include <gtest/gtest.h>

#include <cstring>

namespace stage3d::testing {
namespace {

using shader::testing::fragment;
using shader::testing::vertex;
using Context3DDeviceCore = MesaDeviceTest;

constexpr const char* kVertexProgram = "mov op, va0\nmov v0, va0";

bool upload(ProgramResource* program, const char* vertexText, const char* fragmentText, uint32_t version = 1)
{
    const std::vector<uint8_t> v = vertex(vertexText, version), f = fragment(fragmentText, version);
    return program->upload(v.data(), v.size(), f.data(), f.size(), nullptr);
}

// A device ready to draw: configured and cleared back buffer, a program writing colour output 0
// and reading attribute 0, six uploaded indices (largest 3) and a four-vertex float2 stream.
class DrawFixture : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        if (IsSkipped())
            return;
        device = std::make_unique<MesaDevice>();
        ASSERT_TRUE(device->usable);
        ASSERT_TRUE(device->configureBackBuffer(64, 64, 0, false, 1, 1));
        program = device->createProgram();
        useFragment("mov oc, fc0");
        indices = device->createIndexBuffer(6, 0);
        const uint16_t values[6] = {0, 1, 2, 2, 1, 3};
        ASSERT_TRUE(indices->upload16(values, 0, 6));
        indices->missing.removeUploaded(0, 6);
        vertices = device->createVertexBuffer(4, 2, 0);
        const double corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        ASSERT_TRUE(vertices->uploadDoubles(corners, 0, 4));
        vertices->missing.removeUploaded(0, 4);
        device->setVertexBufferAt(0, vertices, 0, 32, nullptr);
        device->clear(0, 7, 0, 0, 0, 1, 1);
    }
    void TearDown() override
    {
        for (Context3DResource* resource : owned)
            resource->release();
        for (Context3DResource* resource : {static_cast<Context3DResource*>(program), static_cast<Context3DResource*>(indices),
                                            static_cast<Context3DResource*>(vertices)})
            if (resource)
                resource->release();
        device.reset();
    }

    // What a script draw shows: nothing on success, else the error of the checking pass.
    std::string draw(int32_t firstIndex, int32_t numTriangles)
    {
        if (device->drawTriangles(indices, numTriangles, firstIndex))
            return "ok";
        try {
            return validateDraw(*device, device->state(), &errors) ? "passed late" : "silent";
        } catch (const DeviceError& error) {
            return error.message;
        }
    }
    Texture2DResource* texture(int32_t width, int32_t height, int32_t streaming = 0)
    {
        Texture2DResource* t = device->createTexture(width, height, 1, false, streaming);
        owned.push_back(t);
        return t;
    }
    // The fixture's program with another fragment program, as Program3D.upload gives it.
    void useFragment(const char* text, uint32_t version = 1)
    {
        ASSERT_TRUE(upload(program, kVertexProgram, text, version)) << text;
        device->setProgram(program);
        device->refreshProgram(program);
    }

    std::unique_ptr<MesaDevice> device;
    ThrowingErrorContext errors;
    ProgramResource* program = nullptr;
    IndexBufferResource* indices = nullptr;
    VertexBufferResource* vertices = nullptr;
    std::vector<Context3DResource*> owned;
};

TEST_F(Context3DDeviceCore, BackBufferConfigurationAndCaps)
{
    MesaDevice device;
    EXPECT_FALSE(device.configureBackBuffer(31, 31, 0, false, 1, 1));
    EXPECT_EQ(device.backBufferWidth(), 0);
    ASSERT_TRUE(device.configureBackBuffer(32, 40, 2, true, 1, 1));
    device.clear(0, 7, 0, 0, 0, 1, 1);
    ASSERT_EQ(device.backBufferCleared(), 7u);
    // The same size again keeps what the frame cleared; another size starts over.
    EXPECT_TRUE(device.configureBackBuffer(32, 40, 2, true, 1, 1));
    EXPECT_EQ(device.backBufferCleared(), 7u);
    EXPECT_TRUE(device.configureBackBuffer(64, 40, 2, true, 1, 1));
    EXPECT_EQ(device.backBufferCleared(), 0u);
    EXPECT_FALSE(device.configureBackBuffer(64, 40, 9, true, 1, 1));
    EXPECT_EQ(device.backBufferWidth(), 0) << "a failed reconfiguration leaves no back buffer";

    device.setMaxBackBufferWidth(10);
    EXPECT_EQ(device.maxBackBufferWidth(), 32);
    device.setMaxBackBufferWidth(100000);
    EXPECT_EQ(device.maxBackBufferWidth(), device.maxBackBufferSize()) << "up to what the GPU renders";
    device.setMaxBackBufferHeight(100);
    EXPECT_FALSE(device.configureBackBuffer(64, 101, 0, false, 1, 1));
    EXPECT_FALSE(device.heightFits(101));
    EXPECT_TRUE(device.heightFits(100));
}

TEST_F(Context3DDeviceCore, DrawCallLimitAndPresent)
{
    MesaDevice device;
    ThrowingErrorContext errors;
    bool first = false;
    // Without a clear: presented silently unless error checking is on.
    device.presentFrame(false, &errors, first);
    EXPECT_FALSE(device.presented());
    EXPECT_EQ(device.presentCount(), 1u);
    try {
        device.presentFrame(true, &errors, first);
        ADD_FAILURE() << "no error";
    } catch (const DeviceError& error) {
        EXPECT_EQ(error.message, "Error #3692: All buffers need to be cleared every frame before drawing.");
    }
    EXPECT_EQ(device.presentCount(), 1u);

    for (int32_t i = 0; i < Context3DDevice::kDrawCallLimit; ++i)
        ASSERT_TRUE(device.countDrawCall());
    EXPECT_FALSE(device.countDrawCall());
    ASSERT_TRUE(device.configureBackBuffer(32, 32, 0, false, 1, 1));
    device.clear(0, 1, 0, 0, 0, 1, 1);
    device.presentFrame(true, &errors, first);
    EXPECT_TRUE(first);
    EXPECT_TRUE(device.countDrawCall()) << "the count starts again after a present";
    EXPECT_EQ(device.backBufferCleared(), 0u);
}

TEST_F(Context3DDeviceCore, SerialsAndBudgets)
{
    MesaDevice device;
    EXPECT_EQ(device.nextSerial(), 2u);
    device.setSerialCounter(0xFFFFFFFE);
    EXPECT_EQ(device.nextSerial(), 1u);

    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(device.chargeResource(kVideoTextureKind, 1));
    EXPECT_FALSE(device.chargeResource(kVideoTextureKind, 1));
    for (int i = 0; i < 4096; ++i)
        ASSERT_TRUE(device.chargeResource(kTextureKind, 16));
    EXPECT_FALSE(device.chargeResource(kTextureKind, 16));
    device.releaseResourceCharge(kTextureKind, 16);
    EXPECT_TRUE(device.chargeResource(kTextureKind, 16));
    // Memory: the index budget is 128 MiB.
    EXPECT_TRUE(device.chargeResource(kIndexBufferKind, 0x8000000));
    EXPECT_FALSE(device.chargeResource(kIndexBufferKind, 1));

    EXPECT_EQ(Context3DDevice::estimateTextureBytes(8, 4, 1, true), 128u);
    EXPECT_EQ(Context3DDevice::estimateTextureBytes(8, 4, 1, false), 192u);
    EXPECT_EQ(Context3DDevice::estimateTextureBytes(5, 5, 6, true), 32u) << "4x4 blocks, rounded up";
    EXPECT_EQ(Context3DDevice::estimateTextureBytes(8, 8, 0, false), 0u);
}

TEST_F(Context3DDeviceCore, StateSetters)
{
    MesaDevice device;
    const DeviceRenderState& state = device.state();
    device.setStencilReferenceValue(0x1FF, 0x0F, 0xFF);
    EXPECT_EQ(state.stencilReference, 0xFF) << "unmasked by default";
    CompatibilityFlags flags;
    device.applyCompatibilityFlags(&flags);
    device.setStencilReferenceValue(0x1FF, 0x0F, 0xFF);
    EXPECT_EQ(state.stencilReference, 0x0F);
    flags.switches = uint64_t(1) << 41;
    device.applyCompatibilityFlags(&flags);
    device.setStencilReferenceValue(0x1FF, 0x0F, 0xFF);
    EXPECT_EQ(state.stencilReference, 0xFF);

    EXPECT_FALSE(device.setStencilActions(0, 4, 7, 1, 2));
    EXPECT_EQ(state.backFace, StencilFaceActions {});
    EXPECT_EQ(state.frontFace, StencilFaceActions {});
    EXPECT_TRUE(device.setStencilActions(3, 4, 7, 1, 2));
    EXPECT_EQ(state.backFace, (StencilFaceActions {4, 1, 2, 7}));
    EXPECT_EQ(state.frontFace, state.backFace);

    device.setColorMask(true, false, true, false);
    EXPECT_EQ(state.writeMask, 0x15u);
    device.setDepthTest(false, 6);
    EXPECT_EQ(state.writeMask, 0x05u);

    const double values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(device.setProgramConstantsFromDoubles(1, 198, values, 2, nullptr));
    EXPECT_EQ(state.fragmentConstants[199][3], 8.0f);
    EXPECT_FALSE(device.setProgramConstantsFromDoubles(1, 199, values, 2, nullptr));
    EXPECT_FALSE(device.setProgramConstantsFromDoubles(2, 0, values, 1, nullptr));
    ThrowingErrorContext errors;
    EXPECT_THROW(device.setTextureAt(16, nullptr, &errors), DeviceError);
    EXPECT_FALSE(device.setVertexBufferAt(16, nullptr, 0, 16, nullptr));

    EXPECT_TRUE(device.setSamplerStateAt(2, 1, 3, 2, nullptr));
    EXPECT_EQ(sampler::wrap(state.samplers[2]), 1u);
    EXPECT_EQ(sampler::filter(state.samplers[2]), 3u);
    EXPECT_EQ(sampler::mipmap(state.samplers[2]), 2u);
}

TEST_F(Context3DDeviceCore, ProgramSamplerRecordsKeepSetStateForIgnoredSamplers)
{
    MesaDevice device;
    ProgramResource* program = device.createProgram();
    device.setSamplerStateAt(0, 1, 1, 0, nullptr);
    device.setSamplerStateAt(1, 1, 1, 0, nullptr);
    ASSERT_TRUE(upload(program, kVertexProgram, "tex ft0, v0, fs0 <wrap=2>\ntex ft1, v0, fs1 <special=4, wrap=2>\nadd oc, ft0, ft1"));
    device.setProgram(program);
    EXPECT_EQ(sampler::wrap(device.state().samplers[0]), 2u) << "the declaration wins";
    EXPECT_EQ(sampler::wrap(device.state().samplers[1]), 1u) << "ignore-sampler keeps the set state";
    EXPECT_EQ(sampler::registerType(device.state().samplers[1]), 5u);
    EXPECT_EQ(sampler::registerType(device.state().samplers[2]), 0u);
    program->release();
    EXPECT_EQ(program->referenceCount(), 1) << "the state holds its own reference";
}

TEST_F(DrawFixture, TriangleCountsAndIndexRanges)
{
    EXPECT_EQ(draw(0, 2), "ok");
    EXPECT_EQ(device->state().numTriangles, 2);
    IndexBufferResource* ten = device->createIndexBuffer(10, 0);
    owned.push_back(ten);
    const uint16_t zeros[10] = {};
    ASSERT_TRUE(ten->upload16(zeros, 0, 10));
    ten->missing.clear();
    ASSERT_TRUE(device->drawTriangles(ten, -1, 0));
    EXPECT_EQ(device->state().numTriangles, 3);

    struct Case
    {
        int32_t first;
        int32_t triangles;
        const char* message;
    };
    const Case cases[] = {
        {0, 0x1000000, "Error #3602: Sanity check on parameters failed, 16777216 triangles and 0 index offset."},
        {3, 1, "ok"},
        {4, 1, "Error #3603: Not enough indices in this buffer. 1 triangles at offset 4, but there are only 6 indices in buffer."},
        {0, 0, "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draw(c.first, c.triangles), c.message) << c.first << " " << c.triangles;
}

TEST_F(DrawFixture, ChecksInOrder)
{
    // A clear passes without any program or buffers.
    MesaDevice bare;
    ASSERT_TRUE(bare.configureBackBuffer(32, 32, 0, false, 1, 1));
    EXPECT_TRUE(bare.clear(0, 7, 0, 0, 0, 1, 1));
    EXPECT_FALSE(bare.drawTriangles(nullptr, 1, 0));

    const uint16_t highest[6] = {0, 1, 2, 2, 1, 4};
    ASSERT_TRUE(indices->upload16(highest, 0, 6));
    EXPECT_EQ(draw(0, 1), "Error #3609: Stream 0 does not have enough vertices.");
    ASSERT_TRUE(indices->upload16(highest, 0, 3));
    EXPECT_EQ(indices->highest, 4) << "a partial upload only widens the range";
    const uint16_t back[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(indices->upload16(back, 0, 6));
    EXPECT_EQ(draw(0, 1), "ok");

    device->setVertexBufferAt(1, vertices, 0, 32, nullptr);
    EXPECT_EQ(draw(0, 1), "Error #3607: Stream 1 is set but not used by the current vertex program.");
    device->setVertexBufferAt(1, nullptr, 0, 0, nullptr);
    device->setVertexBufferAt(0, vertices, 1, 48, nullptr);
    EXPECT_EQ(draw(0, 1), "Error #3610: Stream 0 vertex offset is out of bounds");
    device->setVertexBufferAt(0, vertices, 0, 32, nullptr);

    device->setScissorRectangle(-10, 0, 0, 10);
    EXPECT_EQ(draw(0, 1), "ok") << "a scissor of width 0 is no scissor";
    device->setScissorRectangle(-10, 0, 10, 10);
    EXPECT_EQ(draw(0, 1), "Error #3706: Scissor rectangle is set but does not intersect the framebuffer.");
    device->setScissorRectangle(-10, 0, 11, 10);
    EXPECT_EQ(draw(0, 1), "ok");
}

TEST_F(DrawFixture, SamplerChecks)
{
    Texture2DResource* shared = texture(8, 8);
    shared->markComplete(0);
    useFragment("tex ft0, v0, fs0 <>\ntex ft1, v0, fs3 <>\nadd oc, ft0, ft1");
    device->setTextureAt(0, shared, nullptr);
    device->setTextureAt(3, shared, nullptr);
    EXPECT_EQ(draw(0, 1), "ok") << "records equal but for the sampler number";
    device->setSamplerStateAt(3, 0, 1, 0, nullptr);
    EXPECT_EQ(draw(0, 1),
              "Error #3695: A texture can only be bound to multiple samplers if the samplers also have the exact same properties. "
              "Mismatch at samplers 3 and 0.");
    device->setTextureAt(3, nullptr, nullptr);
    EXPECT_EQ(draw(0, 1), "Error #3663: Sampler 3 binds an undefined texture.") << "declared but unbound";
    useFragment("tex oc, v0, fs0 <>");
    EXPECT_EQ(draw(0, 1), "ok");

    auto* rectangle = device->createRectangleTexture(8, 8, 1, false);
    owned.push_back(rectangle);
    rectangle->markComplete(0);
    device->setTextureAt(0, rectangle, nullptr);
    device->setSamplerStateAt(0, 1, 0, 0, nullptr);
    EXPECT_EQ(draw(0, 1), "Error #3753: Rectangle or cube textures require textures sampling to be set to clamp.");
    device->setSamplerStateAt(0, 0, 0, 1, nullptr);
    EXPECT_EQ(draw(0, 1), "Error #3755: Rectangle textures have to disable mip mapping and can not have a lod bias set.");
    device->setSamplerStateAt(0, 0, 0, 0, nullptr);
    EXPECT_EQ(draw(0, 1), "ok");

    Texture2DResource* incomplete = texture(8, 8);
    device->setTextureAt(0, incomplete, nullptr);
    EXPECT_EQ(draw(0, 1).substr(0, 36), "Error #3700: A texture sampler binds");
    device->setTextureAt(5, shared, nullptr);
    EXPECT_EQ(draw(0, 1), "Error #3697: A texture is bound on sampler 5 but not used by the fragment program.");
}

TEST_F(DrawFixture, RenderTargetChecks)
{
    MesaDevice standard(4);
    ASSERT_TRUE(standard.usable);
    ASSERT_TRUE(standard.configureBackBuffer(32, 32, 0, false, 1, 1));
    auto* target = standard.createTexture(16, 16, 1, true, 0);
    ASSERT_TRUE(standard.setRenderToTexture(target, false, 0, 0, 0));
    ASSERT_TRUE(standard.setRenderToTexture(target, false, 0, 0, 1));
    EXPECT_EQ(standard.state().currentTarget.width, 16);
    try {
        validateRenderTargets(standard, standard.state(), &errors);
        ADD_FAILURE();
    } catch (const DeviceError& error) {
        EXPECT_EQ(error.id, 3730);
    }
    standard.setRenderToTexture(nullptr, false, 0, 0, 1);
    standard.setRenderToTexture(nullptr, false, 0, 0, 0);
    target->release();
    // Depth output, which the standard profile's byte code has, needs a depth buffer.
    ProgramResource* depth = standard.createProgram();
    ASSERT_TRUE(upload(depth, kVertexProgram, "mov oc, fc0\nmov od.x, fc0.x", 2));
    standard.setProgram(depth);
    VertexBufferResource* corners = standard.createVertexBuffer(3, 2, 0);
    const double values[6] = {-1, -1, 1, -1, -1, 1};
    ASSERT_TRUE(corners->uploadDoubles(values, 0, 3));
    corners->missing.clear();
    standard.setVertexBufferAt(0, corners, 0, 32, nullptr);
    IndexBufferResource* order = standard.createIndexBuffer(3, 0);
    const uint16_t three[3] = {0, 1, 2};
    ASSERT_TRUE(order->upload16(three, 0, 3));
    order->missing.clear();
    standard.clear(0, 7, 0, 0, 0, 1, 1);
    EXPECT_FALSE(standard.drawTriangles(order, 1, 0));
    try {
        validateDraw(standard, standard.state(), &errors);
        ADD_FAILURE();
    } catch (const DeviceError& error) {
        EXPECT_EQ(error.message, "Error #3776: Depth output in fragment program requires depthAndStencil = true.");
    }
    ASSERT_TRUE(standard.configureBackBuffer(32, 32, 0, true, 1, 1));
    standard.clear(0, 7, 0, 0, 0, 1, 1);
    EXPECT_TRUE(standard.drawTriangles(order, 1, 0));
    for (Context3DResource* resource : {static_cast<Context3DResource*>(depth), static_cast<Context3DResource*>(corners),
                                        static_cast<Context3DResource*>(order)})
        resource->release();

    // Below the standard profile a second output is refused, its text by content version.
    Texture2DResource* first = texture(16, 16);
    Texture2DResource* second = texture(16, 16);
    ASSERT_TRUE(device->setRenderToTexture(first, false, 0, 0, 0));
    ASSERT_TRUE(device->setRenderToTexture(second, false, 0, 0, 1));
    for (const auto& [version, id] : {std::pair {29, 3724}, std::pair {30, 3779}}) {
        ThrowingErrorContext versioned(version);
        try {
            validateRenderTargets(*device, device->state(), &versioned);
            ADD_FAILURE();
        } catch (const DeviceError& error) {
            EXPECT_EQ(error.id, id);
        }
    }
    device->setRenderToTexture(nullptr, false, 0, 0, 1);
    device->clear(0, 7, 0, 0, 0, 1, 1);
    EXPECT_EQ(draw(0, 1), "ok");
    EXPECT_EQ(device->state().currentTarget.width, 16);
    device->setRenderToTexture(nullptr, false, 0, 0, 0);
    EXPECT_EQ(device->state().currentTarget.width, 64) << "back on the back buffer";
}

TEST_F(DrawFixture, TextureReleasedWhileAttachedLivesUntilPresent)
{
    Texture2DResource* target = device->createTexture(16, 16, 1, true, 0);
    ASSERT_TRUE(device->setRenderToTexture(target, false, 0, 0, 0));
    device->clear(0, 7, 0, 0, 0, 1, 1);
    ASSERT_EQ(draw(0, 1), "ok");
    EXPECT_EQ(target->attachmentCount(), 1);
    const size_t registered = device->resourceCount();
    target->release();
    device->setRenderToTexture(nullptr, false, 0, 0, 0);
    EXPECT_EQ(device->deferredCount(), 1u) << "still attached to the pooled target";
    EXPECT_EQ(device->resourceCount(), registered);

    bool first = false;
    device->presentFrame(false, &errors, first);
    EXPECT_EQ(device->deferredCount(), 1u) << "the pooled target has not let go yet";
    device->clear(0, 7, 0, 0, 0, 1, 1); // selects the back buffer, detaching the texture
    EXPECT_EQ(target->attachmentCount(), 0);
    device->presentFrame(false, &errors, first);
    EXPECT_EQ(device->deferredCount(), 0u);
    EXPECT_EQ(device->resourceCount(), registered - 1);
}

TEST_F(DrawFixture, PooledTargetsLiveWhileUsedEachFrame)
{
    Texture2DResource* target = texture(16, 16);
    bool first = false;
    auto frame = [&](bool toTexture) {
        if (toTexture) {
            ASSERT_TRUE(device->setRenderToTexture(target, false, 0, 0, 0));
        }
        ASSERT_TRUE(device->clear(0, 7, 0, 0, 0, 1, 1));
        device->presentFrame(false, &errors, first);
    };
    frame(true);
    ASSERT_EQ(device->poolCount, 1);
    const RenderTarget* pooled = device->pool[0].target;
    // Three frames in a row on the same texture keep its target.
    frame(true);
    frame(true);
    frame(true);
    EXPECT_EQ(device->poolCount, 1);
    EXPECT_EQ(device->pool[0].target, pooled);
    EXPECT_EQ(target->attachmentCount(), 1);
    // A frame that does not use it ends it at the next selection.
    frame(false);
    EXPECT_EQ(target->attachmentCount(), 0);
    frame(false);
    EXPECT_EQ(device->poolCount, 0);
}

TEST_F(Context3DDeviceCore, TeardownDetachesLiveResources)
{
    auto* device = new MesaDevice;
    IndexBufferResource* kept = device->createIndexBuffer(3, 0);
    auto* program = device->createProgram();
    device->setProgram(program);
    program->release();
    delete device;
    EXPECT_EQ(kept->owner(), nullptr) << "a script object's resource reports 3694, not a dangling device";
    kept->stampChange();
    EXPECT_EQ(kept->serial(), 0u);
    kept->release();
}

} // namespace
} // namespace stage3d::testing

#include "stage3d/DisposedContext3DDevice.h"

namespace stage3d::testing {
namespace {

TEST(DisposedContext3DDevice, AnswersWithoutDrawing)
{
    DisposedContext3DDevice disposed;
    std::string info;
    disposed.driverInfo(info);
    EXPECT_EQ(info, "Invalid");
    EXPECT_EQ(disposed.profile(), -1);
    EXPECT_EQ(disposed.rendererKind(), 23);
    ASSERT_TRUE(disposed.configureBackBuffer(64, 64, 0, false, 1, 1));
    EXPECT_TRUE(disposed.clear(0, 7, 0, 0, 0, 1, 1)) << "execute reports success";
    Texture2DResource* texture = disposed.createTexture(8, 8, 1, false, 0);
    EXPECT_EQ(texture->owner(), nullptr) << "nothing of the stub is registered";
    EXPECT_FALSE(disposed.setRenderToTexture(texture, false, 0, 0, 0)) << "wrong owner, and allocate fails";
    Texture2DResource* compressed = disposed.createTexture(8, 8, 8, false, 0);
    compressed->setSubformat(16);
    EXPECT_EQ(compressed->currentFormat, 1) << "the stub has no block formats";
    EXPECT_EQ(compressed->subformat(), 0);
    compressed->release();
    EXPECT_EQ(disposed.createRectangleTexture(8, 8, 1, false), nullptr);
    EXPECT_EQ(disposed.createVideoTexture(), nullptr);
    disposed.setTextureAt(0, texture, nullptr);
    texture->release();
    ProgramResource* program = disposed.createProgram();
    EXPECT_TRUE(program->upload(nullptr, 0, nullptr, 0, nullptr));
    program->release();
    DisposedContext3DDevice empty(false);
    info.clear();
    empty.driverInfo(info);
    EXPECT_EQ(info, "Empty");
}

} // namespace
} // namespace stage3d::testing
