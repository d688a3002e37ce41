#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace player {

// What decides the size of the runtime-library cache.
struct AssetCacheLimitInputs
{
    bool localFileReadDisable = false;
    // The AssetCacheSize setting in MiB, -1 when not given.
    int32_t assetCacheSizeMB = -1;
    // The persistent "secureCrossDomainCacheSize" setting in KiB, -1 when unset.
    int64_t persistentSizeKiB = -1;

    int64_t limitBytes() const;
};

// The on-disk cache of signed runtime libraries, shared by every run of the process: one folder
// with an 8-character name under <cache base>/<subfolder>, holding per library "<40 hex>.swz" and
// its use record "<40 hex>.heu", and the running total in "cacheSize.txt". Player thread only.
class AssetCache
{
public:
    static constexpr int kDigestBytes = 32;
    // Files are accounted in whole blocks of this size.
    static constexpr int64_t blockSize = 4096;
    // At most this much of a use record is read for the index.
    static constexpr size_t kIndexReadBytes = 130;

    // What the index keeps of one use record.
    struct IndexEntry
    {
        double lastUse = 0;
        // The record's third field.
        int32_t size = 0;
        // The record's library digest as text: its first 40 characters, the library's file stem.
        std::string digest;
    };

    using LimitSource = std::function<AssetCacheLimitInputs()>;

    // An empty cache base leaves the cache without a folder: every lookup misses.
    AssetCache(const std::string& cacheBase, const char* subfolder, LimitSource limits);
    AssetCache(const AssetCache&) = delete;
    AssetCache& operator=(const AssetCache&) = delete;

    // The 8-character cache folder, empty when none could be found or made.
    const std::string& folder() const { return folder_; }
    // Bytes; 0 turns the cache off. Computed once.
    int64_t sizeLimit();

    // The path of the cached library with this full digest, after its bytes were checked against
    // it and its use recorded; empty when there is none. A copy whose bytes do not match is deleted.
    std::string lookup(const uint8_t* digest, const char* url);
    // After a library was stored: brings the total back under the limit.
    void checkSize();
    // Adds to the running total and returns the new total.
    int64_t addToTotal(int64_t bytes);
    // Deletes every file but libraries and use records, and the total; returns the total afresh.
    int64_t pruneForeignFiles();
    // The running total: the first ten digits of "cacheSize.txt", or, without it, the folder's
    // files counted afresh (and written back).
    int64_t storedSize();
    // The folder's use records, flagged ones only when includeFlagged is set.
    std::vector<IndexEntry> readIndex(bool includeFlagged) const;
    // One use record's entry from the bytes read of it; false when its flag is set and flagged
    // records are not wanted. No field reaches past the bytes given.
    static bool parseIndexEntry(const uint8_t* bytes, size_t length, bool includeFlagged, IndexEntry& entry);
    // What a file of this size counts for: its whole blocks, and one block more.
    static int64_t accountedSize(int64_t fileSize);

    // The file name stem of a library: the first 20 digest bytes in upper-case hexadecimal.
    static std::string libraryStem(const uint8_t* digest);

private:
    enum class EvictMode { unflaggedOnly, all };

    int64_t computeTotal();
    int64_t evict(EvictMode mode, int64_t total);
    void updateUseRecord(const std::string& recordPath, const uint8_t* digest, const std::string& urlDigest);
    std::string pathOf(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
    std::string sizeFile_;
    LimitSource limits_;
    int64_t sizeLimit_ = -1;
};

} // namespace player
