#include "render/gpu/GPUCacheList.h"

#include "render/gpu/GPUCacheEntry.h"

namespace render {

GPUCacheEntry::~GPUCacheEntry()
{
    if (list_)
        list_->unlink(this);
}

void GPUCacheEntry::touch()
{
    if (list_)
        list_->touch(this);
}

void GPUCacheList::unlink(GPUCacheEntry* entry)
{
    if (entry->newer_)
        entry->newer_->older_ = entry->older_;
    else
        head_ = entry->older_;
    if (entry->older_)
        entry->older_->newer_ = entry->newer_;
    else
        tail_ = entry->newer_;
    entry->older_ = entry->newer_ = nullptr;
    entry->list_ = nullptr;
    total_ -= entry->charge_;
}

void GPUCacheList::evict(GPUCacheEntry* entry)
{
    if (entry->evictCallback_)
        entry->evictCallback_(entry->evictData_, entry);
    delete entry;
}

void GPUCacheList::linkAtHead(GPUCacheEntry* entry)
{
    entry->list_ = this;
    entry->newer_ = nullptr;
    entry->older_ = head_;
    if (head_)
        head_->newer_ = entry;
    else
        tail_ = entry;
    head_ = entry;
    total_ += entry->charge_;
}

void GPUCacheList::insert(GPUCacheEntry* entry)
{
    linkAtHead(entry);
    while (tail_ != head_ && uint32_t(total_ > 0 ? total_ : 0) > budget_) {
        GPUCacheEntry* oldest = tail_;
        unlink(oldest);
        evict(oldest);
    }
}

void GPUCacheList::touch(GPUCacheEntry* entry)
{
    if (entry->list_ != this)
        return;
    if (entry != head_) {
        unlink(entry);
        linkAtHead(entry);
    }
    entry->lastUse_ = useCounter_++;
}

void GPUCacheList::clear()
{
    GPUCacheEntry* entry = head_;
    head_ = tail_ = nullptr;
    while (entry) {
        GPUCacheEntry* older = entry->older_;
        total_ -= entry->charge_;
        entry->list_ = nullptr;
        entry->older_ = entry->newer_ = nullptr;
        evict(entry);
        entry = older;
    }
}

} // namespace render
