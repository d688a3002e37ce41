#include "gc/MarkArrayPool.h"

#include "gc/GC.h"
#include "gc/PageMap.h"

#include <cstdlib>
#include <cstring>

namespace gc {

namespace {

// Out-of-line arrays are at least 8 bytes so a free one can hold its link.
uint32_t arrayBytes(uint32_t bytes) { return bytes < 8 ? 8 : bytes; }

} // namespace

MarkArrayPool::MarkArrayPool(GC* collector) : collector_(collector) {}

MarkArrayPool::~MarkArrayPool()
{
    for (uint32_t i = 0; i < pageCount_; ++i)
        collector_->returnPages(pages_[i], 1);
    GCHeap::systemFree(pages_);
}

bool MarkArrayPool::takeFirstPage() { return newPage(false); }

bool MarkArrayPool::newPage(bool canFail)
{
    if (pageCount_ == pageCapacity_) {
        uint32_t capacity = pageCapacity_ ? pageCapacity_ * 2 : 16;
        void** grown = static_cast<void**>(GCHeap::systemAlloc(capacity * sizeof(void*), canFail ? 2 : 0));
        if (!grown)
            return false;
        if (pages_)
            std::memcpy(grown, pages_, pageCount_ * sizeof(void*));
        GCHeap::systemFree(pages_);
        pages_ = grown;
        pageCapacity_ = capacity;
    }
    char* page = static_cast<char*>(collector_->takePages(1, PageMap::kNone, true, canFail));
    if (!page)
        return false;
    pages_[pageCount_++] = page;
    cursor_ = page;
    pageEnd_ = page + 4096;
    return true;
}

uint8_t* MarkArrayPool::take(int classIndex, uint32_t bytes, bool canFail)
{
    if (FreeArray* array = freeLists_[classIndex]) {
        freeLists_[classIndex] = array->next;
        array->next = nullptr;
        return reinterpret_cast<uint8_t*>(array);
    }
    uint32_t size = arrayBytes(bytes);
    if (static_cast<uint32_t>(pageEnd_ - cursor_) < size) {
        uint32_t rest = static_cast<uint32_t>(pageEnd_ - cursor_);
        if (rest > 7) {
            // Arrays shrink as the class grows: the first class whose array fits takes the rest.
            for (int c = 0; c < GC::kSizeClassCount; ++c) {
                uint32_t classBytes = arrayBytes(4096u >> (31 - __builtin_clz(GC::kSizeClasses[c])));
                if (classBytes <= rest) {
                    FreeArray* array = reinterpret_cast<FreeArray*>(cursor_);
                    std::memset(array, 0, classBytes);
                    array->next = freeLists_[c];
                    freeLists_[c] = array;
                    break;
                }
            }
        }
        if (!newPage(canFail))
            return nullptr;
    }
    uint8_t* array = reinterpret_cast<uint8_t*>(cursor_);
    cursor_ += size;
    std::memset(array, 0, 8);
    return array;
}

void MarkArrayPool::giveBack(int classIndex, uint8_t* array, uint32_t bytes)
{
    std::memset(array, 0, arrayBytes(bytes));
    FreeArray* freeArray = reinterpret_cast<FreeArray*>(array);
    freeArray->next = freeLists_[classIndex];
    freeLists_[classIndex] = freeArray;
}

} // namespace gc
