#include "tests/render/soft/bitmapdata/BitmapDataFixture.h"
#include "tests/render/soft/bitmapdata/FakeDrawAccess.h"
#include "tests/render/soft/bitmapdata/RecordingNetStreamCore.h"
#include "tests/render/soft/layers/LayerStage.h"

#include "display/SCharacter.h"
#include "display/SObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace displaytest {
namespace {

using display::SObject;
using render::PlayerBitmapData;

int callerMark, otherMark, connectionMark;
player::SecurityContext* const drawCaller = reinterpret_cast<player::SecurityContext*>(&callerMark);
player::SecurityContext* const drawOther = reinterpret_cast<player::SecurityContext*>(&otherMark);
player::SecurityContext* const drawConnection = reinterpret_cast<player::SecurityContext*>(&connectionMark);

struct AccessDrawing {
    AccessDrawing()
    {
        access.urls = {{drawCaller, "app:/game.swf"}, {drawOther, "https://art.example/other.swf"},
                       {drawConnection, "rtmp://media.example/live"}};
        draw.clip = {0, 8, 0, 8};
    }
    int32_t drawInto(PlayerBitmapData& bitmap, SObject& object)
    {
        return bitmap.drawObject(object, stage.list(), draw, access, drawCaller, violation);
    }

    LayerStage stage{layerMovie(), 0, true};
    render::testing::BitmapDataFixture bitmaps;
    render::testing::FakeDrawAccess access;
    PlayerBitmapData::ObjectDraw draw;
    display::SecurityViolation violation;
};

// One object drawn by code of the caller's context: a video through its stream or its source, any
// other through its content's context, the caller's sandbox policy and the context access check.
TEST(DrawAccess, EachObjectIsReadOrRefusedAsItsContentAllows)
{
    enum Source { kNoVideo, kStream, kNoStream, kRestricted };
    struct Case {
        const char* what;
        Source source;
        int32_t streamAnswer;
        player::SecurityContext* streamConnection;
        const char* streamUrl;
        bool granted;
        player::SecurityContext* content;
        int32_t policy;
        int32_t accessAnswer;
        int32_t kind;  // 0: drawn
        std::string url;
        bool accessChecked;
    };
    const char* clip = "http://media.example/clip.flv";
    const Case cases[] = {
        {"a stream not asking for a check", kStream, 0, nullptr, clip, false, nullptr, 7, 3, 0, "", false},
        {"a stream's URL without a policy grant", kStream, 2, nullptr, clip, false, nullptr, 0, 1, 4, clip, false},
        {"a granted stream reads as the caller's own", kStream, 2, nullptr, clip, true, nullptr, 0, 3, 0, "", false},
        {"a granted stream still meets the sandbox policy", kStream, 2, nullptr, clip, true, nullptr, 5, 1, 5,
         "app:/game.swf", false},
        {"a stream's connection of another context", kStream, 2, drawConnection, clip, false, nullptr, 0, 3, 3,
         "rtmp://media.example/live", true},
        {"a stream's connection the caller may access", kStream, 2, drawConnection, "", false, nullptr, 0, 1, 0, "", true},
        {"a stream with neither connection nor URL", kStream, 2, nullptr, "", false, nullptr, 6, 3, 0, "", false},
        {"a restricted source without a stream", kRestricted, 0, nullptr, "", false, nullptr, 0, 1, 4, "unknown URL",
         false},
        {"an open source without a stream", kNoStream, 0, nullptr, "", false, drawOther, 6, 3, 0, "", false},
        {"content of no context", kNoVideo, 0, nullptr, "", false, nullptr, 6, 3, 0, "", false},
        {"the caller's own content", kNoVideo, 0, nullptr, "", false, drawCaller, 0, 3, 0, "", false},
        {"the sandbox policy allows", kNoVideo, 0, nullptr, "", false, drawOther, 1, 3, 0, "", false},
        {"the sandbox policy refuses", kNoVideo, 0, nullptr, "", false, drawOther, 7, 1, 7,
         "https://art.example/other.swf", false},
        {"the access check refuses", kNoVideo, 0, nullptr, "", false, drawOther, 0, 3, 3,
         "https://art.example/other.swf", true},
        {"the access check refuses with no kind of its own", kNoVideo, 0, nullptr, "", false, drawOther, 0, 0, 0,
         "https://art.example/other.swf", true},
        {"the access check allows", kNoVideo, 0, nullptr, "", false, drawOther, 0, 1, 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AccessDrawing d;
        SObject object;
        object.kind = c.source == kNoVideo ? display::SCharacter::Shape : display::SCharacter::Video;
        render::testing::RecordingNetStreamCore stream;
        stream.answer = c.streamAnswer;
        stream.connection = c.streamConnection;
        stream.streamUrl = c.streamUrl;
        stream.granted = c.granted;
        if (c.source == kStream)
            d.access.streams[&object] = &stream;
        if (c.source == kRestricted)
            d.access.restricted.insert(&object);
        if (c.content)
            d.access.contexts[&object] = c.content;
        d.access.policy = c.policy;
        d.access.accessAnswer = c.accessAnswer;

        const bool refused = !c.url.empty();
        EXPECT_EQ(d.drawInto(d.bitmaps.make(8, 8, true, 0), object), refused ? PlayerBitmapData::kDrawRefused : 0);
        EXPECT_EQ(d.violation.kind, c.kind);
        EXPECT_EQ(d.violation.url, c.url);
        EXPECT_EQ(d.violation.caller, refused ? drawCaller : nullptr);
        EXPECT_EQ(!d.access.accessChecks.empty(), c.accessChecked);
        EXPECT_EQ(stream.asked.size(), c.source == kStream ? 1u : 0u);
        if (c.source != kNoVideo) {
            EXPECT_TRUE(d.access.asked.empty()) << "a video's content is its stream's";
        }
    }
}

// Depth first, every object once; the first refusal ends the walk and nothing is drawn.
TEST(DrawAccess, TheWalkCountsTheSubtreeAndStopsAtTheFirstRefusal)
{
    AccessDrawing d;
    SObject root, a, a1, b;
    root.firstChild = &a;
    a.parent = b.parent = &root;
    a.nextSibling = &b;
    a.firstChild = &a1;
    a1.parent = &a;
    // The walk is over the drawn object's subtree: its own siblings stay out.
    SObject beside;
    root.nextSibling = &beside;
    EXPECT_EQ(PlayerBitmapData::checkDrawAccess(d.access, drawCaller, root, d.violation), 4);
    EXPECT_EQ(d.access.asked, (std::vector<const SObject*>{&root, &a, &a1, &b}));

    d.access.asked.clear();
    d.access.contexts[&a1] = drawOther;
    d.access.accessAnswer = 3;
    EXPECT_EQ(PlayerBitmapData::checkDrawAccess(d.access, drawCaller, root, d.violation), -1);
    EXPECT_EQ(d.access.asked, (std::vector<const SObject*>{&root, &a, &a1}));

    // The stage's group with one box of another context: refused, the bitmap as it was; allowed, drawn.
    SObject* group = d.stage.at(1);
    d.access.contexts = {{group->firstChild, drawOther}};
    d.draw.matrix = display::MATRIX::translation(600, 600, true);
    d.draw.clip = {0, 100, 0, 100};
    PlayerBitmapData& bitmap = d.bitmaps.make(100, 100, true, 0);
    auto painted = [&] {
        int32_t count = 0;
        for (int32_t y = 0; y < 100; ++y)
            count += int32_t(std::count_if(bitmap.pixelRow(y), bitmap.pixelRow(y) + 100, [](uint32_t p) { return p != 0; }));
        return count;
    };
    EXPECT_EQ(d.drawInto(bitmap, *group), PlayerBitmapData::kDrawRefused);
    EXPECT_EQ(painted(), 0);
    d.access.accessAnswer = 1;
    EXPECT_EQ(d.drawInto(bitmap, *group), 0);
    EXPECT_GT(painted(), 0);
}

// A script can nest sprites as deep as it likes; the check walks them without a frame per level.
TEST(DrawAccess, AChainOfAHundredThousandNestedObjectsIsChecked)
{
    constexpr int32_t depth = 100000;
    auto chain = std::make_unique<SObject[]>(depth);
    for (int32_t i = 1; i < depth; ++i) {
        chain[i - 1].firstChild = &chain[i];
        chain[i].parent = &chain[i - 1];
    }
    AccessDrawing d;
    EXPECT_EQ(PlayerBitmapData::checkDrawAccess(d.access, drawCaller, chain[0], d.violation), depth);
    d.access.contexts[&chain[depth - 1]] = drawOther;
    d.access.accessAnswer = 3;
    EXPECT_EQ(PlayerBitmapData::checkDrawAccess(d.access, drawCaller, chain[0], d.violation), -1);
    EXPECT_EQ(d.violation.url, "https://art.example/other.swf");
}

} // namespace
} // namespace displaytest
