#pragma once

#include <cstdint>

namespace gc {

class GCHeap;

// A stack of 64-bit items in one-page segments: word 0 of a segment saves its top while it is not
// current, word 1 links the next older segment, items fill the rest (510 per segment).
class MarkStack
{
public:
    static constexpr uint32_t kItemsPerSegment = 510;

    MarkStack(GCHeap* heap);
    ~MarkStack();

    MarkStack(const MarkStack&) = delete;
    MarkStack& operator=(const MarkStack&) = delete;

    // False when no segment could be had for the push.
    bool push(uint64_t item)
    {
        if (top_ == limit_ && !pushSegment())
            return false;
        *top_++ = item;
        return true;
    }
    // Pushes words bottom to top, all or nothing.
    bool pushWords(const uint64_t* words, int count);

    bool empty() const { return top_ == base_ && olderItems_ == 0; }
    uint64_t pop();
    // Address of the top item (valid until the next pop).
    uint64_t* topAddress();
    uint32_t count() const { return static_cast<uint32_t>(top_ - base_) + olderItems_; }
    uint32_t segmentCount() const { return olderSegments_ + 1; }

    // Takes all of other's segments; other starts a new segment. False, with nothing moved,
    // when other could not get a fresh segment.
    bool takeAllFrom(MarkStack& other);
    // Moves the segment below other's current one to the bottom of this stack.
    bool takeOneSegmentFrom(MarkStack& other);
    void clear();

    // Searches from the top down to stopAt for the word match and overwrites it and the given
    // number of words above it with the filler; removes a root's pending range item.
    bool eraseItemAbove(const uint64_t* stopAt, uint64_t matchWord, int wordsAboveMatch);

    void setFiller(uint64_t filler) { filler_ = filler; }
    uint64_t filler() const { return filler_; }

    bool initialSegment(int pageFlags);

private:
    bool pushSegment();
    void popSegment();
    uint64_t* segmentItems(uint64_t* segment) const { return segment + 2; }

    GCHeap* heap_;
    uint64_t* base_ = nullptr;
    uint64_t* top_ = nullptr;
    uint64_t* limit_ = nullptr;
    uint64_t* segment_ = nullptr;
    uint32_t olderItems_ = 0;
    uint32_t olderSegments_ = 0;
    uint64_t* spare_ = nullptr;
    uint64_t filler_ = 0;
};

} // namespace gc
