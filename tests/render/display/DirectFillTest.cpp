#include "ObservedRasterizer.h"

#include "display/CurveSegment.h"
#include "display/SObject.h"
#include "display/render/EdgeBuilder.h"
#include "display/render/REdge.h"
#include "display/render/RenderPass.h"
#include "display/render/RenderTransform.h"
#include "display/render/ShapeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace displaytest {
namespace {

using namespace display;

// An object whose cache holds count rectangles, each with its own solid fill unless shared.
void buildRects(SObject& object, int count, bool shareColour)
{
    EdgeBuilder builder(nullptr, nullptr, &object.edges);
    for (int i = 0; i < count; ++i) {
        if (i == 0 || !shareColour) {
            auto* fill = new RColor;
            fill->setColorARGB(0xff000000u | uint32_t(i));
            fill->next = object.colors;
            object.colors = fill;
        }
        builder.fill0 = object.colors;
        builder.fillRule = ruleNonZero;
        CurveSegment side;
        side.setLine({i * 20, 0}, {i * 20, 40});
        builder.addCurve(side);
        side.setLine({i * 20 + 10, 40}, {i * 20 + 10, 0});
        builder.addCurve(side);
    }
    object.deviceBounds = {0, count * 20, 0, 40};
}

TEST(DirectFill, AtMostSixteenRectanglesWithTheirOwnFills)
{
    struct Case {
        int rects;
        bool shared;
        bool blended;
        bool direct;
    };
    for (const Case c : {Case {16, false, false, true}, Case {17, false, false, false}, Case {2, true, false, false},
                         Case {2, false, true, false}}) {
        // Device units are pixels without a display list.
        ObservedRasterizer rasterizer(1, 400, 60);
        rasterizer.surface.platformSurface = true;
        SObject object;
        object.flags |= SObject::Visible;
        buildRects(object, c.rects, c.shared);
        RenderPass pass(nullptr, &rasterizer, nullptr, {0, 1000, 0, 1000});
        RenderTransform rt;
        // Inside a multiply layer the rectangles must be composited with the layer.
        if (c.blended)
            rt.stack.push(3, nullptr);
        object.update(pass, rt, nullptr, 0);
        EXPECT_EQ(rasterizer.added.empty(), c.direct) << c.rects;
        // Filled at once when direct; otherwise waiting for the pass to paint.
        EXPECT_EQ(rasterizer.surface.pixel(5, 20), c.direct ? 0xff000000u : 0u) << c.rects;
        EXPECT_EQ(rasterizer.surface.pixel(15, 20), 0u) << c.rects;
        EXPECT_EQ(rasterizer.surface.pixel(305, 20), c.direct ? 0xff00000fu : 0u) << c.rects;
        EXPECT_EQ(rasterizer.surface.pixel(5, 40), 0u) << c.rects;
    }
}

// Adds a rectangle (a left and a right edge) on fill to the object's cache.
void addRect(SObject& object, const SRECT& r, RColor* fill)
{
    EdgeBuilder builder(nullptr, nullptr, &object.edges);
    builder.fill0 = fill;
    builder.fillRule = ruleNonZero;
    CurveSegment side;
    side.setLine({r.xmin, r.ymin}, {r.xmin, r.ymax});
    builder.addCurve(side);
    side.setLine({r.xmax, r.ymax}, {r.xmax, r.ymin});
    builder.addCurve(side);
    object.deviceBounds = object.deviceBounds.isEmpty() ? r : rectUnion(object.deviceBounds, r);
}

RColor* addSolid(SObject& object, uint32_t argb)
{
    auto* fill = new RColor;
    fill->setColorARGB(argb);
    fill->next = object.colors;
    object.colors = fill;
    return fill;
}

TEST(DirectFill, RectanglesUnderARectangularClipAreCutAndLaterSiblingsStayClipped)
{
    enum ClipShape { rectangle, slanted, twoApart };
    for (const ClipShape shape : {rectangle, slanted, twoApart}) {
        const bool rectangular = shape == rectangle;
        ObservedRasterizer rasterizer(1, 100, 60);
        rasterizer.surface.platformSurface = true;
        // A clip layer over depths 2 and 3 keeps x < 30; depth 4 lies outside its bracket.
        SObject parent, clip, direct, rasterized, outside;
        SObject* children[] = {&clip, &direct, &rasterized, &outside};
        for (int i = 0; i < 4; ++i) {
            children[i]->parent = &parent;
            children[i]->depth = i + 1;
            children[i]->flags |= SObject::Visible;
            children[i]->nextSibling = i < 3 ? children[i + 1] : nullptr;
        }
        parent.firstChild = &clip;
        parent.flags |= SObject::Visible;
        clip.setClipDepth(3);
        RColor* clipFill = RColor::newClip(clip.colors);
        if (shape == rectangle) {
            addRect(clip, {0, 30, 0, 40}, clipFill);
        } else if (shape == twoApart) {
            // One shape of two rectangles is no rectangle.
            addRect(clip, {0, 10, 0, 40}, clipFill);
            addRect(clip, {15, 30, 0, 40}, clipFill);
        } else {
            // The right side leans out from x = 30 at the top to 40 at the bottom.
            EdgeBuilder builder(nullptr, nullptr, &clip.edges);
            builder.fill0 = clipFill;
            builder.fillRule = ruleNonZero;
            CurveSegment side;
            side.setLine({0, 0}, {0, 40});
            builder.addCurve(side);
            side.setLine({40, 40}, {30, 0});
            builder.addCurve(side);
            clip.deviceBounds = {0, 40, 0, 40};
        }
        addRect(direct, {0, 60, 0, 10}, addSolid(direct, 0xffff0000u));
        // One fill for two rectangles: never filled directly.
        RColor* shared = addSolid(rasterized, 0xff00ff00u);
        addRect(rasterized, {0, 60, 20, 25}, shared);
        addRect(rasterized, {0, 60, 25, 30}, shared);
        addRect(outside, {0, 60, 32, 38}, addSolid(outside, 0xff0000ffu));
        parent.deviceBounds = {0, 60, 0, 40};
        for (SObject* child : children) {
            for (RColor* c = child->colors; c; c = c->next)
                rasterizer.buildCache(*c);
        }

        const SRECT region {0, 100, 0, 60};
        rasterizer.beginPass(region);
        RenderPass pass(nullptr, &rasterizer, nullptr, region);
        parent.update(pass, RenderTransform(), nullptr, 0);
        const bool directAdded = std::any_of(rasterizer.added.begin(), rasterizer.added.end(),
                                             [&](const auto& added) { return added.edges == direct.edges; });
        EXPECT_EQ(directAdded, !rectangular);
        rasterizer.paint();
        const render::BitmapSurface& pixels = rasterizer.surface;
        EXPECT_EQ(pixels.pixel(20, 5), 0xffff0000u) << shape;
        EXPECT_EQ(pixels.pixel(45, 5), 0u) << shape << ": cut by the clip";
        EXPECT_EQ(pixels.pixel(12, 5), shape == twoApart ? 0u : 0xffff0000u) << shape;
        EXPECT_EQ(pixels.pixel(20, 22), 0xff00ff00u) << shape << ": still clipped after the direct fill";
        EXPECT_EQ(pixels.pixel(45, 22), 0u) << shape;
        EXPECT_EQ(pixels.pixel(45, 35), 0xff0000ffu) << shape << ": outside the bracket";
        for (SObject* child : children)
            child->parent = nullptr;
        parent.firstChild = nullptr;
    }
}

TEST(DirectFill, UnderAScriptMaskOfNestedBoxesTheMaskIsAddedAgainAfterTheFlush)
{
    // The mask's two boxes keep x < 30 when one holds the other; side by side they leave a gap,
    // which their union would not show.
    struct Case {
        SRECT first, second;
        bool nested;
    };
    for (const Case c : {Case {{0, 30, 0, 40}, {5, 20, 0, 40}, true}, Case {{0, 10, 0, 40}, {15, 30, 0, 40}, false}}) {
        ObservedRasterizer rasterizer(1, 100, 60);
        rasterizer.surface.platformSurface = true;
        SObject masked, mask, boxA, boxB, direct, rasterized;
        masked.flags |= SObject::Visible;
        masked.firstChild = &direct;
        direct.nextSibling = &rasterized;
        for (SObject* child : {&direct, &rasterized}) {
            child->parent = &masked;
            child->flags |= SObject::Visible;
        }
        masked.setMaskPartner(&mask);
        mask.setMaskPartner(&masked);
        mask.flags |= SObject::IsMask;
        mask.firstChild = &boxA;
        boxA.nextSibling = &boxB;
        for (auto [box, r] : {std::pair {&boxA, c.first}, std::pair {&boxB, c.second}}) {
            box->parent = &mask;
            ShapeBuilder& shape = box->graphics();
            shape.beginFill(box, 0xffffff, false, 100);
            shape.moveTo(box, r.xmin, r.ymin);
            for (const SPOINT corner : {SPOINT {r.xmax, r.ymin}, SPOINT {r.xmax, r.ymax}, SPOINT {r.xmin, r.ymax}, SPOINT {r.xmin, r.ymin}})
                shape.lineTo(box, corner.x, corner.y);
            shape.endFill(box);
        }
        addRect(direct, {0, 60, 0, 10}, addSolid(direct, 0xffff0000u));
        RColor* shared = addSolid(rasterized, 0xff00ff00u);
        addRect(rasterized, {0, 60, 20, 25}, shared);
        addRect(rasterized, {0, 60, 25, 30}, shared);
        masked.deviceBounds = {0, 60, 0, 40};
        for (SObject* child : {&direct, &rasterized})
            rasterizer.buildCache(*child->colors);

        const SRECT region {0, 100, 0, 60};
        rasterizer.beginPass(region);
        RenderPass pass(nullptr, &rasterizer, nullptr, region);
        masked.updateChild(pass, RenderTransform(), nullptr, 0);
        EXPECT_EQ(std::none_of(rasterizer.added.begin(), rasterizer.added.end(),
                               [&](const auto& added) { return added.edges == direct.edges; }),
                  c.nested);
        rasterizer.paint();
        const render::BitmapSurface& pixels = rasterizer.surface;
        EXPECT_EQ(pixels.pixel(20, 5), 0xffff0000u) << c.nested;
        EXPECT_EQ(pixels.pixel(12, 5), c.nested ? 0xffff0000u : 0u) << c.nested;
        EXPECT_EQ(pixels.pixel(45, 5), 0u) << c.nested;
        EXPECT_EQ(pixels.pixel(20, 22), 0xff00ff00u) << c.nested;
        EXPECT_EQ(pixels.pixel(45, 22), 0u) << c.nested;
        masked.setMaskPartner(nullptr);
        mask.setMaskPartner(nullptr);
        for (SObject* child : {&direct, &rasterized, &boxA, &boxB})
            child->parent = nullptr;
        masked.firstChild = nullptr;
        mask.firstChild = nullptr;
    }
}

} // namespace
} // namespace displaytest
