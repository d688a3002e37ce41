#include "diagnostics/telemetry/TelemetryDecodedValues.h"

#include <cstring>

namespace diag {

namespace {

void visitValues(const std::vector<TelemetryValue>& values, const std::function<void(TelemetryObject*)>& visitor)
{
    for (const TelemetryValue& value : values) {
        if (TelemetryObject* object = value.asObject())
            visitor(object);
    }
}

constexpr uint32_t kDictionaryBuckets = 128;

} // namespace

TelemetryByteArray::TelemetryByteArray(const uint8_t* bytes, uint32_t length, bool ownsData)
    : data_(bytes), length_(length), ownsData_(ownsData)
{
    if (ownsData_) {
        uint8_t* copy = new uint8_t[length ? length : 1];
        if (length)
            std::memcpy(copy, bytes, length);
        data_ = copy;
    }
}

TelemetryByteArray::~TelemetryByteArray()
{
    if (ownsData_)
        delete[] data_;
}

void TelemetryVector::visitChildren(const std::function<void(TelemetryObject*)>& visitor) const
{
    visitValues(values_, visitor);
}

void TelemetryArray::visitChildren(const std::function<void(TelemetryObject*)>& visitor) const
{
    visitValues(dense_, visitor);
    for (const auto& pair : associative_) {
        if (TelemetryObject* object = pair.second.asObject())
            visitor(object);
    }
}

void TelemetryArray::releaseChildren()
{
    dense_.clear();
    associative_.clear();
}

int64_t TelemetryDictionary::find(const TelemetryValue& key) const
{
    if (buckets_.empty())
        return -1;
    for (int64_t index = buckets_[key.keyHash() % buckets_.size()]; index >= 0; index = next_[size_t(index)]) {
        if (entries_[size_t(index)].first.keyEquals(key))
            return index;
    }
    return -1;
}

void TelemetryDictionary::rehash(uint32_t buckets)
{
    buckets_.assign(buckets, -1);
    next_.assign(entries_.size(), -1);
    for (size_t index = 0; index < entries_.size(); ++index) {
        int64_t& head = buckets_[entries_[index].first.keyHash() % buckets];
        next_[index] = head;
        head = int64_t(index);
    }
}

void TelemetryDictionary::set(TelemetryValue key, TelemetryValue value)
{
    const int64_t found = find(key);
    if (found >= 0) {
        entries_[size_t(found)].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    if (buckets_.empty() || entries_.size() > buckets_.size()) {
        rehash(buckets_.empty() ? kDictionaryBuckets : uint32_t(buckets_.size() * 2));
        return;
    }
    const size_t index = entries_.size() - 1;
    int64_t& head = buckets_[entries_[index].first.keyHash() % buckets_.size()];
    next_.push_back(head);
    head = int64_t(index);
}

bool TelemetryDictionary::remove(const TelemetryValue& key)
{
    const int64_t found = find(key);
    if (found < 0)
        return false;
    entries_.erase(entries_.begin() + found);
    rehash(uint32_t(buckets_.size()));
    return true;
}

const TelemetryValue* TelemetryDictionary::get(const TelemetryValue& key) const
{
    const int64_t found = find(key);
    return found < 0 ? nullptr : &entries_[size_t(found)].second;
}

void TelemetryDictionary::visitChildren(const std::function<void(TelemetryObject*)>& visitor) const
{
    for (const auto& [key, value] : entries_) {
        if (TelemetryObject* object = key.asObject())
            visitor(object);
        if (TelemetryObject* object = value.asObject())
            visitor(object);
    }
}

void TelemetryDictionary::releaseChildren()
{
    entries_.clear();
    buckets_.clear();
    next_.clear();
}

} // namespace diag
