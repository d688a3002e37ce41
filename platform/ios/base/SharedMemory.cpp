#include "platform/ios/base/SharedMemory.h"

#include <map>
#include <memory>
#include <mutex>

namespace platform {

namespace {

struct SharedMemoryBlock
{
    int32_t id = 0;
    int32_t key = 0;
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> memory;
    uint32_t attachedCount = 0;
};

// The blocks by key, by id and by memory address, all over the same blocks.
struct Registry
{
    std::mutex lock;
    std::map<int32_t, std::shared_ptr<SharedMemoryBlock>> byKey;
    std::map<int32_t, std::shared_ptr<SharedMemoryBlock>> byId;
    std::map<const void*, std::shared_ptr<SharedMemoryBlock>> byAddress;
    int32_t nextId = 0;

    // By value: the maps hold the last references.
    void remove(std::shared_ptr<SharedMemoryBlock> block)
    {
        byKey.erase(block->key);
        byId.erase(block->id);
        byAddress.erase(block->memory.get());
    }
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

int32_t shmFindOrCreate(int32_t key, int32_t size)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> held(r.lock);
    auto found = r.byKey.find(key);
    if (found != r.byKey.end())
        return found->second->id;
    if (size < 0)
        return -1;
    auto block = std::make_shared<SharedMemoryBlock>();
    block->id = r.nextId++;
    block->key = key;
    block->size = size;
    block->memory = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
    r.byKey[key] = block;
    r.byId[block->id] = block;
    r.byAddress[block->memory.get()] = block;
    return block->id;
}

bool shmGetSegment(int32_t& id, int32_t key, int32_t size, bool& wasAttached)
{
    id = shmFindOrCreate(key, size);
    if (id == -1)
        return false;
    SharedMemoryStatistics statistics;
    wasAttached = shmControl(id, kShmStatistics, &statistics) == 0 && statistics.attachedCount != 0;
    return true;
}

int32_t shmControl(int32_t id, int32_t command, SharedMemoryStatistics* record)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> held(r.lock);
    auto found = r.byId.find(id);
    if (found == r.byId.end())
        return -1;
    switch (command) {
    case kShmStatistics:
        if (record) {
            *record = SharedMemoryStatistics();
            record->attachedCount = found->second->attachedCount;
        }
        return 0;
    case kShmRemove:
        r.remove(found->second);
        return 0;
    default:
        return -1;
    }
}

uint8_t* shmAttach(int32_t id)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> held(r.lock);
    auto found = r.byId.find(id);
    if (found == r.byId.end())
        return nullptr;
    ++found->second->attachedCount;
    return found->second->memory.get();
}

int32_t shmDetach(const void* memory)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> held(r.lock);
    auto found = r.byAddress.find(memory);
    if (found == r.byAddress.end() || found->second->attachedCount == 0)
        return -1;
    --found->second->attachedCount;
    return 0;
}

bool shmRemoveIfUnused(int32_t& id)
{
    SharedMemoryStatistics statistics;
    if (shmControl(id, kShmStatistics, &statistics) != 0 || statistics.attachedCount != 0)
        return false;
    shmControl(id, kShmRemove, nullptr);
    id = 0;
    return true;
}

} // namespace platform
