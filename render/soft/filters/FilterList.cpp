#include "render/soft/filters/FilterList.h"

#include "display/SwfReader.h"
#include "render/soft/filters/PlayerFilter.h"

namespace render {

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
