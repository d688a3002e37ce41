#pragma once

#include <cstdint>

namespace gc {

class GC;

// Out-of-line mark arrays of small-object blocks: 40 free lists by class and a current page.
class MarkArrayPool
{
public:
    explicit MarkArrayPool(GC* collector);
    ~MarkArrayPool();

    MarkArrayPool(const MarkArrayPool&) = delete;
    MarkArrayPool& operator=(const MarkArrayPool&) = delete;

    // Null when no page can be had and canFail is set.
    uint8_t* take(int classIndex, uint32_t bytes, bool canFail);
    void giveBack(int classIndex, uint8_t* array, uint32_t bytes);
    bool takeFirstPage();

private:
    struct FreeArray { FreeArray* next; };
    static constexpr int kPageCountMax = 4096;

    bool newPage(bool canFail);

    GC* collector_;
    FreeArray* freeLists_[40] = {};
    char* cursor_ = nullptr;
    char* pageEnd_ = nullptr;
    void** pages_ = nullptr;
    uint32_t pageCount_ = 0;
    uint32_t pageCapacity_ = 0;
};

} // namespace gc
