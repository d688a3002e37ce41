#include "fonts/layout/ElementArray.h"

#include "fonts/core/EngineAllocator.h"

#include <algorithm>
#include <cstring>

namespace fonts {

namespace {

constexpr EngineModule kArrayModule = EngineModule::layout;

constexpr ElementExtras kSharedDefaultExtras = {
    (uint64_t{3} << 40) | (uint64_t{3} << 32), nullptr, 0, 0, 0, 0, nullptr, 0, 1, 0, 0, 0, 0, 0, 0,
};

ElementExtras* sharedDefault()
{
    // Never written through: every writer makes the extras private first.
    return const_cast<ElementExtras*>(&kSharedDefaultExtras);
}

LayoutElement templateElement()
{
    LayoutElement element{};
    element.code = 0x20;
    element.fontSize = 2048;
    element.attributes = 3 | (ElementArray::kScriptNone << 12);
    element.extras = sharedDefault();
    return element;
}

bool isPrivate(const ElementExtras* extras)
{
    return extras && extras != &kSharedDefaultExtras;
}

} // namespace

const ElementExtras* ElementArray::defaultExtras()
{
    return &kSharedDefaultExtras;
}

bool ElementArray::fail(ErrorKind kind, uint32_t site)
{
    setEngineError(&error, kind, kArrayModule, site);
    return false;
}

ElementArray* ElementArray::create(EngineAllocator* allocator, EngineError* errorOut, int32_t paragraphLevel)
{
    auto* array = allocateRecord<ElementArray>(allocator);
    if (!array) {
        setEngineError(errorOut, ErrorKind::outOfMemory, kArrayModule, 1);
        return nullptr;
    }
    array->allocator = allocator;
    array->paragraphLevel = paragraphLevel;
    array->lastSplice = -1;
    array->elements = static_cast<LayoutElement*>(allocator->allocate(allocator, sizeof(LayoutElement)));
    array->joints = static_cast<JointWord*>(allocator->allocate(allocator, 2 * sizeof(JointWord)));
    if (!array->elements || !array->joints) {
        setEngineError(errorOut, ErrorKind::outOfMemory, kArrayModule, 2);
        destroy(array);
        return nullptr;
    }
    array->capacity = 1;
    array->joints[0] = kDefaultJoint;
    return array;
}

void ElementArray::destroy(ElementArray* array)
{
    if (!array)
        return;
    for (uint32_t i = 0; i < array->count; ++i)
        array->releaseElement(i);
    array->allocator->free(array->allocator, array->elements);
    array->allocator->free(array->allocator, array->joints);
    array->allocator->free(array->allocator, array->boundaries);
    array->allocator->free(array->allocator, array);
}

void ElementArray::reserve(uint32_t n)
{
    if (error || n <= capacity)
        return;
    auto* grownElements =
        static_cast<LayoutElement*>(allocator->reallocate(allocator, elements, sizeof(LayoutElement) * size_t(n)));
    if (!grownElements) {
        fail(ErrorKind::outOfMemory, 3);
        return;
    }
    elements = grownElements;
    auto* grownJoints =
        static_cast<JointWord*>(allocator->reallocate(allocator, joints, sizeof(JointWord) * (size_t(n) + 1)));
    if (!grownJoints) {
        fail(ErrorKind::outOfMemory, 4);
        return;
    }
    joints = grownJoints;
    capacity = n;
}

void ElementArray::appendText(const uint16_t* text, int32_t start, int32_t end, CodePointDecoder decoder,
                              uint32_t textOffset)
{
    if (error || start >= end)
        return;
    uint32_t added = 0;
    for (int32_t position = start; position < end; ++added) {
        if (decoder(text, &position, end) < 0) {
            fail(ErrorKind::invalidArgument, 5);
            return;
        }
    }
    reserve(count + added);
    if (error)
        return;
    const LayoutElement element = templateElement();
    for (int32_t position = start; position < end;) {
        const int32_t before = position;
        const int32_t code = decoder(text, &position, end);
        elements[count] = element;
        elements[count].code = uint32_t(code);
        joints[count] = (joints[count] & ~JointWord{0xFFFFFFFF}) | (textOffset & 0x0FFFFFFF) | kAtomBoundary;
        joints[count + 1] = kDefaultJoint;
        textOffset += uint32_t(position - before);
        ++count;
    }
    joints[count] = (joints[count] & ~JointWord{0xFFFFFFFF}) | (textOffset & 0x0FFFFFFF) | kAtomBoundary;
}

void ElementArray::releaseElement(uint32_t i)
{
    LayoutElement& element = elements[i];
    if (kind(i) == kGraphic)
        allocator->free(allocator, element.object);
    if (kind(i) == kEmbeddedRun) {
        destroy(static_cast<ElementArray*>(element.object));
        allocator->free(allocator, element.font);
    }
    releaseExtras(i, true);
}

void ElementArray::releaseExtras(uint32_t i, bool deep)
{
    ElementExtras* extras = elements[i].extras;
    if (!isPrivate(extras))
        return;
    if (deep)
        destroy(extras->spliceOriginals);
    allocator->free(allocator, extras->componentBoundaries);
    allocator->free(allocator, extras);
    elements[i].extras = sharedDefault();
}

ElementExtras* ElementArray::makeExtrasPrivate(uint32_t i)
{
    if (isPrivate(elements[i].extras))
        return elements[i].extras;
    auto* extras = static_cast<ElementExtras*>(allocator->allocate(allocator, sizeof(ElementExtras)));
    if (!extras) {
        fail(ErrorKind::outOfMemory, 6);
        return nullptr;
    }
    *extras = kSharedDefaultExtras;
    elements[i].extras = extras;
    return extras;
}

template <typename T>
void ElementArray::setExtra(uint32_t i, T ElementExtras::*member, T value)
{
    if (elements[i].extras->*member == value)
        return;
    if (ElementExtras* extras = makeExtrasPrivate(i))
        extras->*member = value;
}

void ElementArray::setBaselineShift(uint32_t i, Fixed11 shift)
{
    const uint64_t word = elements[i].extras->baselineWord;
    setExtra(i, &ElementExtras::baselineWord, (word & ~uint64_t{0xFFFFFFFF}) | uint32_t(-shift));
}

void ElementArray::setAlignmentBaseline(uint32_t i, uint32_t index)
{
    const uint64_t word = elements[i].extras->baselineWord;
    setExtra(i, &ElementExtras::baselineWord, (word & ~(uint64_t{0xFF} << 32)) | (uint64_t{index & 0xFF} << 32));
}

void ElementArray::setDominantBaseline(uint32_t i, uint32_t index)
{
    const uint64_t word = elements[i].extras->baselineWord;
    setExtra(i, &ElementExtras::baselineWord, (word & ~(uint64_t{0xFF} << 40)) | (uint64_t{index & 0xFF} << 40));
}

void ElementArray::setBaselineOffset(uint32_t i, int32_t value)
{
    setExtra(i, &ElementExtras::baselineOffset, value);
}

void ElementArray::setMarkComponent(uint32_t i, uint32_t value)
{
    setExtra(i, &ElementExtras::markComponent, uint16_t(value));
}

void ElementArray::setComponentCount(uint32_t i, uint32_t value)
{
    setExtra(i, &ElementExtras::componentCount, uint16_t(value));
}

void ElementArray::setXOffset(uint32_t i, int32_t value)
{
    setExtra(i, &ElementExtras::xOffset, value);
}

void ElementArray::setYOffset(uint32_t i, int32_t value)
{
    setExtra(i, &ElementExtras::yOffset, value);
}

void ElementArray::setYAdvance(uint32_t i, int32_t value)
{
    setExtra(i, &ElementExtras::yAdvance, value);
}

void ElementArray::setSpacingBefore(uint32_t i, int32_t value)
{
    setExtra(i, &ElementExtras::spacingBefore, value);
}

void ElementArray::setEastAsianSelectors(uint32_t i, uint32_t value)
{
    setExtra(i, &ElementExtras::eastAsianSelectors, uint16_t(value));
}

void ElementArray::addPositions(uint32_t i, int32_t dx, int32_t dy, Fixed11 dAdvance, int32_t dyAdvance)
{
    const ElementExtras* current = elements[i].extras;
    setPositions(i, current->xOffset + dx, current->yOffset + dy, elements[i].advance + dAdvance,
                 current->yAdvance + dyAdvance);
    if (dy)
        setDefaultPosition(i, false);
}

void ElementArray::setGraphicBox(uint32_t i, Fixed11 x0, Fixed11 x1, Fixed11 y0, Fixed11 y1)
{
    if (!elements[i].object)
        elements[i].object = allocateZeroed(allocator, 4 * sizeof(Fixed11));
    auto* box = static_cast<Fixed11*>(elements[i].object);
    if (!box) {
        fail(ErrorKind::outOfMemory, 10);
        return;
    }
    box[0] = x0;
    box[1] = x1;
    box[2] = y0;
    box[3] = y1;
}

void ElementArray::setPlacement(uint32_t i, const int32_t values[8])
{
    if (!elements[i].font)
        elements[i].font = allocateZeroed(allocator, 8 * sizeof(int32_t));
    if (!elements[i].font) {
        fail(ErrorKind::outOfMemory, 11);
        return;
    }
    std::memcpy(elements[i].font, values, 8 * sizeof(int32_t));
}

void ElementArray::setPositions(uint32_t i, int32_t xOffset, int32_t yOffset, Fixed11 advance, int32_t yAdvance)
{
    elements[i].advance = advance;
    const ElementExtras* current = elements[i].extras;
    if (current->xOffset == xOffset && current->yOffset == yOffset && current->yAdvance == yAdvance)
        return;
    if (ElementExtras* extras = makeExtrasPrivate(i)) {
        extras->xOffset = xOffset;
        extras->yOffset = yOffset;
        extras->yAdvance = yAdvance;
    }
}

void ElementArray::setExtent(uint32_t i, int32_t originOffset, int32_t trailingExtent)
{
    elements[i].trailingExtent = trailingExtent;
    if (elements[i].extras->originOffset == originOffset)
        return;
    if (ElementExtras* extras = makeExtrasPrivate(i))
        extras->originOffset = originOffset;
}

void ElementArray::setTracking(uint32_t i, int32_t left, int32_t right)
{
    if (left || right)
        hasTracking = 1;
    const ElementExtras* current = elements[i].extras;
    if (current->trackingLeft == left && current->trackingRight == right)
        return;
    if (ElementExtras* extras = makeExtrasPrivate(i)) {
        extras->trackingLeft = left;
        extras->trackingRight = right;
    }
}

bool ElementArray::insertSlots(uint32_t at, uint32_t n)
{
    reserve(count + n);
    if (error)
        return false;
    std::memmove(&elements[at + n], &elements[at], sizeof(LayoutElement) * (count - at));
    std::memmove(&joints[at + n], &joints[at], sizeof(JointWord) * (count + 1 - at));
    count += n;
    return true;
}

void ElementArray::expand(uint32_t i, const uint32_t* codes, uint32_t n)
{
    if (error || n == 0)
        return;
    if (n == 1) {
        elements[i].code = codes[0];
        return;
    }
    // Each copy gets its own extras (without component boundaries) before anything moves.
    const ElementExtras* source = elements[i].extras;
    ElementExtras* copies[8] = {};
    ElementExtras** extras = n - 1 <= 8 ? copies
                                        : static_cast<ElementExtras**>(
                                              allocator->allocate(allocator, sizeof(ElementExtras*) * (n - 1)));
    if (!extras) {
        fail(ErrorKind::outOfMemory, 7);
        return;
    }
    bool ok = true;
    for (uint32_t k = 0; k + 1 < n; ++k) {
        extras[k] = sharedDefault();
        if (!isPrivate(source))
            continue;
        extras[k] = static_cast<ElementExtras*>(allocator->allocate(allocator, sizeof(ElementExtras)));
        if (!extras[k]) {
            ok = fail(ErrorKind::outOfMemory, 8);
            break;
        }
        *extras[k] = *source;
        extras[k]->componentBoundaries = nullptr;
        extras[k]->spliceOriginals = nullptr;
    }
    if (ok && !insertSlots(i + 1, n - 1))
        ok = false;
    if (ok) {
        for (uint32_t k = 1; k < n; ++k) {
            elements[i + k] = elements[i];
            elements[i + k].code = codes[k];
            elements[i + k].extras = extras[k - 1];
            joints[i + k] = kInsertedJoint;
        }
        elements[i].code = codes[0];
    } else {
        for (uint32_t k = 0; k + 1 < n; ++k) {
            if (extras[k] && isPrivate(extras[k]))
                allocator->free(allocator, extras[k]);
        }
    }
    if (extras != copies)
        allocator->free(allocator, extras);
}

void ElementArray::buildComponentBoundaries(uint32_t first, uint32_t end)
{
    // Parts: {visibility bits, joint low word} for each internal cluster or word boundary.
    uint32_t parts = 0;
    for (uint32_t k = first; k < end; ++k) {
        if (k > first && (joints[k] & (kClusterBoundary | kWordBoundary)))
            ++parts;
        if (const uint32_t* own = elements[k].extras->componentBoundaries)
            parts += own[0];
    }
    if (parts == 0)
        return;
    auto* list = static_cast<uint32_t*>(allocator->allocate(allocator, sizeof(uint32_t) * (2 * parts + 2)));
    ElementExtras* extras = list ? makeExtrasPrivate(first) : nullptr;
    if (!list || !extras) {
        allocator->free(allocator, list);
        fail(ErrorKind::outOfMemory, 9);
        return;
    }
    uint32_t written = 0;
    uint32_t visibility = 0;
    for (uint32_t k = first; k < end; ++k) {
        if (k > first && (joints[k] & (kClusterBoundary | kWordBoundary))) {
            list[1 + 2 * written] = visibility;
            list[2 + 2 * written] = uint32_t(joints[k]);
            ++written;
            visibility = 0;
        }
        if (const uint32_t* own = elements[k].extras->componentBoundaries) {
            for (uint32_t p = 0; p < own[0]; ++p) {
                list[1 + 2 * written] = own[1 + 2 * p] | (p == 0 ? visibility : 0);
                list[2 + 2 * written] = own[2 + 2 * p];
                ++written;
                visibility = 0;
            }
            visibility |= own[1 + 2 * own[0]];
        } else if (!(elements[k].flags & kControl)) {
            visibility |= 1;
        }
    }
    list[0] = written;
    list[1 + 2 * written] = visibility;
    allocator->free(allocator, extras->componentBoundaries);
    extras->componentBoundaries = list;
}

void ElementArray::ligate(uint32_t first, uint32_t end, uint32_t glyph)
{
    if (error || end <= first)
        return;
    if (end - first == 1) {
        elements[first].code = glyph;
        return;
    }
    bool invisible = true;
    for (uint32_t k = first; k < end; ++k)
        invisible = invisible && (elements[k].flags & kInvisible);
    buildComponentBoundaries(first, end);
    if (error)
        return;
    elements[first].code = glyph;
    elements[first].flags = invisible ? elements[first].flags | kInvisible : elements[first].flags & ~kInvisible;
    for (uint32_t k = end - 1; k > first; --k)
        remove(k);
}

void ElementArray::remove(uint32_t i)
{
    if (error || i >= count)
        return;
    releaseElement(i);
    std::memmove(&elements[i], &elements[i + 1], sizeof(LayoutElement) * (count - i - 1));
    // The joint before the element goes, except the paragraph start.
    const uint32_t dropped = i == 0 ? 1 : i;
    std::memmove(&joints[dropped], &joints[dropped + 1], sizeof(JointWord) * (count - dropped));
    --count;
}

uint32_t ElementArray::clusterStart(uint32_t i) const
{
    while (i > 0 && !(joints[i] & kClusterBoundary))
        --i;
    return i;
}

uint32_t ElementArray::clusterEnd(uint32_t first, uint32_t end) const
{
    for (uint32_t i = first + 1; i < end; ++i) {
        if (joints[i] & kClusterBoundary)
            return i;
    }
    return end;
}

void ElementArray::ligateSparse(const uint32_t* indices, uint32_t n, uint32_t glyph)
{
    if (error || n == 0)
        return;
    const uint32_t first = indices[0];
    if (n == 1) {
        elements[first].code = glyph;
        return;
    }
    bool invisible = true;
    for (uint32_t k = 0; k < n; ++k)
        invisible = invisible && (elements[indices[k]].flags & kInvisible);
    buildComponentBoundaries(first, indices[n - 1] + 1);
    if (error)
        return;
    elements[first].code = glyph;
    elements[first].flags = invisible ? elements[first].flags | kInvisible : elements[first].flags & ~kInvisible;
    for (uint32_t k = n - 1; k > 0; --k)
        remove(indices[k]);
}

void ElementArray::move(uint32_t from, uint32_t end, uint32_t to)
{
    if (error || (to >= from && to <= end))
        return;
    const uint32_t n = end - from >= 2 ? 2 : 1;
    LayoutElement moved[2];
    std::memcpy(moved, &elements[from], sizeof(LayoutElement) * n);
    const JointWord inner = joints[from + 1];
    uint32_t destination;
    if (to > end) {
        // The shifted elements close up towards from; the first of them keeps joint from.
        const JointWord lowest = joints[from];
        destination = to - n;
        std::memmove(&elements[from], &elements[from + n], sizeof(LayoutElement) * (destination - from));
        std::memmove(&joints[from], &joints[from + n], sizeof(JointWord) * (destination - from));
        joints[from] = lowest;
    } else {
        destination = to;
        const JointWord lowest = joints[to + n];
        std::memmove(&elements[to + n], &elements[to], sizeof(LayoutElement) * (from - to));
        std::memmove(&joints[to + n], &joints[to], sizeof(JointWord) * (from - to));
        joints[to + n] = lowest;
    }
    // joints[destination] still holds the word found there before the move.
    std::memcpy(&elements[destination], moved, sizeof(LayoutElement) * n);
    if (n == 2)
        joints[destination + 1] = inner;
}

void ElementArray::recomputeLastSplice()
{
    lastSplice = int32_t(count) - 1;
    while (lastSplice >= 0 && !elements[lastSplice].extras->spliceOriginals)
        --lastSplice;
}

uint32_t ElementArray::splice(uint32_t i, uint32_t replacedEnd, ElementArray* other, uint32_t from, uint32_t to)
{
    if (error)
        return i;
    if (to <= from) {
        // The kept originals hang on the first inserted element, so there must be one.
        fail(ErrorKind::invalidArgument, 12);
        return i;
    }
    const uint32_t replaced = replacedEnd - i;
    const uint32_t inserted = to - from;
    // Everything that can fail comes first, so a failure leaves both arrays as they were.
    ElementArray* originals = create(allocator, &error, paragraphLevel);
    if (!originals)
        return i;
    originals->reserve(replaced);
    ElementExtras* firstExtras = other->elements[from].extras;
    if (!isPrivate(firstExtras) && !originals->error) {
        firstExtras = static_cast<ElementExtras*>(allocator->allocate(allocator, sizeof(ElementExtras)));
        if (firstExtras)
            *firstExtras = kSharedDefaultExtras;
    }
    if (inserted > replaced)
        reserve(count + inserted - replaced);
    if (originals->error || !firstExtras || error) {
        if (firstExtras != other->elements[from].extras)
            allocator->free(allocator, firstExtras);
        destroy(originals);
        fail(ErrorKind::outOfMemory, 13);
        return i;
    }

    std::memcpy(originals->elements, &elements[i], sizeof(LayoutElement) * replaced);
    std::memcpy(originals->joints, &joints[i], sizeof(JointWord) * (replaced + 1));
    originals->count = replaced;
    originals->hasTracking = hasTracking;
    originals->recomputeLastSplice();

    const JointWord endJoint = joints[replacedEnd];
    std::memmove(&elements[i + inserted], &elements[replacedEnd], sizeof(LayoutElement) * (count - replacedEnd));
    std::memmove(&joints[i + inserted + 1], &joints[replacedEnd + 1], sizeof(JointWord) * (count - replacedEnd));
    std::memcpy(&elements[i], &other->elements[from], sizeof(LayoutElement) * inserted);
    std::memcpy(&joints[i + 1], &other->joints[from + 1], sizeof(JointWord) * (inserted - 1));
    joints[i + inserted] = endJoint;
    for (uint32_t k = from; k < to; ++k) {
        // Owned blocks now belong to this array.
        LayoutElement& given = other->elements[k];
        if ((given.flags & kKindMask) == kGraphic || (given.flags & kKindMask) == kEmbeddedRun)
            given.object = nullptr;
        if ((given.flags & kKindMask) == kEmbeddedRun)
            given.font = nullptr;
        given.extras = sharedDefault();
    }
    const int32_t change = int32_t(inserted) - int32_t(replaced);
    count = uint32_t(int32_t(count) + change);
    elements[i].extras = firstExtras;
    firstExtras->spliceOriginals = originals;
    firstExtras->spliceDelta = int32_t(inserted);
    // A record inside the replaced range now lives in the originals, below the new one.
    lastSplice = lastSplice < int32_t(replacedEnd) ? int32_t(i) : lastSplice + change;
    return i + inserted;
}

int32_t ElementArray::undoSplice(uint32_t i, bool all)
{
    int32_t total = 0;
    while (!error && i < count && elements[i].extras->spliceOriginals) {
        ElementExtras* record = elements[i].extras;
        ElementArray* originals = record->spliceOriginals;
        const uint32_t inserted = uint32_t(record->spliceDelta);
        const uint32_t kept = originals->count;
        if (kept > inserted) {
            reserve(count + kept - inserted);
            if (error)
                break;
        }
        record->spliceOriginals = nullptr;
        record->spliceDelta = 0;
        for (uint32_t k = i; k < i + inserted; ++k)
            releaseElement(k);
        std::memmove(&elements[i + kept], &elements[i + inserted], sizeof(LayoutElement) * (count - i - inserted));
        std::memmove(&joints[i + kept + 1], &joints[i + inserted + 1], sizeof(JointWord) * (count - i - inserted));
        std::memcpy(&elements[i], originals->elements, sizeof(LayoutElement) * kept);
        std::memcpy(&joints[i], originals->joints, sizeof(JointWord) * (kept + 1));
        const int32_t change = int32_t(kept) - int32_t(inserted);
        count = uint32_t(int32_t(count) + change);
        total += change;
        const int32_t childLast = originals->lastSplice;
        originals->count = 0; // its elements live here again
        destroy(originals);
        if (lastSplice > int32_t(i)) {
            lastSplice += change;
        } else if (childLast >= 0) {
            lastSplice = int32_t(i) + childLast;
        } else {
            lastSplice = int32_t(i) - 1;
            while (lastSplice >= 0 && !elements[lastSplice].extras->spliceOriginals)
                --lastSplice;
        }
        if (!all)
            break;
    }
    return total;
}

int32_t ElementArray::undoSplicesFrom(uint32_t i)
{
    int32_t total = 0;
    for (int32_t k = std::min(int32_t(count) - 1, lastSplice); k >= int32_t(i) && !error; --k)
        total += undoSplice(uint32_t(k), true);
    return total;
}

void ElementArray::wrapAsEmbeddedRun(uint32_t first, uint32_t end)
{
    if (error || end <= first)
        return;
    const uint32_t moved = end - first;
    ElementArray* child = create(allocator, &error, paragraphLevel);
    if (!child)
        return;
    child->reserve(moved);
    ElementExtras* extras = sharedDefault();
    if (!child->error && isPrivate(elements[first].extras)) {
        extras = static_cast<ElementExtras*>(allocator->allocate(allocator, sizeof(ElementExtras)));
        if (extras) {
            *extras = *elements[first].extras;
            extras->spliceOriginals = nullptr;
            extras->spliceDelta = 0;
            extras->componentBoundaries = nullptr;
        }
    }
    if (child->error || !extras) {
        destroy(child);
        fail(ErrorKind::outOfMemory, 14);
        return;
    }
    std::memcpy(child->elements, &elements[first], sizeof(LayoutElement) * moved);
    std::memcpy(child->joints, &joints[first], sizeof(JointWord) * (moved + 1));
    child->count = moved;
    child->hasTracking = hasTracking;
    child->recomputeLastSplice();

    std::memmove(&elements[first + 1], &elements[end], sizeof(LayoutElement) * (count - end));
    std::memmove(&joints[first + 1], &joints[end], sizeof(JointWord) * (count + 1 - end));
    count -= moved - 1;
    LayoutElement& run = elements[first];
    run.flags = (run.flags & ~kKindMask) | kEmbeddedRun;
    run.object = child;
    run.font = nullptr;
    run.extras = extras;
    recomputeLastSplice();
}

uint32_t ElementArray::walkBoundaries(JointWord* out) const
{
    uint32_t listed = 0;
    const auto list = [&](JointWord word) {
        if (out)
            out[listed] = word;
        ++listed;
    };
    for (uint32_t j = 0; j <= count; ++j) {
        // An embedded run's own two joints give way to its child's boundaries.
        if (j < count && kind(j) == kEmbeddedRun && elements[j].object) {
            const auto* child = static_cast<const ElementArray*>(elements[j].object);
            listed += child->walkBoundaries(out ? out + listed : nullptr);
            continue;
        }
        if (j > 0 && kind(j - 1) == kEmbeddedRun && elements[j - 1].object)
            continue;
        if (joints[j] & kClusterBoundary)
            list(joints[j]);
        if (j == count)
            break;
        if (const uint32_t* parts = elements[j].extras->componentBoundaries) {
            for (uint32_t p = 0; p < parts[0]; ++p) {
                if (parts[2 + 2 * p] & kClusterBoundary)
                    list(parts[2 + 2 * p]);
            }
        }
    }
    return listed;
}

void ElementArray::collectBoundaries()
{
    if (boundaries || error)
        return;
    const uint32_t listed = walkBoundaries(nullptr);
    if (listed == 0)
        return;
    boundaries = static_cast<JointWord*>(allocator->allocate(allocator, sizeof(JointWord) * listed));
    if (!boundaries) {
        fail(ErrorKind::outOfMemory, 15);
        return;
    }
    boundaryCount = walkBoundaries(boundaries);
}

int32_t ElementArray::nextBoundary(uint32_t offset, bool wordMode)
{
    collectBoundaries();
    const JointWord bit = wordMode ? kWordBoundary : kClusterBoundary;
    // The first entry after e, where offset(e) <= offset < offset(e + 1).
    uint32_t low = 0, high = boundaryCount;
    while (low < high) {
        const uint32_t middle = (low + high) / 2;
        if (boundaryEntry(middle) <= offset)
            low = middle + 1;
        else
            high = middle;
    }
    for (uint32_t k = low; k < boundaryCount; ++k) {
        if (boundaries[k] & bit)
            return int32_t(boundaryEntry(k));
    }
    return -1;
}

int32_t ElementArray::previousBoundary(uint32_t offset, bool wordMode)
{
    collectBoundaries();
    const JointWord bit = wordMode ? kWordBoundary : kClusterBoundary;
    // The count of entries below offset; the last of them is e, where offset(e) < offset <= offset(e + 1).
    uint32_t low = 0, high = boundaryCount;
    while (low < high) {
        const uint32_t middle = (low + high) / 2;
        if (boundaryEntry(middle) < offset)
            low = middle + 1;
        else
            high = middle;
    }
    for (uint32_t k = low; k > 0; --k) {
        if (boundaries[k - 1] & bit)
            return int32_t(boundaryEntry(k - 1));
    }
    return -1;
}

AttributeMasks ElementArray::collectAttributes(uint32_t first, uint32_t end) const
{
    AttributeMasks masks{};
    for (uint32_t i = first; i < end; ++i) {
        masks.words[0] |= 1u << caseStyle(i);
        masks.words[0] |= 1u << (5 + titling(i));
        masks.words[0] |= 1u << (7 + digitCase(i));
        masks.words[0] |= 1u << (10 + digitWidth(i));
        masks.words[0] |= 1u << (13 + slashedZero(i));
        const uint32_t selectors = elements[i].extras->eastAsianSelectors;
        masks.words[1] |= 1u << (selectors & 0xF);
        masks.words[1] |= 1u << (11 + ((selectors >> 4) & 1));
        masks.words[1] |= 1u << (13 + ((selectors >> 5) & 7));
        masks.words[1] |= 1u << (19 + ((selectors >> 8) & 1));
        masks.words[1] |= 1u << (21 + ((selectors >> 9) & 1));
        masks.words[1] |= 1u << (23 + ((selectors >> 10) & 1));
        if (i == first)
            continue;
        masks.words[0] |= 1u << (15 + std::min(kerning(i), 2u));
        const uint32_t permissions = ligaturePermissions(i);
        for (uint32_t p = 0; p < 4; ++p)
            masks.words[0] |= 1u << (19 + 2 * p + ((permissions >> p) & 1));
    }
    return masks;
}

bool ElementArray::testAttribute(const AttributeMasks& masks, uint32_t attribute, uint32_t value)
{
    struct Row
    {
        uint8_t word, base;
    };
    static constexpr Row kRows[17] = {
        {0, 0},  {0, 0},  {0, 5},  {0, 7},  {0, 10}, {0, 13}, {0, 15}, {0, 19}, {0, 21},
        {0, 23}, {0, 25}, {1, 0},  {1, 11}, {1, 13}, {1, 19}, {1, 21}, {1, 23},
    };
    if (attribute == 0 || attribute >= 17 || kRows[attribute].base + value >= 32)
        return false;
    return (masks.words[kRows[attribute].word] >> (kRows[attribute].base + value)) & 1;
}

} // namespace fonts
