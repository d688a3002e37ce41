#include "fonts/layout/LineWalker.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/TextRotation.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/LineRenderer.h"
#include "fonts/layout/OpenTypeLayout.h"
#include "fonts/layout/Shaper.h"

#include <climits>

namespace fonts {

namespace {

int32_t scaled(int32_t value, Fixed11 size, int32_t unitsPerEm)
{
    return value && unitsPerEm > 0 ? FixedMulDiv(value * 2048, size, unitsPerEm * 2048) : 0;
}

struct QueuedCluster
{
    uint32_t leadingOffset, trailingOffset, leadingWord, trailingWord, depth;
};

class WalkState
{
public:
    WalkState(EngineAllocator* allocator, EngineError* error, LineRenderer* renderer)
        : allocator_(allocator), error_(error), renderer_(renderer)
    {
    }
    ~WalkState()
    {
        if (queue_)
            allocator_->free(allocator_, queue_);
    }

    void walkLine(ElementArray* a, uint32_t start, uint32_t visibleEnd, uint32_t lineEnd, uint32_t depth);
    void finish();

private:
    void walkVisual(ElementArray* a, uint32_t s, uint32_t e, uint32_t depth, uint32_t runDepth);
    void handle(ElementArray* a, uint32_t i, bool reverse, uint32_t runDepth);
    void startCluster(const ElementArray* a, uint32_t joint, uint32_t depth);
    void extend(int32_t left, int32_t right);
    void closeCluster(uint32_t trailingOffset, uint32_t trailingWord);
    void splitLigature(ElementArray* a, uint32_t i, int32_t glyphX, bool reverse, uint32_t trailingJoint);
    void report(const CursorCluster& c) { renderer_->cluster(c); }

    EngineAllocator* allocator_;
    EngineError* error_;
    LineRenderer* renderer_;
    int32_t x_ = 0, y_ = 0;
    bool hasPending_ = false;
    CursorCluster pending_{};
    CursorCluster current_{};
    bool hasExtent_ = false;
    QueuedCluster* queue_ = nullptr;
    uint32_t queued_ = 0, queueCapacity_ = 0;
};

void WalkState::startCluster(const ElementArray* a, uint32_t joint, uint32_t depth)
{
    current_ = CursorCluster{INT32_MAX, 0, INT32_MIN, a->textOffset(joint),
                             0, a->hasBoundary(joint, ElementArray::kWordBoundary) ? 1u : 0u, 0, depth};
    hasExtent_ = false;
}

void WalkState::extend(int32_t left, int32_t right)
{
    if (left > right) {
        const int32_t t = left;
        left = right;
        right = t;
    }
    if (left < current_.xLeft)
        current_.xLeft = left;
    if (right > current_.xRight)
        current_.xRight = right;
    hasExtent_ = true;
}

void WalkState::closeCluster(uint32_t trailingOffset, uint32_t trailingWord)
{
    current_.trailingOffset = trailingOffset;
    current_.trailingWordBoundary = trailingWord;
    if (!hasExtent_ || current_.xLeft == current_.xRight) {
        if (queued_ == queueCapacity_) {
            const uint32_t capacity = queueCapacity_ ? queueCapacity_ * 2 : 8;
            void* grown = allocator_->reallocate(allocator_, queue_, capacity * sizeof(QueuedCluster));
            if (!grown) {
                setEngineError(error_, ErrorKind::outOfMemory, EngineModule::layout, 80);
                return;
            }
            queue_ = static_cast<QueuedCluster*>(grown);
            queueCapacity_ = capacity;
        }
        queue_[queued_++] = QueuedCluster{current_.leadingOffset, trailingOffset, current_.leadingWordBoundary,
                                          trailingWord, current_.depth};
        return;
    }
    current_.xCenter = (current_.xLeft + current_.xRight) / 2;
    int32_t edge = current_.xLeft;
    if (hasPending_) {
        edge = (pending_.xRight + current_.xLeft) / 2;
        pending_.xRight = edge;
        report(pending_);
    }
    for (uint32_t q = 0; q < queued_; ++q) {
        const QueuedCluster& z = queue_[q];
        report(CursorCluster{edge, edge, edge, z.leadingOffset, z.trailingOffset, z.leadingWord, z.trailingWord, z.depth});
    }
    queued_ = 0;
    current_.xLeft = edge;
    pending_ = current_;
    hasPending_ = true;
}

void WalkState::finish()
{
    const int32_t edge = hasPending_ ? pending_.xRight : x_;
    if (hasPending_)
        report(pending_);
    for (uint32_t q = 0; q < queued_; ++q) {
        const QueuedCluster& z = queue_[q];
        report(CursorCluster{edge, edge, edge, z.leadingOffset, z.trailingOffset, z.leadingWord, z.trailingWord, z.depth});
    }
    queued_ = 0;
    hasPending_ = false;
}

void WalkState::splitLigature(ElementArray* a, uint32_t i, int32_t glyphX, bool reverse, uint32_t trailingJoint)
{
    const uint32_t* list = a->componentBoundaries(i);
    const uint32_t d = list[0];
    const uint32_t parts = d + 1;
    FontFace* face = a->face(i);
    int32_t carets[16];
    EngineError local = 0;
    const int32_t caretCount =
        face && parts <= 16 ? OpenTypeLayout::ligatureCarets(&local, face, a->code(i), carets, 16) : -1;
    const int32_t origin = a->originOffset(i), extent = origin + a->trailingExtent(i);
    const int32_t upem = face ? FontFace::unitsPerEm(&local, face) : 0;
    auto edge = [&](uint32_t k) {
        if (k == 0)
            return glyphX - origin;
        if (k == parts)
            return glyphX - origin + extent;
        if (caretCount == int32_t(parts) - 1)
            return glyphX + scaled(carets[k - 1], a->fontSize(i), upem);
        return glyphX - origin + FixedMulDiv(extent, int32_t(k), int32_t(parts));
    };
    // Logical part p runs from boundary p - 1 to boundary p; its visibility is the word that closes it.
    auto offsetAfter = [&](uint32_t p) { return p < d ? list[2 + 2 * p] & 0x0FFFFFFF : a->textOffset(trailingJoint); };
    auto wordAfter = [&](uint32_t p) {
        return p < d ? (list[2 + 2 * p] >> 30) & 1 : uint32_t(a->hasBoundary(trailingJoint, ElementArray::kWordBoundary));
    };
    auto visible = [&](uint32_t p) { return (p < d ? list[1 + 2 * p] : list[1 + 2 * d]) != 0; };
    for (uint32_t v = 0; v < parts; ++v) {
        const uint32_t p = reverse ? parts - 1 - v : v;
        if (visible(p))
            extend(edge(v), edge(v + 1));
        if (v + 1 == parts)
            break;
        // Close every part but the last, which the walk closes at the element's trailing joint.
        const uint32_t boundary = reverse ? p - 1 : p;
        closeCluster(offsetAfter(boundary), wordAfter(boundary));
        renderer_->clusterSeparator(1);
        current_ = CursorCluster{INT32_MAX, 0, INT32_MIN, offsetAfter(boundary), 0, wordAfter(boundary), 0, current_.depth};
        hasExtent_ = false;
    }
}

void WalkState::handle(ElementArray* a, uint32_t i, bool reverse, uint32_t runDepth)
{
    const uint32_t leadingJoint = reverse ? i + 1 : i;
    const uint32_t trailingJoint = reverse ? i : i + 1;
    if (a->hasBoundary(leadingJoint, ElementArray::kClusterBoundary))
        startCluster(a, leadingJoint, runDepth);
    const int32_t glyphX = x_ + a->spacingBefore(i) + a->xOffset(i);
    const int32_t left = x_ + a->xOffset(i) - a->originOffset(i);
    const int32_t right = glyphX + a->spacingAfter(i) + a->trailingExtent(i);
    const int32_t glyphY = a->baselineOffset(i) + y_ + a->yOffset(i);
    const LayoutElement& e = a->elements[i];
    switch (a->kind(i)) {
    case ElementArray::kUnmapped:
        setEngineError(error_, ErrorKind::invalidArgument, EngineModule::layout, 81);
        break;
    case ElementArray::kEmbeddedRun: {
        extend(left, right);
        current_.depth = runDepth + 1;
        const int32_t* placement = a->placement(i);
        renderer_->beginEmbeddedRun(0, glyphX, glyphY, a->rotation(i), placement ? placement[6] : 0,
                                    placement ? placement[7] : 0);
        if (ElementArray* child = a->embeddedRun(i)) {
            WalkState inner(allocator_, error_, renderer_);
            inner.walkLine(child, 0, child->count, child->count, runDepth + 1);
            inner.finish();
        }
        renderer_->endEmbeddedRun();
        break;
    }
    case ElementArray::kGraphic:
        extend(left, right);
        renderer_->graphic(e.code, e.clientArea, glyphX, glyphY, a->rotation(i));
        break;
    case ElementArray::kEmbeddingStart:
    case ElementArray::kEmbeddingEnd:
        break;
    default: {
        renderer_->glyph(a->face(i), e.code, e.fontSize, e.clientArea, glyphX, glyphY, a->rotation(i));
        const uint32_t* list = a->componentBoundaries(i);
        uint32_t visibleParts = 0;
        if (list)
            for (uint32_t p = 0; p <= list[0]; ++p)
                visibleParts += list[1 + 2 * p] != 0;
        if (visibleParts >= 2)
            splitLigature(a, i, glyphX, reverse, trailingJoint);
        else if (!a->isInvisible(i))
            extend(left, right);
        break;
    }
    }
    x_ += a->spacingBefore(i) + a->advance(i) + a->spacingAfter(i);
    y_ += a->yAdvance(i);
    if (a->hasBoundary(trailingJoint, ElementArray::kClusterBoundary)) {
        closeCluster(a->textOffset(trailingJoint), a->hasBoundary(trailingJoint, ElementArray::kWordBoundary) ? 1 : 0);
        renderer_->clusterSeparator(0);
    }
}

void WalkState::walkVisual(ElementArray* a, uint32_t s, uint32_t e, uint32_t depth, uint32_t runDepth)
{
    const bool reverse = depth & 1;
    uint32_t k = 0;
    while (k < e - s) {
        const uint32_t i = reverse ? e - 1 - k : s + k;
        if (a->effectiveLevel(i) > depth) {
            uint32_t j = i;
            if (reverse) {
                while (j > s && a->effectiveLevel(j - 1) > depth)
                    --j;
                walkVisual(a, j, i + 1, depth + 1, runDepth);
                k += i + 1 - j;
            } else {
                while (j + 1 < e && a->effectiveLevel(j + 1) > depth)
                    ++j;
                walkVisual(a, i, j + 1, depth + 1, runDepth);
                k += j + 1 - i;
            }
            continue;
        }
        handle(a, i, reverse, runDepth);
        ++k;
    }
}

void WalkState::walkLine(ElementArray* a, uint32_t start, uint32_t visibleEnd, uint32_t lineEnd, uint32_t depth)
{
    for (uint32_t i = start; i < lineEnd; ++i)
        a->setTrailing(i, i >= visibleEnd && depth == 0);
    if (start < lineEnd)
        renderer_->clusterSeparator(0);
    if (a->paragraphLevel == 1 || (start < lineEnd && (a->elementParagraphLevel(start) & 1))) {
        int32_t trailing = 0;
        for (uint32_t i = visibleEnd; i < lineEnd; ++i)
            trailing += a->spacingBefore(i) + a->advance(i) + a->spacingAfter(i);
        x_ = -trailing;
        if (visibleEnd < lineEnd)
            walkVisual(a, visibleEnd, lineEnd, 0, depth);
        if (start < visibleEnd)
            walkVisual(a, start, visibleEnd, 0, depth);
    } else {
        if (start < visibleEnd)
            walkVisual(a, start, visibleEnd, 0, depth);
        if (visibleEnd < lineEnd)
            walkVisual(a, visibleEnd, lineEnd, 0, depth);
    }
}

} // namespace

void lineBaselineTable(FontFace* face, Fixed11 size, uint32_t dominant, bool vertical, int32_t out[6])
{
    EngineError local = 0;
    const int32_t upem = FontFace::unitsPerEm(&local, face);
    for (uint32_t k = 0; k < 6; ++k)
        out[k] = scaled(face->baseline(&local, k, vertical), size, upem);
    const int32_t base = dominant < 6 ? out[dominant] : 0;
    for (uint32_t k = 0; k < 6; ++k)
        out[k] -= base;
}

void LineWalker::placeBaselines(ElementArray* a, uint32_t first, uint32_t end, const int32_t table[8])
{
    for (uint32_t i = first; i < end; ++i) {
        const uint32_t rotation = a->rotation(i);
        const uint32_t dominant = a->dominantBaseline(i);
        const uint32_t alignment = a->alignmentBaseline(i) < 6 ? a->alignmentBaseline(i) : 3;
        int32_t own = 0;
        if (a->kind(i) == ElementArray::kEmbeddedRun) {
            ElementArray* child = a->embeddedRun(i);
            const int32_t* placement = a->placement(i);
            int32_t offset = table[1];
            if (isSidewaysRotation(rotation)) {
                const int32_t half = child ? Shaper::sumAdvances(child, 0, child->count) / 2 : 0;
                offset += rotation == 1 ? -half : half;
            } else if (placement) {
                offset += rotation == 2 ? placement[1] : -placement[1];
            }
            a->setBaselineOffset(i, offset);
            if (child && placement)
                placeBaselines(child, 0, child->count, placement);
            continue;
        }
        if (a->kind(i) == ElementArray::kGraphic) {
            const Fixed11* box = a->graphicBox(i);
            int32_t x0 = box ? box[0] : 0, x1 = box ? box[1] : 0, y0 = box ? box[2] : 0, y1 = box ? box[3] : 0;
            rotateExtents(rotation, x0, x1, y0, y1);
            own = dominant == 0 || dominant == 4 ? -y0 : dominant == 1 ? -(y0 + y1) / 2 : -y1;
        } else if (a->isText(i) && a->face(i)) {
            FontFace* face = a->face(i);
            EngineError local = 0;
            const int32_t upem = FontFace::unitsPerEm(&local, face);
            if (isSidewaysRotation(rotation)) {
                const int32_t h = scaled(int32_t(face->advanceWidth(&local, a->code(i))), a->fontSize(i), upem);
                own = dominant == 0 ? -h : dominant == 1 ? -h / 2 : 0;
            } else if (dominant < 6) {
                own = -scaled(face->baseline(&local, dominant, false), a->fontSize(i), upem);
            }
        }
        a->setBaselineOffset(i, own - a->baselineShift(i) + table[alignment]);
    }
}

void LineWalker::walkLine(ElementArray* array, uint32_t start, uint32_t visibleEnd, uint32_t lineEnd,
                          LineRenderer* renderer, EngineError* errorOut)
{
    WalkState state(array->allocator, errorOut, renderer);
    state.walkLine(array, start, visibleEnd, lineEnd, 0);
    state.finish();
}

} // namespace fonts
