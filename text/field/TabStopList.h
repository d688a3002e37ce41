#pragma once

#include <cstdint>
#include <vector>

namespace text {

// The tab stops of a paragraph, in twips from the paragraph's left edge, in the order given.
class TabStopList
{
public:
    void set(const int32_t* stops, int32_t count) { stops_.assign(stops, stops + count); }
    void copy(const TabStopList& other) { stops_ = other.stops_; }
    bool equals(const TabStopList& other) const { return stops_ == other.stops_; }
    void clear() { stops_.clear(); }

    int32_t count() const { return int32_t(stops_.size()); }
    const std::vector<int32_t>& stops() const { return stops_; }
    // The first stop right of x (twips); without one, the next multiple of the default interval.
    int32_t nextStop(int32_t x) const;

    static constexpr int32_t kDefaultInterval = 720; // half an inch

private:
    std::vector<int32_t> stops_;
};

} // namespace text
