#include "vm/bytes/ByteArray.h"

#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/IsolateLink.h"
#include "vm/concurrent/SafepointRecord.h"
#include "vm/concurrent/SafepointTask.h"
#include "vm/concurrent/ThreadSafeRefCounted.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/core/WeakRefList.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/Toplevel.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapSettings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vm {

namespace {

constexpr uint32_t kMinimumGrowth = 4096;
constexpr int32_t kErrorInvalidRange = 1506;
constexpr uint32_t kLargeBufferStep = 0x1800000;
constexpr uint32_t kLargeBufferThreshold = 0x17FFFFF;

} // namespace

// Lives outside the collected heap, so it is a root over its own memory:
// that keeps the weak list's storage alive.
struct ByteArray::Subscribers : gc::GCRoot {
    explicit Subscribers(gc::GC* collector)
        : gc::GCRoot(collector, this, sizeof(Subscribers)), list(collector)
    {
    }
    WeakRefList<DomainEnv> list;
    const uint8_t* toldData = nullptr;
    uint32_t toldLength = 0;
};

ByteArray::Buffer::Buffer() : serial_(ThreadSafeRefCounted::nextSerial()) {}

ByteArray::Buffer::~Buffer()
{
    if (data && !notOwned)
        std::free(data);
}

ByteArray::ByteArray(Toplevel* toplevel)
    : toplevel_(toplevel), collector_(toplevel->core()->collector()), buffer_(new Buffer)
{
}

ByteArray::ByteArray(Toplevel* toplevel, const ByteArray& source)
    : toplevel_(toplevel), collector_(toplevel->core()->collector()), shareable_(source.shareable_)
{
    if (shareable_) {
        buffer_.set(source.buffer_.get());
        recharge();
        return;
    }
    buffer_.set(new Buffer);
    if (source.buffer_->capacity == 0)
        return;
    auto* data = static_cast<uint8_t*>(std::calloc(source.buffer_->capacity, 1));
    if (!data)
        throwMemoryError();
    std::memcpy(data, source.buffer_->data, source.buffer_->length);
    buffer_->data = data;
    buffer_->capacity = source.buffer_->capacity;
    buffer_->length = source.buffer_->length;
    recharge();
}

ByteArray::ByteArray(Toplevel* toplevel, Buffer* storage, bool shareable)
    : toplevel_(toplevel), collector_(toplevel->core()->collector()), buffer_(storage), shareable_(shareable)
{
    recharge();
}

ByteArray::~ByteArray()
{
    if (subscribers_)
        IsolateLink::forgetSubscribedArray(toplevel_->core(), this);
    if (charged_)
        collector_->removeExternalBytes(charged_, 0);
}

bool ByteArray::hasSubscribers() const
{
    if (!subscribers_)
        return false;
    for (uint32_t i = 0; i < subscribers_->list.length(); ++i)
        if (subscribers_->list.get(i))
            return true;
    return false;
}

bool ByteArray::addSubscriber(DomainEnv* env)
{
    if (buffer_->length < DomainEnv::kMinimumMemory)
        return false;
    if (!subscribers_) {
        subscribers_ = std::make_unique<Subscribers>(collector_);
        IsolateLink::rememberSubscribedArray(toplevel_->core(), this);
    }
    removeSubscriber(env);
    subscribers_->list.add(env);
    env->setMemory(buffer_->data, buffer_->length);
    subscribers_->toldData = buffer_->data;
    subscribers_->toldLength = buffer_->length;
    return true;
}

bool ByteArray::removeSubscriber(DomainEnv* env)
{
    if (!subscribers_)
        return false;
    int32_t at = subscribers_->list.indexOf(env);
    if (at < 0)
        return false;
    subscribers_->list.removeAt(uint32_t(at));
    return true;
}

void ByteArray::notifySubscribers()
{
    if (!subscribers_)
        return;
    if (subscribers_->toldData == buffer_->data && subscribers_->toldLength == buffer_->length)
        return;
    subscribers_->toldData = buffer_->data;
    subscribers_->toldLength = buffer_->length;
    subscribers_->list.compact();
    for (uint32_t i = 0; i < subscribers_->list.length(); ++i)
        if (DomainEnv* env = subscribers_->list.get(i))
            env->setMemory(buffer_->data, buffer_->length);
}

void ByteArray::recharge()
{
    notifySubscribers();
    uint32_t owned = buffer_->data && !buffer_->notOwned ? buffer_->capacity : 0;
    if (owned == charged_)
        return;
    if (charged_)
        collector_->removeExternalBytes(charged_, 0);
    if (owned)
        collector_->addExternalBytes(owned, 0);
    charged_ = owned;
}

namespace {

// The change runs in the task; a script exception it raises is kept and
// raised again once the other workers have resumed.
class StorageChangeTask : public SafepointTask {
public:
    StorageChangeTask(VMCore* core, Aggregate* aggregate, ByteArray& array, void (*change)(ByteArray&, void*),
                      void* context)
        : core(core), aggregate(aggregate), array(array), change(change), context(context)
    {
    }
    void run() override
    {
        TryFrame frame(core);
        frame.catchAction = TryFrame::kCatchHere;
        try {
            uint32_t length = array.length();
            const uint8_t* data = array.data();
            change(array, context);
            frame.leave();
            // A move of the bytes matters as much as a new length: other
            // workers' domain memory would point at freed bytes.
            if (array.length() != length || array.data() != data)
                aggregate->refreshDomainMemory();
        } catch (const ScriptUnwind&) {
            frame.beginCatch();
            raised = core->currentException;
        }
    }

    VMCore* core;
    Aggregate* aggregate;
    ByteArray& array;
    void (*change)(ByteArray&, void*);
    void* context;
    Exception* raised = nullptr;
};

} // namespace

void ByteArray::changeStorage(StorageChange change, void* context)
{
    VMCore* core = toplevel_->core();
    Isolate* isolate = IsolateLink::isolateOf(core);
    SafepointRecord* record = SafepointRecord::current();
    if (!isSharedStorage() || !isolate || !record || !record->manager) {
        change(*this, context);
        return;
    }
    StorageChangeTask task(core, isolate->aggregate(), *this, change, context);
    isolate->aggregate()->runSafepointTask(task);
    if (task.raised)
        core->throwException(task.raised);
}

void ByteArray::takeStorageFrom(Buffer* storage, bool shareable)
{
    ByteArray source(toplevel_, storage, shareable);
    ByteArray copy(toplevel_, source);
    buffer_ = copy.buffer_;
    shareable_ = shareable;
    position_ = 0;
    endian = kBigEndian;
    objectEncoding = kAmf3;
    recharge();
}

void ByteArray::prepareForSharing()
{
    if (buffer_->data && buffer_->notOwned)
        reallocate(buffer_->capacity, buffer_->capacity, true);
}

uint32_t ByteArray::bytesAvailable()
{
    return position_ < buffer_->length ? buffer_->length - position_ : 0;
}

void ByteArray::read(void* bytes, uint32_t count)
{
    if (bytesAvailable() < count)
        throwEOFError();
    std::memmove(bytes, buffer_->data + position_, count);
    position_ += count;
}

void ByteArray::write(const void* bytes, uint32_t count)
{
    uint64_t end = uint64_t(position_) + count;
    if (end > 0xFFFFFFFFu)
        throwMemoryError();
    if (buffer_->capacity < end || buffer_->notOwned) {
        // The source may lie in the block that growing releases.
        const auto* source = static_cast<const uint8_t*>(bytes);
        std::vector<uint8_t> copy;
        if (buffer_->data && source >= buffer_->data && source < buffer_->data + buffer_->capacity) {
            copy.assign(source, source + count);
            bytes = copy.data();
        }
        auto needed = uint32_t(end);
        changeStorage([](ByteArray& array, void* needed) { array.grow(*static_cast<uint32_t*>(needed), false); },
                      &needed);
        std::memcpy(buffer_->data + position_, bytes, count);
    } else if (count) {
        std::memmove(buffer_->data + position_, bytes, count);
    }
    position_ = uint32_t(end);
    if (position_ > buffer_->length) {
        buffer_->length = position_;
        notifySubscribers();
    }
}

void ByteArray::grow(uint32_t needed, bool exact)
{
    if (needed >= kMaxCapacity)
        throwMemoryError();
    if (buffer_->capacity >= needed && !buffer_->notOwned)
        return;
    uint32_t next = std::max(uint32_t(buffer_->capacity * 2u), needed);
    if (next < kMinimumGrowth && !(exact && buffer_->capacity == 0))
        next = kMinimumGrowth;
    reallocate(next, needed, exact);
}

void ByteArray::reallocate(uint32_t capacity, uint32_t needed, bool exact)
{
    uint32_t size = std::max(capacity, needed);
    if (size < kMinimumGrowth && !(exact && buffer_->capacity == 0))
        size = kMinimumGrowth;
    // A decoder that trusts no declared size grows here; the heap's hard
    // limit stops it with a catchable error instead of an abort.
    gc::GCHeap* heap = gc::GCHeap::instance();
    if (heap && heap->settings().hardLimit >= 0
        && heap->totalWithExternal() + (uint64_t(size) + gc::GCHeap::kPageSize - 1) / gc::GCHeap::kPageSize
               > uint64_t(heap->settings().hardLimit))
        throwMemoryError();
    auto* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!block)
        throwMemoryError();
    uint32_t kept = std::min(size, buffer_->length);
    if (kept)
        std::memcpy(block, buffer_->data, kept);
    std::memset(block + kept, 0, size - kept);
    uint8_t* old = buffer_->data;
    uint32_t oldCapacity = buffer_->capacity;
    bool oldOwned = !buffer_->notOwned;
    buffer_->data = block;
    buffer_->capacity = size;
    buffer_->notOwned = false;
    buffer_->length = std::min(buffer_->length, size);
    releaseOwned(old, oldCapacity, oldOwned);
}

void ByteArray::releaseOwned(uint8_t* data, uint32_t, bool owned)
{
    if (data && owned)
        std::free(data);
    recharge();
}

uint8_t* ByteArray::ensureCapacity(uint32_t needed)
{
    if (buffer_->capacity < needed || buffer_->notOwned)
        changeStorage([](ByteArray& array, void* needed) { array.grow(*static_cast<uint32_t*>(needed), false); },
                      &needed);
    return buffer_->data;
}

uint8_t* ByteArray::writableData()
{
    return ensureCapacity(buffer_->capacity);
}

void ByteArray::attachNotOwned(const uint8_t* bytes, uint32_t length)
{
    uint8_t* old = buffer_->data;
    uint32_t oldCapacity = buffer_->capacity;
    bool oldOwned = !buffer_->notOwned;
    buffer_->data = const_cast<uint8_t*>(bytes);
    buffer_->capacity = length;
    buffer_->length = length;
    buffer_->notOwned = true;
    releaseOwned(old, oldCapacity, oldOwned);
}

void ByteArray::setLength(uint32_t length)
{
    if (length < DomainEnv::kMinimumMemory && hasSubscribers())
        toplevel_->throwRangeError(kErrorInvalidRange);
    changeStorage(
        [](ByteArray& array, void* length) { array.setLengthWithRules(*static_cast<uint32_t*>(length), false); },
        &length);
}

void ByteArray::setLengthFromScript(uint32_t length)
{
    if (length < DomainEnv::kMinimumMemory && hasSubscribers())
        toplevel_->throwRangeError(kErrorInvalidRange);
    changeStorage(
        [](ByteArray& array, void* length) { array.setLengthWithRules(*static_cast<uint32_t*>(length), true); },
        &length);
}

void ByteArray::setLengthWithRules(uint32_t length, bool script)
{
    if (script && (length > kLargeBufferThreshold || buffer_->length > kLargeBufferThreshold)) {
        uint64_t rounded = (uint64_t(length) + kLargeBufferStep - 1) / kLargeBufferStep * kLargeBufferStep;
        uint32_t capacity = rounded > 0xFFFFDFFFu ? length : uint32_t(rounded);
        if (capacity >= kMaxCapacity)
            throwMemoryError();
        if (capacity != buffer_->capacity || buffer_->notOwned)
            reallocate(capacity, capacity, true);
    } else if (buffer_->capacity < length) {
        grow(length, script);
    }
    buffer_->length = length;
    position_ = std::min(position_, length);
    notifySubscribers();
}

void ByteArray::clear()
{
    if (hasSubscribers())
        toplevel_->throwRangeError(kErrorInvalidRange);
    changeStorage(
        [](ByteArray& array, void*) {
            Buffer* storage = array.buffer_.get();
            uint8_t* data = storage->data;
            bool owned = !storage->notOwned;
            storage->data = nullptr;
            storage->capacity = 0;
            storage->length = 0;
            storage->notOwned = false;
            array.releaseOwned(data, 0, owned);
        },
        nullptr);
    position_ = 0;
}

String* ByteArray::toString()
{
    VMCore* core = toplevel_->core();
    const uint8_t* bytes = buffer_->data;
    uint32_t length = buffer_->length;
    if (length > 2) {
        if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
            return core->newStringUTF8(bytes + 3, int32_t(length - 3));
        bool bigEndian = bytes[0] == 0xFE && bytes[1] == 0xFF;
        if (bigEndian || (bytes[0] == 0xFF && bytes[1] == 0xFE)) {
            uint32_t units = (length - 2) / 2;
            std::vector<char16_t> text(units);
            std::memcpy(text.data(), bytes + 2, size_t(units) * 2);
            return core->newStringUTF16Ordered(!bigEndian, text.data(), int32_t(units), false);
        }
    }
    const auto* systemText = reinterpret_cast<const char*>(bytes);
    std::vector<char> terminated;
    if (length == 0 || bytes[length - 1] != 0) {
        terminated.assign(systemText, systemText + length);
        terminated.push_back('\0');
        systemText = terminated.data();
    }
    if (String* decoded = toplevel_->decodeSystemText(systemText))
        return decoded;
    return core->newStringUTF8(buffer_->data, int32_t(buffer_->length));
}

uint32_t ByteArray::atomicCompareAndSwapIntAt(uint32_t byteIndex, int32_t expected, int32_t next)
{
    uint32_t length = buffer_->length;
    if (length < 4 || byteIndex > length - 4 || byteIndex % 4 != 0)
        toplevel_->throwRangeError(1506);
    auto* word = reinterpret_cast<int32_t*>(buffer_->data + byteIndex);
    int32_t seen = expected;
    __atomic_compare_exchange_n(word, &seen, next, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return uint32_t(seen);
}

uint32_t ByteArray::atomicCompareAndSwapLength(uint32_t expected, uint32_t next)
{
    if (next < DomainEnv::kMinimumMemory && hasSubscribers())
        toplevel_->throwError(kClassError, kErrorInvalidRange);
    struct Swap {
        uint32_t expected;
        uint32_t next;
        uint32_t current;
    } swap {expected, next, 0};
    changeStorage(
        [](ByteArray& array, void* context) {
            auto* swap = static_cast<Swap*>(context);
            swap->current = array.buffer_->length;
            if (swap->current == swap->expected)
                array.setLengthWithRules(swap->next, true);
        },
        &swap);
    return swap.current;
}

} // namespace vm
