#pragma once

#include "display/LayerFilters.h"
#include "render/soft/filters/LegacyFilterHost.h"

#include <cstdint>
#include <memory>

namespace display {
class SwfReader;
}

namespace render {

class PlayerFilter;

// Makes the filter of a movie record id, reading its record; null for an id without a kind.
using MovieFilterFactory = std::unique_ptr<PlayerFilter> (*)(int32_t id, display::SwfReader& reader);

// The values the legacy engine's array offers the filter constructors.
class NumberArraySource {
 public:
    virtual ~NumberArraySource() = default;
    virtual int32_t length() const = 0;
    virtual double numberAt(int32_t index) const = 0;
};

// A display object's filters in order; the list owns them.
class FilterList : public display::LayerFilters {
 public:
    FilterList() = default;
    ~FilterList() override;
    FilterList(const FilterList&) = delete;
    FilterList& operator=(const FilterList&) = delete;

    // Both ignored while the keep flag is set.
    void clear();
    void append(std::unique_ptr<PlayerFilter> filter);
    // A copy of other's filters replaces this list's.
    void assign(const FilterList& other);
    bool equals(const display::LayerFilters& other) const override;
    std::unique_ptr<display::LayerFilters> copy() const override;
    // Each filter's bounds growth in turn, every filter reading the whole output of the one before.
    display::SRECT filteredBounds(const display::SRECT& pixels, double contentScale) const override;
    // Reads a placement record's filter list at the reader's position: the reader's position after it,
    // or 0 with the reader's error flag set when the data ends early (filters read so far stay).
    int32_t readFromMovie(display::SwfReader& reader, MovieFilterFactory makeFilter);
    // A new legacy array of one object per filter, each constructed by the class the filter's script class
    // name names in the movie and given a copy of the filter: undefined where the name names no object, null
    // where the class makes no object of the filter's legacy kind.
    LegacyFilterHost::Value toLegacyArray(LegacyFilterHost& host);
    // Copies of the filters that the filter objects of a legacy array hold replace this list's.
    // Either conversion started again from inside one of the same list is a script fault and does nothing
    // (the first gives undefined).
    void fromLegacyArray(LegacyFilterHost& host, LegacyFilterHost::Value value);
    // The legacy object kind of a filter kind; -1 for a kind without one.
    static int32_t legacyKindOf(int32_t kind);

    PlayerFilter* head() const { return head_; }
    PlayerFilter* tail() const { return tail_; }
    int32_t count() const override { return count_; }
    bool keep = false;

 private:
    PlayerFilter* head_ = nullptr;
    PlayerFilter* tail_ = nullptr;
    int32_t count_ = 0;
};

// Element i of the array as a number, 0 past its end, into count floats. False without an array.
bool legacyNumberArrayToFloats(const NumberArraySource* value, float* out, int32_t count);

} // namespace render
