#include "render/gpu/ProgramCache.h"

#include "render/gpu/ShaderProgram.h"

namespace render {

ProgramCache::ProgramCache() : buckets_(kInitialBuckets) {}

ProgramCache::~ProgramCache() = default;

size_t ProgramCache::bucketIndex(uint32_t h, size_t bucketCount)
{
    const uint32_t g = h ^ (h >> 16) ^ (h >> 24) ^ (h >> 8);
    return (g ^ (g >> 4)) & uint32_t(bucketCount - 1);
}

ShaderProgram* ProgramCache::find(const ProgramKey& key) const
{
    if (count_ == 0)
        return nullptr;
    for (const Node* node = buckets_[bucketIndex(key.hash(), buckets_.size())].get(); node; node = node->next.get())
        if (node->key.matches(key))
            return node->program.get();
    return nullptr;
}

void ProgramCache::grow()
{
    std::vector<std::unique_ptr<Node>> grown(buckets_.size() * 2);
    for (std::unique_ptr<Node>& head : buckets_)
        while (head) {
            std::unique_ptr<Node> node = std::move(head);
            head = std::move(node->next);
            std::unique_ptr<Node>& target = grown[bucketIndex(node->key.hash(), grown.size())];
            node->next = std::move(target);
            target = std::move(node);
        }
    buckets_ = std::move(grown);
}

ShaderProgram* ProgramCache::insert(std::unique_ptr<ShaderProgram> program, const ProgramKey& key)
{
    if (count_ >= buckets_.size() / 2)
        grow();
    auto node = std::make_unique<Node>();
    node->key = key;
    node->program = std::move(program);
    std::unique_ptr<Node>& head = buckets_[bucketIndex(key.hash(), buckets_.size())];
    node->next = std::move(head);
    head = std::move(node);
    ++count_;
    return head->program.get();
}

void ProgramCache::clear()
{
    buckets_.clear();
    buckets_.resize(kInitialBuckets);
    count_ = 0;
}

} // namespace render
