#pragma once

#include <cstdint>
#include <memory>

namespace render {

class GPUShape;
struct GPUFillRegion;
struct GPUStrokeSet;

// Turns a path in twips (moves, lines and quadratic curves between fill and line style changes)
// into a GPUShape: edges split where curves turn back in x or y, one region per fill style, and
// the sweep of every region at the end. One builder serves the renderer's whole life and makes
// one shape at a time.
class GPUShapeBuilder
{
public:
    GPUShapeBuilder() = default;
    virtual ~GPUShapeBuilder();
    GPUShapeBuilder(const GPUShapeBuilder&) = delete;
    GPUShapeBuilder& operator=(const GPUShapeBuilder&) = delete;

    void begin(int32_t fillStyleCount, int32_t lineStyleCount);
    // Hands the finished shape over; nothing when no shape was begun.
    std::unique_ptr<GPUShape> end();

    // The fill style left (fill0) or right (fill1) of the following edges; 0 is none.
    void setFill0(int32_t index, bool evenOdd);
    void setFill1(int32_t index, bool evenOdd);
    void setLine(int32_t index);
    void moveTo(int32_t x, int32_t y);
    void lineTo(int32_t x, int32_t y);
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y);

    // 64-bit differences when splitting curves.
    void setWideArithmetic(bool wide) { wideArithmetic_ = wide; }
    // Every nonzero fill style is 1 and lines are ignored (glyphs, masks).
    void setSingleFill(bool single) { singleFill_ = single; }
    void setRuleOverride(bool enabled, bool evenOdd)
    {
        overrideRule_ = enabled;
        overrideEvenOdd_ = evenOdd;
    }
    void setClientMemory(bool client) { clientMemory_ = client; }

private:
    void selectFill(int32_t& index, GPUFillRegion*& region, int32_t requested, bool evenOdd);
    GPUFillRegion* findRegion(int32_t index, bool evenOdd);
    void flush();
    void emitPending();
    void recordJoin(int32_t toX, int32_t toY);
    void addEdge(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1, uint16_t flags, int32_t depth);
    void storeEdge(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1, uint16_t flags);
    // Splits at the 16.16 parameter t and adds both halves in path order.
    void splitEdge(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1, uint16_t flags, int32_t t, int32_t depth);

    std::unique_ptr<GPUShape> shape_;
    int32_t fill0_ = 0, fill1_ = 0, line_ = 0;
    GPUFillRegion* region0_ = nullptr;
    GPUFillRegion* region1_ = nullptr;
    GPUStrokeSet* strokeSet_ = nullptr;
    int32_t penX_ = 0, penY_ = 0;
    int32_t segmentX_ = 0, segmentY_ = 0;
    int32_t controlX_ = 0, controlY_ = 0;
    int32_t subpathX_ = 0, subpathY_ = 0;
    int32_t secondX_ = 0, secondY_ = 0;
    bool hasSecond_ = false;
    bool pending_ = false;
    bool pendingStraight_ = true;
    uint16_t pendingFlags_ = 0x08;
    bool wideArithmetic_ = false;
    bool singleFill_ = false;
    bool overrideRule_ = false;
    bool overrideEvenOdd_ = false;
    bool clientMemory_ = false;
};

} // namespace render
