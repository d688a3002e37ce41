#include "gc/MarkStack.h"

#include "gc/GCHeap.h"

namespace gc {

namespace {

constexpr int kGrowFlags = GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile | GCHeap::kCanFail
                           | GCHeap::kNoOOMHandling;

uint64_t*& savedTop(uint64_t* segment) { return reinterpret_cast<uint64_t*&>(segment[0]); }
uint64_t*& olderSegment(uint64_t* segment) { return reinterpret_cast<uint64_t*&>(segment[1]); }

} // namespace

MarkStack::MarkStack(GCHeap* heap) : heap_(heap) {}

MarkStack::~MarkStack()
{
    clear();
    if (segment_)
        heap_->freePages(segment_);
    if (spare_)
        heap_->freePages(spare_);
}

bool MarkStack::initialSegment(int pageFlags)
{
    segment_ = static_cast<uint64_t*>(heap_->allocPages(1, pageFlags));
    if (!segment_)
        return false;
    savedTop(segment_) = nullptr;
    olderSegment(segment_) = nullptr;
    base_ = top_ = segmentItems(segment_);
    limit_ = base_ + kItemsPerSegment;
    return true;
}

bool MarkStack::pushSegment()
{
    uint64_t* fresh = spare_;
    if (fresh)
        spare_ = nullptr;
    else
        fresh = static_cast<uint64_t*>(heap_->allocPages(1, kGrowFlags));
    if (!fresh)
        return false;
    if (segment_) {
        savedTop(segment_) = top_;
        olderItems_ += static_cast<uint32_t>(top_ - base_);
        ++olderSegments_;
    }
    olderSegment(fresh) = segment_;
    savedTop(fresh) = nullptr;
    segment_ = fresh;
    base_ = top_ = segmentItems(fresh);
    limit_ = base_ + kItemsPerSegment;
    return true;
}

void MarkStack::popSegment()
{
    uint64_t* older = olderSegment(segment_);
    if (spare_)
        heap_->freePages(segment_);
    else
        spare_ = segment_;
    segment_ = older;
    base_ = segmentItems(older);
    top_ = savedTop(older);
    limit_ = base_ + kItemsPerSegment;
    olderItems_ -= static_cast<uint32_t>(top_ - base_);
    --olderSegments_;
}

bool MarkStack::pushWords(const uint64_t* words, int count)
{
    if (limit_ - top_ < count && !pushSegment())
        return false;
    for (int i = 0; i < count; ++i)
        *top_++ = words[i];
    return true;
}

uint64_t* MarkStack::topAddress()
{
    while (top_ == base_ && olderSegments_ > 0)
        popSegment();
    return top_ - 1;
}

uint64_t MarkStack::pop()
{
    while (top_ == base_ && olderSegments_ > 0)
        popSegment();
    return *--top_;
}

bool MarkStack::takeAllFrom(MarkStack& other)
{
    if (other.top_ == other.base_ && other.olderSegments_ == 0)
        return true;
    uint64_t* fresh = other.spare_;
    if (fresh)
        other.spare_ = nullptr;
    else
        fresh = static_cast<uint64_t*>(heap_->allocPages(1, kGrowFlags));
    if (!fresh)
        return false;
    // Find the bottom segment of other and link our current chain below it.
    uint64_t* bottom = other.segment_;
    while (olderSegment(bottom))
        bottom = olderSegment(bottom);
    uint64_t* otherTop = other.segment_;
    savedTop(otherTop) = other.top_;
    uint32_t otherItems = other.count();
    uint32_t otherSegments = other.olderSegments_ + 1;
    // Our current segment becomes an older segment below other's chain.
    savedTop(segment_) = top_;
    olderSegment(bottom) = segment_;
    olderItems_ += static_cast<uint32_t>(top_ - base_) + otherItems - static_cast<uint32_t>(other.top_ - other.base_);
    olderSegments_ += otherSegments;
    segment_ = otherTop;
    base_ = other.base_;
    top_ = other.top_;
    limit_ = other.limit_;
    // Drop our own segment from the chain when it is empty, so that popping never has to skip it.
    other.segment_ = fresh;
    savedTop(fresh) = nullptr;
    olderSegment(fresh) = nullptr;
    other.base_ = other.top_ = other.segmentItems(fresh);
    other.limit_ = other.base_ + kItemsPerSegment;
    other.olderItems_ = 0;
    other.olderSegments_ = 0;
    return true;
}

bool MarkStack::takeOneSegmentFrom(MarkStack& other)
{
    if (other.olderSegments_ == 0)
        return false;
    uint64_t* segment = olderSegment(other.segment_);
    uint32_t items = static_cast<uint32_t>(savedTop(segment) - segmentItems(segment));
    olderSegment(other.segment_) = olderSegment(segment);
    other.olderItems_ -= items;
    --other.olderSegments_;
    // Insert it directly below our current segment.
    olderSegment(segment) = olderSegment(segment_);
    olderSegment(segment_) = segment;
    olderItems_ += items;
    ++olderSegments_;
    return true;
}

void MarkStack::clear()
{
    while (olderSegments_ > 0) {
        top_ = base_;
        popSegment();
    }
    if (segment_)
        top_ = base_;
    olderItems_ = 0;
}

bool MarkStack::eraseItemAbove(const uint64_t* stopAt, uint64_t matchWord, int wordsAboveMatch)
{
    uint64_t* segment = segment_;
    uint64_t* end = top_;
    while (segment) {
        uint64_t* items = segmentItems(segment);
        for (uint64_t* word = end; word > items;) {
            --word;
            if (word == stopAt)
                return false;
            if (*word != matchWord)
                continue;
            for (int i = 0; i <= wordsAboveMatch && word + i < items + kItemsPerSegment; ++i)
                word[i] = filler_;
            return true;
        }
        segment = olderSegment(segment);
        if (segment)
            end = savedTop(segment);
    }
    return false;
}

} // namespace gc
