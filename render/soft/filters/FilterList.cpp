#include "render/soft/filters/FilterList.h"

#include "display/SwfReader.h"
#include "render/soft/filters/PlayerFilter.h"

#include <iterator>

namespace render {

namespace {

// Marks the list's first filter for the length of a conversion. A conversion of the same list started
// from inside one (by a script the first one calls) would walk a list it is changing: it is refused as
// a script fault, since a script can bring it about and must not end the process.
bool enterConversion(PlayerFilter* head, LegacyFilterHost& host)
{
    if (!head)
        return true;
    if (head->busy) {
        host.handleScriptFault();
        return false;
    }
    head->busy = 1;
    return true;
}

} // namespace

FilterList::~FilterList()
{
    keep = false;
    clear();
}

void FilterList::clear()
{
    if (keep)
        return;
    for (PlayerFilter* filter = head_; filter;) {
        PlayerFilter* next = filter->nextFilter;
        delete filter;
        filter = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
}

void FilterList::append(std::unique_ptr<PlayerFilter> filter)
{
    if (keep || !filter)
        return;
    PlayerFilter* added = filter.release();
    added->previousFilter = tail_;
    added->nextFilter = nullptr;
    if (tail_)
        tail_->nextFilter = added;
    else
        head_ = added;
    tail_ = added;
    ++count_;
}

void FilterList::assign(const FilterList& other)
{
    if (&other == this)
        return;
    clear();
    for (PlayerFilter* filter = other.head_; filter; filter = filter->nextFilter)
        append(filter->clone());
}

std::unique_ptr<display::LayerFilters> FilterList::copy() const
{
    auto copied = std::make_unique<FilterList>();
    copied->assign(*this);
    return copied;
}

display::SRECT FilterList::filteredBounds(const display::SRECT& pixels, double contentScale) const
{
    const PlayerFilter::Scale scale{contentScale, contentScale};
    display::SRECT rect = pixels;
    for (const PlayerFilter* filter = head_; filter && !rect.isEmpty(); filter = filter->nextFilter) {
        display::SRECT out;
        filter->growBounds(rect, rect, out, 1, scale);
        rect = out;
    }
    return rect;
}

bool FilterList::equals(const display::LayerFilters& layerFilters) const
{
    // The rasterizer's list is the only kind of layer filters.
    const auto& other = static_cast<const FilterList&>(layerFilters);
    if (&other == this)
        return true;
    if (count_ != other.count_)
        return false;
    for (PlayerFilter *a = head_, *b = other.head_; a && b; a = a->nextFilter, b = b->nextFilter)
        if (a->kind() != b->kind() || !a->equals(*b))
            return false;
    return true;
}

int32_t FilterList::readFromMovie(display::SwfReader& reader, MovieFilterFactory makeFilter)
{
    if (reader.position() < 0 || reader.pastBuffer()) {
        reader.setError();
        return reader.position();
    }
    const int32_t filters = reader.readU8();
    for (int32_t i = 0; i < filters; ++i) {
        if (reader.pastBuffer()) {
            reader.setError();
            return 0;
        }
        const int32_t id = reader.readU8();
        if (reader.error())
            return 0;
        // An id without a kind consumes only its own byte and still counts as one of the filters.
        if (makeFilter)
            append(makeFilter(id, reader));
    }
    return reader.position();
}

int32_t FilterList::legacyKindOf(int32_t kind)
{
    static constexpr int32_t legacyKinds[] = {28, 29, 30, 31, 32, 34, 35, 33, 36};
    return kind >= 0 && kind < int32_t(std::size(legacyKinds)) ? legacyKinds[kind] : -1;
}

LegacyFilterHost::Value FilterList::toLegacyArray(LegacyFilterHost& host)
{
    if (!enterConversion(head_, host))
        return host.undefinedValue();
    PlayerFilter* guarded = head_;
    const LegacyFilterHost::Value array = host.makeNewArray();
    for (PlayerFilter* filter = head_; filter; filter = filter->nextFilter) {
        LegacyFilterHost::Value element = host.undefinedValue();
        LegacyFilterHost::Value filterClass = host.undefinedValue();
        if (host.getVariableByPath(filter->scriptClassName(), filterClass) && host.isObject(filterClass)) {
            // What the constructor does to this list is ignored: the walk goes on over it.
            const bool kept = keep;
            keep = true;
            LegacyFilterHost::Value instance = host.undefinedValue();
            if (!host.construct(filterClass, instance))
                host.handleScriptFault();
            keep = kept;
            const int32_t legacyKind = legacyKindOf(filter->kind());
            if (legacyKind >= 0 && host.objectKind(instance) == legacyKind) {
                host.setNativeFilter(instance, filter->clone());
                element = instance;
            } else {
                element = host.nullValue();
            }
        }
        host.pushMember(array, element);
    }
    if (guarded)
        guarded->busy = 0;
    return array;
}

void FilterList::fromLegacyArray(LegacyFilterHost& host, LegacyFilterHost::Value value)
{
    if (!enterConversion(head_, host))
        return;
    PlayerFilter* guarded = head_;
    clear();
    // A cleared list took the marked filter with it; a kept one still holds it.
    if (head_ != guarded)
        guarded = nullptr;
    if (host.isObject(value)) {
        const int32_t length = host.getLength(value);
        for (int32_t i = 0; i < length; ++i) {
            if (const PlayerFilter* filter = host.nativeFilter(host.getIndexedMember(value, i)))
                append(filter->clone());
        }
    }
    if (guarded)
        guarded->busy = 0;
}

bool legacyNumberArrayToFloats(const NumberArraySource* value, float* out, int32_t count)
{
    if (!value)
        return false;
    const int32_t length = value->length();
    for (int32_t i = 0; i < count; ++i)
        out[i] = i < length ? float(value->numberAt(i)) : 0.0f;
    return true;
}

} // namespace render
