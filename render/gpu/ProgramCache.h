#pragma once

#include "render/gpu/ProgramKey.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace render {

class ShaderProgram;

// The renderer's programs by key, for the renderer's life: a chained hash table of 16 buckets at
// first, doubling before an insertion once it holds half as many entries as buckets.
class ProgramCache
{
public:
    static constexpr size_t kInitialBuckets = 16;

    ProgramCache();
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    ShaderProgram* find(const ProgramKey& key) const;
    // Always inserts (no check for an equal key) and takes ownership of the program.
    ShaderProgram* insert(std::unique_ptr<ShaderProgram> program, const ProgramKey& key);
    // Deletes every program; 16 empty buckets remain.
    void clear();

    size_t size() const { return count_; }
    size_t bucketCount() const { return buckets_.size(); }

private:
    struct Node
    {
        ProgramKey key;
        std::unique_ptr<ShaderProgram> program;
        std::unique_ptr<Node> next;
    };

    static size_t bucketIndex(uint32_t hash, size_t bucketCount);
    void grow();

    std::vector<std::unique_ptr<Node>> buckets_;
    size_t count_ = 0;
};

} // namespace render
