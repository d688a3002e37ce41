#include "DeviceTextFixtures.h"
#include "platform/host/testing/Recorder.h"
#include "text/device/DeviceBitmap.h"
#include "text/device/DeviceTextCache.h"
#include "text/device/EDevice.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace text {
namespace {

using platform::host::testing::Recorder;

std::string rectText(const display::SRECT& r)
{
    return std::to_string(r.xmin) + "," + std::to_string(r.ymin) + "," + std::to_string(r.xmax) + "," +
           std::to_string(r.ymax);
}

display::SRECT rect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    display::SRECT r;
    r.xmin = left;
    r.ymin = top;
    r.xmax = right;
    r.ymax = bottom;
    return r;
}

// The GPU renderer's text side, recorded.
class RecordingRenderer : public DeviceTextRenderer
{
public:
    Texture createTexture(DeviceTextEntry&) override
    {
        recorder.record("create", {std::to_string(nextTexture)});
        return nextTexture++;
    }
    bool allocateTexture(Texture texture, int32_t width, int32_t height, int32_t format) override
    {
        recorder.record("allocate", {std::to_string(texture), std::to_string(width), std::to_string(height),
                                     std::to_string(format)});
        return !refuseTextures;
    }
    void uploadTexture(Texture texture, const display::SRECT& r, const uint8_t* bytes, int32_t stride) override
    {
        recorder.record("upload", {std::to_string(texture), rectText(r), std::to_string(stride)});
        uploaded.assign(bytes, bytes + size_t(stride) * size_t(r.ymax - r.ymin));
    }
    bool isTextureValid(Texture texture) const override { return texture != invalidTexture; }
    void releaseTexture(Texture texture) override { recorder.record("release", {std::to_string(texture)}); }
    void setTextState(const display::MATRIX& matrix, DeviceTextEntry& item, const display::SRECT& r,
                      const display::SRECT& visible, uint32_t color) override
    {
        char colour[16];
        std::snprintf(colour, sizeof colour, "%08x", color);
        recorder.record("state", {std::to_string(matrix.a), std::to_string(item.texture), rectText(r),
                                  rectText(visible), colour});
    }
    void drawIndexed(const DeviceTextVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                     int32_t indexCount) override
    {
        std::vector<std::string> corners;
        for (int32_t i = 0; i < vertexCount; ++i) {
            corners.push_back(std::to_string(int(vertices[i].x)) + " " + std::to_string(int(vertices[i].y)) + " " +
                              std::to_string(int(vertices[i].u)) + " " + std::to_string(int(vertices[i].v)));
        }
        std::string order;
        for (int32_t i = 0; i < indexCount; ++i)
            order += std::to_string(indices[i]);
        corners.push_back(order);
        recorder.record("draw", corners);
    }

    void pushClipRect(const display::SRECT& r) override { recorder.record("clip", {rectText(r)}); }
    void popClipRect() override { recorder.record("unclip", {}); }
    bool beginPrimitive(const display::MATRIX& matrix, const display::ColorTransform&, PrimitiveKind kind,
                        uint32_t color, double lineWidth) override
    {
        char colour[16];
        std::snprintf(colour, sizeof colour, "%08x", color);
        recorder.record("begin", {std::to_string(matrix.a), kind == kLinePrimitive ? "line" : "fill", colour,
                                  number(lineWidth)});
        return true;
    }
    void fillRect(double x1, double y1, double x2, double y2) override { recordShape("fill", x1, y1, x2, y2); }
    void strokeRect(double x1, double y1, double x2, double y2) override { recordShape("stroke", x1, y1, x2, y2); }
    void drawLine(double x1, double y1, double x2, double y2) override { recordShape("line", x1, y1, x2, y2); }
    bool clipsByBounds() const override { return boundsClipsOnly; }
    void pushClipShape(const display::SRECT& r, const display::MATRIX&) override
    {
        recorder.record("clipShape", {rectText(r)});
    }
    void popClipShape() override { recorder.record("unclipShape", {}); }

    static std::string number(double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    void recordShape(const char* name, double x1, double y1, double x2, double y2)
    {
        recorder.record(name, {number(x1) + "," + number(y1) + "," + number(x2) + "," + number(y2)});
    }

    Recorder recorder;
    bool boundsClipsOnly = true;
    Texture nextTexture = 1;
    Texture invalidTexture = 0;
    bool refuseTextures = false;
    std::vector<uint8_t> uploaded;
};

// A device whose runs are `runWidth` points wide and draw a white pixel at the origin.
class FakeDevice final : public EDevice
{
public:
    explicit FakeDevice(DeviceTextField* field) : EDevice(field) {}

    void release() override { delete this; }
    void deviceLine(int32_t, int32_t, int32_t, int32_t, uint32_t, bool) override {}
    int32_t deviceMeasureRun(const EChar*, int32_t, int32_t, float*) override { return runWidth; }
    void deviceDrawRun(const EChar*, int32_t, uint32_t color, int32_t, int32_t x, int32_t y) override
    {
        ++drawnRuns;
        drawnColor = color;
        DeviceBitmap* bitmap = target();
        if (!bitmap || !bitmap->lockPixels())
            return;
        const int32_t row = bitmap->bottomUp() ? bitmap->height() - 1 - y : y;
        uint8_t* pixel = bitmap->pixels() + int64_t(row) * bitmap->rowBytes() + 4 * x;
        pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0xff;
        bitmap->unlockPixels();
    }
    void deviceFillRect(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
    void deviceFontMetrics(int32_t* a, int32_t* d, int32_t* s) override
    {
        *a = ascent;
        *d = descent;
        *s = 12;
    }
    void ensureMetrics(int32_t) override {}
    bool formatKerning() const override { return false; }
    int32_t letterSpacing() const override { return 0; }
    int32_t fontSize() const override { return -240; }
    void setFormat(const ECharFormat&, int32_t) override {}
    void deviceClipRect(int32_t, int32_t, int32_t, int32_t) override {}
    void beginDevicePass(DeviceBitmap*) override {}
    void endDraw() override {}
    DeviceTextPlayer* textPlayer() const override { return player; }

    DeviceTextPlayer* player = nullptr;
    int32_t runWidth = 40;
    int32_t ascent = 10;
    int32_t descent = 2;
    int drawnRuns = 0;
    uint32_t drawnColor = 0;
};

class DeviceTextCacheTest : public ::testing::Test
{
protected:
    DeviceTextCacheTest()
    {
        format.set("Arial", -240, 0, 0xff000000, 10);
        player.setLastFormat(format);
    }
    ~DeviceTextCacheTest() override { device->release(); }

    // Draws a run at (x, y) with a huge clip and bounds; answers the recorded call names.
    std::vector<std::string> draw(const std::u16string& text, int32_t x = 10, int32_t y = 20,
                                  uint32_t color = 0xff112233, int32_t version = 10)
    {
        renderer.recorder.clear();
        const auto chars = testing::run(text);
        cache->drawText(scratch, x, y, chars.data(), int32_t(chars.size()), color, version, display::rectHuge(),
                        display::rectHuge());
        return renderer.recorder.names();
    }

    testing::FakeField field;
    testing::FakePlayer player;
    ECharFormat format;
    RecordingRenderer renderer;
    FakeDevice* device = new FakeDevice(&field);
    DeviceTextCache* cache = new DeviceTextCache(device, &player, &renderer);
    std::vector<uint8_t> pixels = std::vector<uint8_t>(100 * 100 * 4);
    DeviceBitmap scratch{pixels.data(), DeviceBitmap::kAlpha, 100, 100, 400, false};
};

TEST_F(DeviceTextCacheTest, SameRunTwiceRasterizesOnceAndColourComesAtDrawTime)
{
    // Box: x 10 to 10 + 40 + (10 + 2) / 4, y 20 - 10 to 20 + 2 + 8.
    EXPECT_EQ(draw(u"Hello"), (std::vector<std::string>{"create", "allocate", "upload", "state", "draw"}));
    EXPECT_EQ(renderer.recorder.calls()[1].arguments, (std::vector<std::string>{"1", "43", "20", "14"}));
    EXPECT_EQ(renderer.recorder.calls()[3].arguments,
              (std::vector<std::string>{"65536", "1", "10,10,53,30", "10,10,53,30", "ff112233"}));
    EXPECT_EQ(renderer.recorder.calls()[4].arguments,
              (std::vector<std::string>{"10 10 0 0", "53 10 43 0", "53 30 43 20", "10 30 0 20", "012230"}));
    // The run was drawn in white at the origin inside the box; its coverage is the green byte.
    EXPECT_EQ(device->drawnColor, 0xffffffffu);
    ASSERT_EQ(renderer.uploaded.size(), 43u * 20u);
    EXPECT_EQ(renderer.uploaded[10 * 43 + 0], 0xff);
    EXPECT_EQ(renderer.uploaded[10 * 43 + 1], 0);

    EXPECT_EQ(draw(u"Hello", 30, 40, 0xff00ff00), (std::vector<std::string>{"state", "draw"}));
    EXPECT_EQ(renderer.recorder.calls()[0].arguments[2], "30,30,73,50");
    EXPECT_EQ(renderer.recorder.calls()[0].arguments[4], "ff00ff00");
    EXPECT_EQ(device->drawnRuns, 1);
    EXPECT_EQ(cache->entries().size(), 1u);
}

TEST_F(DeviceTextCacheTest, FieldTransformTintsTheQuadNotTheCoverage)
{
    field.transform.multiplier[display::ColorTransform::Red] = 0;
    field.transform.offset[display::ColorTransform::Red] = 0x80;
    field.transform.updateFlags();
    draw(u"Tint", 10, 20, 0xff112233);
    EXPECT_EQ(renderer.recorder.calls()[3].arguments[4], "ff802233");
    EXPECT_FALSE(field.transform.isIdentity());
}

TEST_F(DeviceTextCacheTest, NewMetricsMakeANewFontRecordAndEntry)
{
    draw(u"Size");
    device->ascent = 14;
    device->resetDeviceText();
    EXPECT_EQ(draw(u"Size")[0], "create");
    EXPECT_EQ(cache->fonts().size(), 2u);
    EXPECT_EQ(cache->entries().size(), 2u);
    // Back to the first metrics: the first record and entry serve again.
    device->ascent = 10;
    device->resetDeviceText();
    EXPECT_EQ(draw(u"Size")[0], "state");
    EXPECT_EQ(cache->fonts().size(), 2u);
}

TEST_F(DeviceTextCacheTest, ClippedRunsAreRebuiltAtAnotherPosition)
{
    device->runWidth = 150;
    EXPECT_EQ(draw(u"Wide", 10, 20)[0], "create");
    ASSERT_EQ(cache->entries().size(), 1u);
    const DeviceTextEntry& entry = cache->entries().front();
    EXPECT_TRUE(entry.clipped);
    EXPECT_EQ(entry.width, 100);
    EXPECT_EQ(entry.clipX, 10);
    EXPECT_EQ(entry.clipY, 10);
    EXPECT_EQ(draw(u"Wide", 10, 20)[0], "state");
    EXPECT_EQ(draw(u"Wide", 20, 20), (std::vector<std::string>{"release", "create", "allocate", "upload", "state",
                                                               "draw"}));
    EXPECT_EQ(cache->entries().size(), 1u);
}

TEST_F(DeviceTextCacheTest, InvalidTexturesAreRebuilt)
{
    draw(u"Lost");
    renderer.invalidTexture = 1;
    EXPECT_EQ(draw(u"Lost"), (std::vector<std::string>{"release", "create", "allocate", "upload", "state", "draw"}));
}

TEST_F(DeviceTextCacheTest, RefusedTexturesLeaveNothingCached)
{
    renderer.refuseTextures = true;
    EXPECT_EQ(draw(u"Full"), (std::vector<std::string>{"create", "allocate", "release"}));
    EXPECT_TRUE(cache->entries().empty());
    EXPECT_EQ(cache->totalArea(), 0);
}

TEST_F(DeviceTextCacheTest, BudgetEvictsLeastRecentlyUsedFirst)
{
    // Square entries against the 100 x 100 scratch area.
    auto drawBox = [&](const std::u16string& text, int32_t side) {
        device->ascent = side - 8;
        device->descent = 0;
        device->runWidth = side - (side - 8) / 4;
        device->resetDeviceText();
        return draw(text, 0, 80);
    };
    drawBox(u"seventy", 70);
    drawBox(u"sixty", 60);
    EXPECT_EQ(cache->totalArea(), 4900 + 3600);
    // Used again, "seventy" is the most recent; "sixty" goes to make room.
    EXPECT_EQ(drawBox(u"seventy", 70)[0], "state");
    drawBox(u"forty", 40);
    ASSERT_EQ(cache->entries().size(), 2u);
    EXPECT_EQ(cache->entries().front().text8, "forty");
    EXPECT_EQ(cache->entries().back().text8, "seventy");
    EXPECT_EQ(cache->totalArea(), 4900 + 1600);
    // 60 x 60, 50 x 50 and 40 x 40 fit the budget together: nothing is evicted.
    cache->clear();
    drawBox(u"sixty", 60);
    drawBox(u"fifty", 50);
    drawBox(u"forty", 40);
    EXPECT_EQ(cache->entries().size(), 3u);
    EXPECT_EQ(cache->totalArea(), 3600 + 2500 + 1600);
}

TEST_F(DeviceTextCacheTest, WideRunsOfNewContentAreKeyedByTheirUnits)
{
    draw(u"caf\u00e9", 10, 20, 0xff000000, 10);
    draw(u"caf\u00e9", 10, 20, 0xff000000, 5);
    ASSERT_EQ(cache->entries().size(), 2u);
    const DeviceTextEntry& old = cache->entries().front();
    const DeviceTextEntry& wide = cache->entries().back();
    EXPECT_TRUE(old.hasText8);
    EXPECT_EQ(old.text8, "caf\xe9");
    EXPECT_TRUE(wide.hasText16);
    EXPECT_EQ(wide.text16, u"caf\u00e9");
}

TEST_F(DeviceTextCacheTest, BottomUpScratchIsReadFromItsLastRow)
{
    DeviceBitmap bottomUp{pixels.data(), DeviceBitmap::kOpaque, 100, 100, 400, true};
    const auto chars = testing::run(u"Up");
    cache->drawText(bottomUp, 10, 20, chars.data(), 2, 0xff000000, 10, display::rectHuge(), display::rectHuge());
    ASSERT_EQ(renderer.uploaded.size(), 43u * 20u);
    EXPECT_EQ(renderer.uploaded[10 * 43], 0xff);
}

TEST_F(DeviceTextCacheTest, NothingIsDrawnWithoutAFittingScratchOrABox)
{
    DeviceBitmap shortPixels{pixels.data(), DeviceBitmap::k16Bit, 100, 100, 200, false};
    const auto chars = testing::run(u"No");
    cache->drawText(shortPixels, 10, 20, chars.data(), 2, 0xff000000, 10, display::rectHuge(), display::rectHuge());
    cache->drawText(scratch, 10, 20, chars.data(), 2, 0xff000000, 10, display::rectHuge(), rect(200, 200, 300, 300));
    EXPECT_TRUE(renderer.recorder.names().empty());
    // A box outside the clip is cached but not drawn.
    renderer.recorder.clear();
    cache->drawText(scratch, 10, 20, chars.data(), 2, 0xff000000, 10, rect(500, 500, 600, 600), display::rectHuge());
    EXPECT_EQ(renderer.recorder.names(), (std::vector<std::string>{"create", "allocate", "upload"}));
}

TEST_F(DeviceTextCacheTest, TeardownDestroysEveryCacheAndTellsTheDevices)
{
    FakeDevice* other = new FakeDevice(&field);
    new DeviceTextCache(other, &player, &renderer);
    draw(u"Gone");
    ASSERT_EQ(renderer.textCaches()->next(), cache);
    DeviceTextCache::destroyAll(renderer);
    EXPECT_EQ(renderer.textCaches(), nullptr);
    EXPECT_EQ(device->deviceText(), nullptr);
    EXPECT_EQ(other->deviceText(), nullptr);
    EXPECT_EQ(renderer.recorder.names().back(), "release");
    other->release();
}

TEST_F(DeviceTextCacheTest, RunsOnAGpuRendererGoThroughACacheTheDeviceMakesOnFirstUse)
{
    FakeDevice* other = new FakeDevice(&field);
    other->player = &player;
    const auto chars = testing::run(u"Run");
    other->beginDraw(&scratch, nullptr);
    other->drawRun(chars.data(), 3, 0xff000000, 10, 20);
    EXPECT_EQ(other->drawnRuns, 1);
    EXPECT_EQ(other->deviceText(), nullptr);

    field.gpu = &renderer;
    other->pushClip(rect(0, 0, 30, 100));
    other->drawRun(chars.data(), 3, 0xff000000, 10, 20);
    ASSERT_NE(other->deviceText(), nullptr);
    EXPECT_EQ(renderer.textCaches(), other->deviceText());
    EXPECT_EQ(renderer.recorder.names(), (std::vector<std::string>{"create", "allocate", "upload", "state", "draw"}));
    // The quad is cut to the pushed clip.
    EXPECT_EQ(renderer.recorder.calls()[3].arguments[3], "10,10,30,30");
    renderer.recorder.clear();
    other->drawRun(chars.data(), 3, 0xff000000, 10, 20);
    EXPECT_EQ(renderer.recorder.names(), (std::vector<std::string>{"state", "draw"}));
    // A pass without a target draws nothing.
    EXPECT_TRUE(other->endPass());
    other->resetPass();
    other->beginDraw(nullptr, nullptr);
    ASSERT_EQ(other->mode(), EDevice::kDeviceFonts);
    renderer.recorder.clear();
    other->drawRun(chars.data(), 3, 0xff000000, 10, 20);
    EXPECT_TRUE(renderer.recorder.names().empty());
    other->release();
    EXPECT_EQ(renderer.textCaches(), cache);
}

TEST_F(DeviceTextCacheTest, DeviceModePrimitivesFallOnPixelCentresInsideTheSavedClip)
{
    FakeDevice* other = new FakeDevice(&field);
    field.gpu = &renderer;
    field.scale = 2;
    other->beginDraw(&scratch, nullptr);
    renderer.recorder.clear();
    other->pushClip(rect(0, 0, 50, 60));
    EXPECT_TRUE(renderer.recorder.names().empty());
    // The first line pushes the clip; lines go through the raster scale (2.0 in 16.16).
    other->drawLine(1.0, 10, 20, 10, 40, 0xff00ff00);
    other->drawLine(2.0, 10, 20, 30, 20, 0xff00ff00);
    other->drawLine(1.0, 10, 20, 30, 40, 0xff00ff00);
    other->drawBox(10, 20, 30, 40, 0xff000000, 0xffffffff, true, true);
    other->popClip();
    EXPECT_EQ(renderer.recorder.names(),
              (std::vector<std::string>{"clip", "begin", "line", "begin", "line", "begin", "line", "begin", "fill",
                                        "begin", "stroke", "unclip"}));
    const auto& calls = renderer.recorder.calls();
    EXPECT_EQ(calls[0].arguments[0], "0,0,50,60");
    EXPECT_EQ(calls[1].arguments, (std::vector<std::string>{"131072", "line", "ff00ff00", "1"}));
    EXPECT_EQ(calls[2].arguments[0], "10.5,20,10.5,40");
    EXPECT_EQ(calls[4].arguments[0], "10,20.5,30,20.5");
    EXPECT_EQ(calls[6].arguments[0], "10,20,30,40");
    EXPECT_EQ(calls[8].arguments[0], "10.5,20.5,30.5,40.5");
    EXPECT_EQ(calls[9].arguments, (std::vector<std::string>{"131072", "line", "ff000000", "1"}));
    other->release();
}

TEST_F(DeviceTextCacheTest, EmbeddedModeClipsAndFillsThroughTheFieldMatrix)
{
    FakeDevice* other = new FakeDevice(&field);
    field.gpu = &renderer;
    field.embedFonts = true;
    field.scale = 2;
    // Twips to device units at twice the pixels.
    field.matrix = display::MATRIX::scaleFixed(65536 / 10, 65536 / 10);
    other->beginDraw(nullptr, nullptr);
    renderer.recorder.clear();
    other->pushClip(rect(0, 0, 200, 400));
    other->fillRect(0, 0, 200, 400, 0xff336699);
    other->popClip();
    // A turned field clips by shape where the renderer can.
    field.matrix = display::MATRIX::rotationFixed(45 << 16);
    renderer.boundsClipsOnly = false;
    other->pushClip(rect(0, 0, 200, 400));
    other->popClip();
    EXPECT_EQ(renderer.recorder.names(),
              (std::vector<std::string>{"clip", "begin", "fill", "unclip", "clipShape", "unclipShape"}));
    const auto& calls = renderer.recorder.calls();
    EXPECT_EQ(calls[0].arguments[0], "0,0,10,20");
    EXPECT_EQ(calls[1].arguments, (std::vector<std::string>{"6553", "fill", "ff336699", "0"}));
    EXPECT_EQ(calls[2].arguments[0], "0,0,200,400");
    other->release();
}

TEST_F(DeviceTextCacheTest, DeviceDestroysItsCache)
{
    FakeDevice* other = new FakeDevice(&field);
    new DeviceTextCache(other, &player, &renderer);
    other->release();
    EXPECT_EQ(renderer.textCaches(), cache);
    EXPECT_EQ(cache->next(), nullptr);
}

} // namespace
} // namespace text
