#include "player/core/AssetCache.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using player::AssetCache;
using player::AssetCacheLimitInputs;

namespace {

class AssetCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = tests::temporaryPattern("asset-cache");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base = pattern;
    }
    void TearDown() override { fs::remove_all(base); }

    static void write(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    AssetCache::LimitSource limitMB(int32_t megabytes)
    {
        return [megabytes] {
            AssetCacheLimitInputs inputs;
            inputs.assetCacheSizeMB = megabytes;
            return inputs;
        };
    }

    std::string base;
};

TEST(AssetCacheLimit, ComesFromTheSettingsInOrder)
{
    struct Case
    {
        AssetCacheLimitInputs inputs;
        int64_t bytes;
    } cases[] = {
        {{false, 5, -1}, 5242880},
        {{false, -1, -1}, 20971520},
        {{false, -1, 100}, 102400},
        {{false, 5, 100}, 5242880},
        {{true, 5, 100}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inputs.limitBytes(), c.bytes);
}

TEST_F(AssetCacheTest, ASecondRunReusesTheFolder)
{
    AssetCache first(base, "AssetCache", limitMB(5));
    ASSERT_FALSE(first.folder().empty());
    EXPECT_EQ(fs::path(first.folder()).filename().string().size(), 8u);
    EXPECT_EQ(fs::path(first.folder()).parent_path(), fs::path(base) / "AssetCache");
    AssetCache second(base, "AssetCache", limitMB(5));
    EXPECT_EQ(second.folder(), first.folder());
    AssetCache none("", "AssetCache", limitMB(5));
    EXPECT_TRUE(none.folder().empty());
}

TEST_F(AssetCacheTest, LookupChecksTheBytesAndRecordsUse)
{
    AssetCache cache(base, "AssetCache", limitMB(5));
    std::string library = "library bytes";
    uint8_t digest[32];
    ASSERT_TRUE(net::sha256(library.data(), library.size(), digest));
    std::string stem = AssetCache::libraryStem(digest);
    ASSERT_EQ(stem.size(), 40u);
    EXPECT_EQ(cache.lookup(digest, "http://a/lib.swz"), "");

    std::string libraryPath = cache.folder() + "/" + stem + ".swz";
    write(libraryPath, library);
    EXPECT_EQ(cache.lookup(digest, "http://a/lib.swz"), libraryPath);
    std::string record = read(cache.folder() + "/" + stem + ".heu");
    // flag 0, a time, count 1, the 64-digit library digest, the 64-digit URL digest.
    ASSERT_EQ(std::count(record.begin(), record.end(), '\0'), 5);
    EXPECT_EQ(record.substr(0, 2), std::string("0\0", 2));

    // The same URL again keeps the flag; a second origin sets it, and it stays set.
    cache.lookup(digest, "http://a/lib.swz");
    EXPECT_EQ(read(cache.folder() + "/" + stem + ".heu")[0], '0');
    cache.lookup(digest, "http://b/lib.swz");
    EXPECT_EQ(read(cache.folder() + "/" + stem + ".heu")[0], '1');
    cache.lookup(digest, "http://b/lib.swz");
    record = read(cache.folder() + "/" + stem + ".heu");
    EXPECT_EQ(record[0], '1');
    EXPECT_NE(record.find(std::string("\0" "4\0", 3)), std::string::npos) << "use count 4";

    // A copy that is not the library asked for is deleted, with its record.
    write(libraryPath, "tampered");
    EXPECT_EQ(cache.lookup(digest, "http://a/lib.swz"), "");
    EXPECT_FALSE(fs::exists(libraryPath));
    EXPECT_FALSE(fs::exists(cache.folder() + "/" + stem + ".heu"));
}

TEST_F(AssetCacheTest, LocalFileReadDisableTurnsLookupsOff)
{
    AssetCache cache(base, "AssetCache", [] {
        AssetCacheLimitInputs inputs;
        inputs.localFileReadDisable = true;
        return inputs;
    });
    std::string library = "x";
    uint8_t digest[32];
    net::sha256(library.data(), library.size(), digest);
    write(cache.folder() + "/" + AssetCache::libraryStem(digest) + ".swz", library);
    EXPECT_EQ(cache.sizeLimit(), 0);
    EXPECT_EQ(cache.lookup(digest, "u"), "");
}

TEST_F(AssetCacheTest, EvictsLeastRecentlyUsedDownToSixtyPercent)
{
    AssetCache cache(base, "AssetCache", limitMB(1));
    const std::string body(300000, 'b');
    auto stemOf = [](int n) { return std::string(39, 'A') + char('0' + n); };
    // Written newest first, so that directory order is not use order.
    for (int n = 5; n >= 1; --n) {
        write(cache.folder() + "/" + stemOf(n) + ".swz", body);
        std::string record = std::string("0\0", 2) + std::to_string(1000 * n) + '\0' + "1" + '\0';
        write(cache.folder() + "/" + stemOf(n) + ".heu", record);
    }
    write(cache.folder() + "/stray.tmp", "x");
    // Each library counts 75 blocks and its record two; the stray file two.
    EXPECT_EQ(cache.storedSize(), 5 * 77 * 4096 + 2 * 4096);
    cache.checkSize();
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(fs::exists(cache.folder() + "/" + stemOf(n) + ".swz"), n >= 5) << n;
    EXPECT_LE(cache.storedSize(), int64_t(1048576 * 0.6));
    int64_t before = cache.storedSize();
    EXPECT_EQ(cache.addToTotal(10), before + 10);
    EXPECT_EQ(cache.storedSize(), before + 10);
}

// The first round spares every library whose record the index calls flagged: any non-zero flag.
TEST_F(AssetCacheTest, TheFirstEvictionRoundSparesWhatTheIndexCallsFlagged)
{
    AssetCache cache(base, "AssetCache", limitMB(1));
    const std::string body(300000, 'b');
    auto stemOf = [](int n) { return std::string(39, 'A') + char('0' + n); };
    const char* const flags[] = {"2", "01", "0", "0", "0"};
    for (int n = 1; n <= 5; ++n) {
        write(cache.folder() + "/" + stemOf(n) + ".swz", body);
        write(cache.folder() + "/" + stemOf(n) + ".heu", std::string(flags[n - 1]) + '\0' + std::to_string(1000 * n) + '\0' + "1" + '\0');
    }
    cache.checkSize();
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(fs::exists(cache.folder() + "/" + stemOf(n) + ".swz"), n <= 2) << "flag " << flags[n - 1];
    EXPECT_EQ(cache.readIndex(true).size(), 2u);
}

TEST_F(AssetCacheTest, TheStoredSizeIsTheSizeFilesTenDigitsOrTheFilesInWholeBlocksPlusOne)
{
    AssetCache cache(base, "AssetCache", limitMB(1));
    const std::string sizeFile = cache.folder() + "/cacheSize.txt";
    write(sizeFile, "12345678901");
    EXPECT_EQ(cache.storedSize(), 1234567890);

    fs::remove(sizeFile);
    write(cache.folder() + "/A.swz", std::string(4096, 'a'));
    write(cache.folder() + "/A.heu", "");
    fs::create_directory(cache.folder() + "/folder");
    EXPECT_EQ(cache.storedSize(), 12288 + 8192);
    EXPECT_EQ(std::atoll(read(sizeFile).c_str()), 12288 + 8192);
}

TEST_F(AssetCacheTest, TheIndexReadsEachUseRecordWithinItsFirst130Bytes)
{
    AssetCache cache(base, "AssetCache", limitMB(1));
    const std::string digest = std::string(40, 'D');
    auto record = [&](const std::string& name, const std::string& bytes) { write(cache.folder() + "/" + name, bytes); };
    using namespace std::string_literals;
    record("1.heu", "0\0"s + "1700000000123.9\0"s + "77\0"s + digest + std::string(24, 'E') + "\0"s);
    record("2.heu", "0\0"s + ".5\0"s + "-3\0"s + "short");
    record("3.heu", "1\0"s + "5\0"s + "1\0"s + digest);
    // The digits run to the end of what is read; the digest that follows is never reached.
    record("4.heu", "0\0"s + std::string(200, '9'));
    record("other.swz", "0\0"s + "1\0"s);

    std::vector<AssetCache::IndexEntry> entries = cache.readIndex(false);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.digest > b.digest; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].digest, "short");
    EXPECT_EQ(entries[0].lastUse, 0);
    EXPECT_EQ(entries[0].size, -3);
    EXPECT_EQ(entries[1].digest, digest);
    EXPECT_EQ(entries[1].lastUse, 1700000000123.0);
    EXPECT_EQ(entries[1].size, 77);
    EXPECT_EQ(entries[2].digest, "");
    EXPECT_EQ(entries[2].size, 0);
    EXPECT_EQ(cache.readIndex(true).size(), 4u);
}

} // namespace
