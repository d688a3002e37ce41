#include "fonts/layout/ElementArray.h"

#include "fonts/core/EngineAllocator.h"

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
    for (uint32_t i = 0; i < array->count; ++i) {
        LayoutElement& element = array->elements[i];
        if (element.flags % 8 == kGraphic)
            array->allocator->free(array->allocator, element.object);
        if (element.flags % 8 == kEmbeddedRun) {
            destroy(static_cast<ElementArray*>(element.object));
            array->allocator->free(array->allocator, element.font);
        }
        array->releaseExtras(i, true);
    }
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

void ElementArray::setScriptCode(uint32_t i, uint32_t script)
{
    elements[i].attributes = (elements[i].attributes & ~(0x7Fu << 12)) | ((script & 0x7F) << 12);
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
    releaseExtras(i, true);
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

} // namespace fonts
