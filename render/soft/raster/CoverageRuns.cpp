#include "render/soft/raster/ActiveEdge.h"
#include "render/soft/raster/FillPainter.h"
#include "render/soft/raster/GradientFill.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterPools.h"

#include <algorithm>
#include <cstring>

namespace render {

namespace {

constexpr int32_t directStackLimit = 255;

bool clipChainOn(const RColor* fill)
{
    for (const RColor* c = fill->clipChain; RColor::isClipFill(c); c = c->clipChain)
        if (c->winding == 0)
            return false;
    return true;
}

void addLanes(uint32_t sum[4], const LanePixel& p, uint32_t times = 1)
{
    sum[0] += times * p.b;
    sum[1] += times * p.g;
    sum[2] += times * p.r;
    sum[3] += times * p.a;
}

// Stacks are a few fills deep: a plain loop beats a call to memcmp.
bool sameFills(RColor* const* a, RColor* const* b, int32_t depth)
{
    for (int32_t i = 0; i < depth; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

LanePixel overLanes(const LanePixel& top, const LanePixel& below)
{
    uint32_t k = 256 - top.a;
    return {uint16_t(top.b + ((below.b * k) >> 8)), uint16_t(top.g + ((below.g * k) >> 8)),
            uint16_t(top.r + ((below.r * k) >> 8)), uint16_t(top.a + ((below.a * k) >> 8))};
}

} // namespace

void RasterContext::setDestinationRow(int32_t row)
{
    pixelRow = row;
    if (!pixels) {
        destRow = nullptr;
        return;
    }
    int32_t stored = bottomUp ? height - 1 - row : row;
    destRow = pixels + std::ptrdiff_t(stored) * rowBytes;
}

uint8_t* RasterContext::destinationPixel(int32_t x) const
{
    return destRow + std::ptrdiff_t(x) * (format == FormatX555 ? 2 : 4);
}

void RasterContext::clearRowSegments()
{
    segmentCount_ = 0;
    stacksUsed_ = 0;
    subRows_ = 0;
    recordingSubRow_ = false;
}

void RasterContext::beginSubRowSegments()
{
    // A pixel row records at most factor sub-scanlines.
    recordingSubRow_ = subRows_ < factor;
    if (recordingSubRow_)
        subRowStart_[subRows_++] = segmentCount_;
}

int32_t RasterContext::collectStack(RColor** stack, int32_t limit) const
{
    int32_t n = 0;
    for (RColor* q = visibleHead; q; q = q->nextOn) {
        if (q->clipChain && (q->kind == RColor::kindClip || !clipChainOn(q)))
            continue;
        if (n < limit)
            stack[n++] = q;
        else
            stack[limit - 1] = q;
        if (q->blend == 0 && !q->groupStack)
            break;
    }
    return n;
}

void RasterContext::emitSegment(int32_t x)
{
    int32_t d = lastX;
    int32_t e = x;
    lastX = x;
    if (factor == 1) {
        d = std::max(d, clipPixels.xmin);
        e = std::min(e, clipPixels.xmax);
        if (e <= d || !destRow)
            return;
        RColor* stack[directStackLimit];
        int32_t depth = collectStack(stack, rowShift_ ? maxStack : directStackLimit);
        if (depth == 0)
            return;
        if (stack[0]->blend != 0 || anyGrouped(stack, depth))
            compositeStack(d, e, stack, depth);
        else
            stack[0]->directProc(*stack[0], d, e, readDest != 0);
        return;
    }
    // Runs cover the clip only: what lies outside it records nothing.
    d = std::max(d, clipSub.xmin);
    e = std::min(e, clipSub.xmax);
    if (e <= d || !recordingSubRow_)
        return;
    if (std::size_t(segmentCount_) == rowSegments_.size())
        rowSegments_.resize(rowSegments_.size() * 2 + 64);
    if (rowStacks_.size() < std::size_t(stacksUsed_) + std::size_t(maxStack))
        rowStacks_.resize(rowStacks_.size() * 2 + std::size_t(maxStack) + 256);
    RColor** stack = rowStacks_.data() + stacksUsed_;
    const int32_t depth = collectStack(stack, maxStack);
    uint8_t flags = 0;
    for (int32_t i = 0; i < depth; ++i) {
        RColor* fill = stack[i];
        if (fill->kind != RColor::kindSolid)
            flags |= RowSegment::anyNonSolid;
        if (fill->groupStack) {
            // Blend layers composite over what lies below, like sub-pixel glyphs.
            flags |= RowSegment::needsComposite | RowSegment::special | RowSegment::anyNonSolid;
        }
        // A translucent fill with nothing under it lies over what the target holds.
        if (i + 1 == depth && fill->blend != 0 && readDest)
            flags |= RowSegment::needsComposite;
        if (i + 1 < depth) {
            flags |= RowSegment::needsComposite;
            if (fill->kind == RColor::kindSubpixelGlyph)
                flags |= RowSegment::special | RowSegment::anyNonSolid;
        }
    }
    rowSegments_[std::size_t(segmentCount_++)] = {e, stacksUsed_, uint8_t(depth), flags};
    stacksUsed_ += depth;
}

// One fill for each recorded sub-row, the common case at shape borders, stays inline in the row's
// resolution; stacks, and linear light, take the call.
inline void RasterContext::pixelSum(const RowRun& run, int32_t x, uint32_t out[4])
{
    if (run.needsComposite || (linearLight && factor >= 8)) {
        stackedPixelSum(run, x, out);
        return;
    }
    uint32_t b = 0, g = 0, r = 0, a = 0;
    // Neighbouring sub-rows mostly show the same fill: its colour counts once for each.
    for (int32_t i = 0; i < run.rowCount;) {
        RColor* top = run.stack(i)[0];
        int32_t next = i + 1;
        while (next < run.rowCount && run.stack(next)[0] == top)
            ++next;
        fillColourAt(*top, x, pixelRow);
        LanePixel p = top->colour;
        if (top->kind != RColor::kindSolid && top->kind != RColor::kindEraser && top->blend == 0)
            p.a = 255;
        const uint32_t times = uint32_t(next - i);
        b += times * p.b;
        g += times * p.g;
        r += times * p.r;
        a += times * p.a;
        i = next;
    }
    out[0] = b;
    out[1] = g;
    out[2] = r;
    out[3] = a;
}

void RasterContext::stackedPixelSum(const RowRun& run, int32_t x, uint32_t out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0;
    bool linear = linearLight && factor >= 8;
    auto colourOf = [&](RColor* fill) -> const LanePixel& {
        fillColourAt(*fill, x, pixelRow);
        return fill->colour;
    };
    auto add = [&](LanePixel p, uint32_t times) { addLanes(out, linear ? toLinearLight(p) : p, times); };
    if (!run.needsComposite) {
        auto opaqueColour = [&](RColor* fill) {
            LanePixel p = colourOf(fill);
            if (fill->kind != RColor::kindSolid && fill->kind != RColor::kindEraser && fill->blend == 0)
                p.a = 255;
            return p;
        };
        // Neighbouring sub-rows mostly show the same fill: its colour counts once for each.
        for (int32_t i = 0; i < run.rowCount;) {
            RColor* top = run.stack(i)[0];
            int32_t next = i + 1;
            while (next < run.rowCount && run.stack(next)[0] == top)
                ++next;
            add(opaqueColour(top), uint32_t(next - i));
            i = next;
        }
        return;
    }
    // Likewise a stack repeated in the next sub-row up is composited once, except where painters see
    // every sub-row (blend layers, sub-pixel glyphs).
    LanePixel result;
    uint32_t repeats = 0;
    for (int32_t i = run.rowCount - 1; i >= 0; --i) {
        RColor** stack = run.stack(i);
        int32_t depth = run.depth[i];
        if (repeats > 0 && !run.special && depth == run.depth[i + 1] && sameFills(stack, run.stack(i + 1), depth)) {
            ++repeats;
            continue;
        }
        if (repeats > 0)
            add(result, repeats);
        result = LanePixel{};
        int32_t from = depth - 1;
        // Only runs marked special hold fills with blend layers.
        if (run.special && anyGrouped(stack, depth)) {
            if (backdropSpan)
                backdropSpan(*this, x, x + 1, &result);
            compositeGroups(stack, depth, x, x + 1, &result, -1);
            from = -1;
        } else if (run.special) {
            if (stack[from]->kind != RColor::kindEraser && backdropSpan)
                backdropSpan(*this, x, x + 1, &result);
        } else {
            result = colourOf(stack[from]);
            --from;
        }
        for (int32_t k = from; k >= 0; --k) {
            RColor* fill = stack[k];
            if (fill->kind == RColor::kindSubpixelGlyph && services_.fillPainter)
                result = services_.fillPainter->paintPixel(*fill, x, result);
            else
                result = overLanes(colourOf(fill), result);
        }
        if (!run.stacksDiffer) {
            add(result, uint32_t(run.rowCount));
            return;
        }
        repeats = 1;
    }
    add(result, repeats);
}

void RasterContext::accumulate(int32_t px, int32_t weight, const uint32_t sum[4])
{
    if (accumulatorX_ != px) {
        flushAccumulator();
        accumulatorX_ = px;
    }
    for (int i = 0; i < 4; ++i)
        accumulator_[i] += uint32_t(weight) * sum[i];
}

void RasterContext::flushAccumulator()
{
    int32_t px = accumulatorX_;
    if (px == -32000)
        return;
    uint32_t* acc = accumulator_;
    bool inside = px >= clipPixels.xmin && px < clipPixels.xmax;
    if (acc[3] != 0 && inside) {
        int32_t s = 2 * factorShift;
        LanePixel result;
        if (linearLight && factor >= 8) {
            result = fromLinearLight({uint16_t(acc[0]), uint16_t(acc[1]), uint16_t(acc[2]), uint16_t(acc[3])}, s);
        } else {
            result = {uint16_t((acc[0] >> s) & 0xff), uint16_t((acc[1] >> s) & 0xff), uint16_t((acc[2] >> s) & 0xff),
                      uint16_t((acc[3] >> s) & 0xff)};
        }
        if (result.a != 255 && readDest) {
            LanePixel d;
            readSpan(*this, px, px + 1, &d);
            result = overPixel(result, d);
            writeSpan(*this, px, px + 1, &result, 0);
        } else if (format == FormatX555) {
            uint16_t v = packX555(result);
            std::memcpy(destinationPixel(px), &v, 2);
        } else {
            // One pixel of a 32-bit target, stored as its span writer would.
            uint32_t v = result.packed();
            std::memcpy(destinationPixel(px), &v, 4);
        }
    } else if (acc[3] == 0 && !readDest && inside) {
        if (format == FormatX555) {
            LanePixel zero;
            writeSpan(*this, px, px + 1, &zero, 0);
        } else {
            std::memset(destinationPixel(px), 0, 4);
        }
    }
    acc[0] = acc[1] = acc[2] = acc[3] = 0;
    accumulatorX_ = -32000;
}

void RasterContext::resolveRow()
{
    int32_t py = currentRow >> factorShift;
    setDestinationRow(py);
    accumulatorX_ = -32000;
    accumulator_[0] = accumulator_[1] = accumulator_[2] = accumulator_[3] = 0;
    int32_t mask = factor - 1;
    uint32_t sum[4];
    SpanBuffer chunk;
    // The row's runs: the stretches between consecutive segment ends of all its sub-scanlines.
    subRowStart_[subRows_] = segmentCount_;
    const RowSegment* segments = rowSegments_.data();
    int32_t cursor[16], end[16];
    const int32_t subRows = subRows_;
    for (int32_t k = 0; k < subRows; ++k) {
        cursor[k] = subRowStart_[k];
        end[k] = subRowStart_[k + 1];
    }
    RowRun runRecord;
    RowRun* run = &runRecord;
    for (int32_t x = clipSub.xmin; destRow;) {
        int32_t next = INT32_MAX;
        for (int32_t k = 0; k < subRows; ++k)
            if (cursor[k] < end[k])
                next = std::min(next, segments[cursor[k]].x1);
        if (next == INT32_MAX)
            break;
        run->x0 = x;
        run->x1 = next;
        x = next;
        int32_t rows = 0;
        uint8_t flags = 0;
        bool differs = false;
        for (int32_t k = 0; k < subRows; ++k) {
            if (cursor[k] == end[k])
                continue;
            const RowSegment& segment = segments[cursor[k]];
            if (segment.x1 == next)
                ++cursor[k];
            if (segment.depth == 0)
                continue;
            RColor** stack = rowStacks_.data() + segment.stackAt;
            if (rows > 0 && !differs) {
                differs = segment.depth != run->depth[0];
                RColor** first = run->stacks[0];
                for (int32_t i = 0; i < segment.depth && !differs; ++i)
                    differs = stack[i] != first[i];
            }
            flags |= segment.flags;
            run->stacks[rows] = stack;
            run->depth[rows] = segment.depth;
            ++rows;
        }
        if (rows == 0)
            continue;
        run->rowCount = rows;
        run->stacksDiffer = differs;
        run->anyNonSolid = (flags & RowSegment::anyNonSolid) != 0;
        run->needsComposite = (flags & RowSegment::needsComposite) != 0;
        run->special = (flags & RowSegment::special) != 0;
        int32_t s = run->x0 & mask;
        int32_t px = run->x0 >> factorShift;
        int32_t e = run->x1 & mask;
        int32_t pe = run->x1 >> factorShift;
        if (px == pe) {
            pixelSum(*run, pe, sum);
            accumulate(pe, e - s, sum);
            continue;
        }
        if (s != 0) {
            pixelSum(*run, px, sum);
            accumulate(px, factor - s, sum);
            ++px;
        }
        int32_t wholeStart = std::max(px, clipPixels.xmin);
        int32_t wholeEnd = std::min(pe, clipPixels.xmax);
        if (wholeStart < wholeEnd) {
            flushAccumulator();
            if (run->stacksDiffer || run->rowCount != factor) {
                bool overBackdrop = run->rowCount != factor || run->needsComposite;
                for (int32_t x = wholeStart; x < wholeEnd; x += spanChunkPixels) {
                    int32_t end = std::min(wholeEnd, x + spanChunkPixels);
                    for (int32_t i = x; i < end; ++i) {
                        if (i == x || run->anyNonSolid) {
                            pixelSum(*run, i, sum);
                            chunk[i - x] = linearLight && factor >= 8
                                               ? fromLinearLight({uint16_t(sum[0]), uint16_t(sum[1]), uint16_t(sum[2]),
                                                                  uint16_t(sum[3])},
                                                                 factorShift)
                                               : LanePixel{uint16_t(sum[0] >> factorShift), uint16_t(sum[1] >> factorShift),
                                                           uint16_t(sum[2] >> factorShift), uint16_t(sum[3] >> factorShift)};
                        } else {
                            chunk[i - x] = chunk[0];
                        }
                    }
                    if (overBackdrop)
                        blendOverBackdrop(x, end, chunk);
                    else
                        writeSpan(*this, x, end, chunk, readDest ? 1 : 0);
                }
            } else if (run->needsComposite) {
                compositeStack(wholeStart, wholeEnd, run->stack(0), run->depth[0]);
            } else {
                RColor* fill = run->stack(0)[0];
                fill->directProc(*fill, wholeStart, wholeEnd, readDest != 0);
            }
        }
        if (e != 0) {
            pixelSum(*run, pe, sum);
            accumulate(pe, e, sum);
        }
    }
    flushAccumulator();
    clearRowSegments();
}

void RasterContext::compositeStack(int32_t x0, int32_t x1, RColor** stack, int32_t depth)
{
    // Translucent lights and tints over an opaque fill, the most common stacks under a light over
    // the scene, need no working buffer.
    if (compositeOverOpaque(*this, stack, depth, x0, x1))
        return;
    SpanBuffer buffer;
    for (int32_t x = x0; x < x1; x += spanChunkPixels) {
        int32_t end = std::min(x1, x + spanChunkPixels);
        int32_t n = end - x;
        if (anyGrouped(stack, depth)) {
            backdropSpan(*this, x, end, buffer);
            compositeGroups(stack, depth, x, end, buffer, -1);
            writeSpan(*this, x, end, buffer, 0);
            continue;
        }
        RColor* bottom = stack[depth - 1];
        int32_t top = depth - 1;
        if (bottom->blend != 0 || bottom->kind == RColor::kindSubpixelGlyph) {
            if (bottom->kind == RColor::kindEraser)
                std::fill(buffer.pixels, buffer + n, LanePixel{});
            else
                backdropSpan(*this, x, end, buffer);
        } else if (bottom->kind == RColor::kindSolid) {
            LanePixel c = bottom->colour;
            --top;
            while (top >= 0 && stack[top]->kind == RColor::kindSolid) {
                c = overLanes(stack[top]->colour, c);
                --top;
            }
            std::fill(buffer.pixels, buffer + n, c);
        } else if (bottom->kind != RColor::kindGradient && bottom->kind != RColor::kindBitmap) {
            // Opaque gradients and bitmaps write every pixel of their span; other fills paint over it.
            std::fill(buffer.pixels, buffer + n, LanePixel{});
        }
        for (int32_t k = top; k >= 0; --k)
            stack[k]->spanProc(*stack[k], x, end, buffer);
        writeSpan(*this, x, end, buffer, 0);
    }
}

void RasterContext::blendOverBackdrop(int32_t x0, int32_t x1, LanePixel* source)
{
    if (!readDest) {
        writeSpan(*this, x0, x1, source, 0);
        return;
    }
    SpanBuffer destination;
    for (int32_t x = x0; x < x1; x += spanChunkPixels) {
        int32_t end = std::min(x1, x + spanChunkPixels);
        readSpan(*this, x, end, destination);
        overSpan(source + (x - x0), destination, end - x);
        writeSpan(*this, x, end, destination, 0);
    }
}

void RasterContext::paintBand(int32_t firstRow, int32_t startRow, int32_t endRow)
{
    needsSort = 1;
    sortFrom_ = nullptr;
    clearRowSegments();
    for (int32_t y = firstRow; y < startRow; ++y)
        addActiveEdges(y, startRow);
    if (factor == 1) {
        for (int32_t y = startRow; y < endRow; ++y) {
            currentRow = y;
            addActiveEdges(y, y);
            sortActiveEdges();
            scanSubRow();
        }
    } else {
        for (int32_t y = startRow; y < endRow; y += factor) {
            currentRow = y;
            addActiveEdges(y, y);
            if (classCounts[2] == 0 && factor < 5) {
                // Only pixel-aligned vertical edges are active: the rows up to the next edge start need
                // no supersampling.
                int32_t next = nextBusyRow(y + 1, std::min(endRow, clipSub.ymax));
                int32_t g = next - ((next - clipSub.ymin) & (factor - 1));
                if (y < g) {
                    paintAlignedRows(y, g);
                    y = g - factor;
                    continue;
                }
            }
            for (int32_t k = 0; k < factor; ++k) {
                sortActiveEdges();
                scanSubRow();
                if (k + 1 < factor) {
                    ++currentRow;
                    addActiveEdges(currentRow, currentRow);
                }
            }
            resolveRow();
        }
    }
    activeHead = nullptr;
    emptyVisibleList();
}

int32_t RasterContext::nextBusyRow(int32_t row, int32_t limit) const
{
    for (; row < limit; ++row) {
        int32_t index = row - clipSub.ymin;
        if (index >= 0 && index < bucketCount && buckets[index])
            return row;
    }
    return limit;
}

void RasterContext::paintAlignedRows(int32_t fromRow, int32_t toRow)
{
    sortActiveEdges();
    int32_t savedFactor = factor;
    if (classCounts[1] == 0) {
        for (RActiveEdge* a = activeHead; a;) {
            RActiveEdge* following = a->next;
            if (a->yEnd <= toRow)
                retireEdge(a);
            a = following;
        }
        return;
    }
    rowShift_ = factorShift;
    factor = 1;
    for (int32_t row = fromRow; row < toRow; row += savedFactor) {
        currentRow = row;
        setDestinationRow(row >> rowShift_);
        emptyVisibleList();
        lastX = clipPixels.xmin;
        for (RActiveEdge* a = activeHead; a;) {
            RActiveEdge* following = a->next;
            runCursorX_ = a->x >> rowShift_;
            dispatchRule(a);
            if (a->yEnd <= row + savedFactor)
                retireEdge(a);
            a = following;
        }
        emptyVisibleList();
    }
    rowShift_ = 0;
    factor = savedFactor;
}

} // namespace render
