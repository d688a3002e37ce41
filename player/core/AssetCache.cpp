#include "player/core/AssetCache.h"

#include "platform/host/core/Clock.h"
#include "platform/host/darwin/Random.h"
#include "net/rtmfp/RtmfpSha256.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace player {

namespace {

constexpr const char* kSizeFileName = "cacheSize.txt";
constexpr const char* kFolderAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr size_t kFolderNameLength = 8;
// Library and use-record names: 40 hexadecimal characters and a 4-character extension.
constexpr size_t kEntryNameLength = 44;
constexpr int64_t kDefaultLimit = 20971520;
// A full record is 5 fields of at most 64 characters; reading fewer bytes would cut the URL digest
// off and the second-origin flag could never be set.
constexpr size_t kUseRecordReadBytes = 512;

std::string hexOf(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out, size_t limit = SIZE_MAX)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    out.clear();
    uint8_t buffer[65536];
    size_t got;
    while (out.size() < limit && (got = std::fread(buffer, 1, std::min(sizeof buffer, limit - out.size()), file)) > 0)
        out.insert(out.end(), buffer, buffer + got);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Mode 1: the file is truncated and written anew.
bool writeFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

int64_t roundedToBlocks(int64_t size)
{
    return AssetCache::blockSize * (size / AssetCache::blockSize + 1);
}

// The digits from the start of the text, up to its end or the first other character.
int64_t parseDigits(const uint8_t* text, size_t length)
{
    int64_t value = 0;
    for (size_t i = 0; i < length && text[i] >= '0' && text[i] <= '9' && value < INT64_MAX / 10; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// Fields are NUL-terminated: flag, time of last use, use count, library digest, URL digest. What
// the flag and the time say is read as the index reads them (AssetCache::parseIndexEntry).
std::vector<std::string> recordFields(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> fields;
    std::string field;
    for (uint8_t byte : bytes) {
        if (byte == 0) {
            fields.push_back(field);
            field.clear();
        } else {
            field.push_back(char(byte));
        }
    }
    return fields;
}

int64_t wallClockMs()
{
    return platform::host::Clock::current().wallNanoseconds() / 1000000;
}

} // namespace

int64_t AssetCacheLimitInputs::limitBytes() const
{
    if (localFileReadDisable)
        return 0;
    if (assetCacheSizeMB >= 0)
        return int64_t(assetCacheSizeMB) * 1048576;
    if (persistentSizeKiB >= 0)
        return persistentSizeKiB * 1024;
    return kDefaultLimit;
}

AssetCache::AssetCache(const std::string& cacheBase, const char* subfolder, LimitSource limits)
    : limits_(std::move(limits))
{
    if (cacheBase.empty())
        return;
    std::error_code error;
    fs::path base = fs::path(cacheBase) / subfolder;
    fs::create_directories(base, error);
    if (error)
        return;
    for (const fs::directory_entry& entry : fs::directory_iterator(base, error)) {
        if (entry.is_directory(error) && entry.path().filename().string().size() == kFolderNameLength) {
            folder_ = entry.path().string();
            break;
        }
    }
    if (folder_.empty()) {
        std::string name;
        for (size_t i = 0; i < kFolderNameLength; ++i)
            name.push_back(kFolderAlphabet[platform::darwin::arc4random() & 31]);
        fs::path made = base / name;
        if (!fs::create_directory(made, error) || error)
            return;
        folder_ = made.string();
    }
    sizeFile_ = pathOf(kSizeFileName);
}

int64_t AssetCache::sizeLimit()
{
    if (sizeLimit_ < 0)
        sizeLimit_ = limits_ ? limits_().limitBytes() : kDefaultLimit;
    return sizeLimit_;
}

std::string AssetCache::libraryStem(const uint8_t* digest)
{
    return hexOf(digest, 20);
}

std::string AssetCache::lookup(const uint8_t* digest, const char* url)
{
    if (folder_.empty() || !digest || sizeLimit() == 0)
        return {};
    std::string stem = libraryStem(digest);
    std::string libraryPath = pathOf(stem + ".swz");
    std::string recordPath = pathOf(stem + ".heu");
    std::vector<uint8_t> library;
    if (!readFile(libraryPath, library))
        return {};
    // The folder is writable by anything running as the user: a copy is used only when its bytes
    // are the library the content asked for.
    uint8_t actual[kDigestBytes];
    if (!net::sha256(library.data(), library.size(), actual) || std::memcmp(actual, digest, kDigestBytes) != 0) {
        std::remove(libraryPath.c_str());
        std::remove(recordPath.c_str());
        std::remove(sizeFile_.c_str());
        return {};
    }
    std::string urlDigest;
    uint8_t urlHash[kDigestBytes];
    if (url && net::sha256(url, std::strlen(url), urlHash))
        urlDigest = hexOf(urlHash, kDigestBytes);
    updateUseRecord(recordPath, digest, urlDigest);
    return libraryPath;
}

void AssetCache::updateUseRecord(const std::string& recordPath, const uint8_t* digest, const std::string& urlDigest)
{
    bool flagged = false;
    int64_t count = 1;
    std::vector<uint8_t> bytes;
    const std::vector<std::string> fields = readFile(recordPath, bytes, kUseRecordReadBytes) ? recordFields(bytes) : std::vector<std::string>();
    if (!fields.empty()) {
        IndexEntry entry;
        const std::string& lastField = fields.back();
        // A library loaded from a second place is worth keeping in the first eviction round.
        flagged = !parseIndexEntry(bytes.data(), bytes.size(), false, entry)
                  || (urlDigest.size() == 64 && lastField.size() == 64 && urlDigest != lastField);
        count = (fields.size() > 2 ? parseDigits(reinterpret_cast<const uint8_t*>(fields[2].data()), fields[2].size()) : 0) + 1;
    }
    std::string record;
    auto field = [&record](const std::string& text) {
        record += text;
        record.push_back('\0');
    };
    field(flagged ? "1" : "0");
    field(std::to_string(wallClockMs()));
    field(std::to_string(count));
    field(hexOf(digest, kDigestBytes));
    if (!urlDigest.empty())
        field(urlDigest);
    writeFile(recordPath, record);
}

int64_t AssetCache::computeTotal()
{
    int64_t total = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error)) {
        if (!entry.is_regular_file(error) || entry.path().filename() == kSizeFileName)
            continue;
        uintmax_t size = entry.file_size(error);
        if (!error)
            total += accountedSize(int64_t(size));
    }
    writeFile(sizeFile_, std::to_string(total) + '\0');
    return total;
}

int64_t AssetCache::accountedSize(int64_t fileSize)
{
    return roundedToBlocks(fileSize) + blockSize;
}

int64_t AssetCache::storedSize()
{
    if (folder_.empty())
        return 0;
    std::vector<uint8_t> bytes;
    if (!readFile(sizeFile_, bytes, 10))
        return computeTotal();
    return parseDigits(bytes.data(), bytes.size());
}

bool AssetCache::parseIndexEntry(const uint8_t* bytes, size_t length, bool includeFlagged, IndexEntry& entry)
{
    // Each field ends at its NUL or at the end of what was read, never past it.
    size_t at = 0;
    auto nextField = [&](size_t& start) {
        start = at;
        while (at < length && bytes[at] != 0)
            ++at;
        const size_t end = at;
        if (at < length)
            ++at;
        return end - start;
    };
    size_t start = 0;
    size_t fieldLength = nextField(start);
    if (!includeFlagged && parseDigits(bytes + start, fieldLength) != 0)
        return false;
    fieldLength = nextField(start);
    entry.lastUse = double(parseDigits(bytes + start, fieldLength));
    fieldLength = nextField(start);
    const bool negative = fieldLength > 0 && bytes[start] == '-';
    const int64_t size = parseDigits(bytes + start + negative, fieldLength - negative);
    entry.size = int32_t(negative ? -std::min<int64_t>(size, int64_t(INT32_MAX) + 1) : std::min<int64_t>(size, INT32_MAX));
    const size_t digestLength = std::min<size_t>(40, length - at);
    entry.digest.assign(reinterpret_cast<const char*>(bytes + at), digestLength);
    return true;
}

std::vector<AssetCache::IndexEntry> AssetCache::readIndex(bool includeFlagged) const
{
    std::vector<IndexEntry> entries;
    if (folder_.empty())
        return entries;
    std::error_code error;
    std::vector<uint8_t> bytes;
    for (const fs::directory_entry& file : fs::directory_iterator(folder_, error)) {
        const std::string name = file.path().filename().string();
        if (!file.is_regular_file(error) || name.empty() || name.back() != 'u')
            continue;
        if (!readFile(file.path().string(), bytes, kIndexReadBytes))
            continue;
        IndexEntry entry;
        if (parseIndexEntry(bytes.data(), bytes.size(), includeFlagged, entry))
            entries.push_back(std::move(entry));
    }
    return entries;
}

int64_t AssetCache::addToTotal(int64_t bytes)
{
    if (folder_.empty())
        return 0;
    int64_t total = storedSize() + bytes;
    writeFile(sizeFile_, std::to_string(total) + '\0');
    return total;
}

void AssetCache::checkSize()
{
    if (folder_.empty())
        return;
    int64_t limit = sizeLimit();
    int64_t total = storedSize();
    if (total <= limit)
        return;
    total = evict(EvictMode::unflaggedOnly, total);
    if (total <= limit)
        return;
    total = pruneForeignFiles();
    if (total > limit)
        evict(EvictMode::all, total);
}

int64_t AssetCache::pruneForeignFiles()
{
    std::error_code error;
    std::vector<fs::path> foreign;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error)) {
        if (entry.path().filename().string().size() != kEntryNameLength)
            foreign.push_back(entry.path());
    }
    for (const fs::path& path : foreign)
        fs::remove_all(path, error);
    std::remove(sizeFile_.c_str());
    return computeTotal();
}

int64_t AssetCache::evict(EvictMode mode, int64_t total)
{
    struct Entry
    {
        std::string stem;
        double lastUse;
    };
    std::vector<Entry> entries;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error)) {
        std::string name = entry.path().filename().string();
        if (name.size() != kEntryNameLength || name.compare(40, 4, ".swz") != 0)
            continue;
        // Candidates are named by the library's file, never by what a record holds; a library
        // without a readable record counts as unflagged and never used.
        std::string stem = name.substr(0, 40);
        std::vector<uint8_t> bytes;
        readFile(pathOf(stem + ".heu"), bytes, kIndexReadBytes);
        IndexEntry record;
        if (!parseIndexEntry(bytes.data(), bytes.size(), mode == EvictMode::all, record))
            continue;
        entries.push_back({stem, record.lastUse});
    }
    if (entries.size() < 2)
        return total;
    int64_t target = total - int64_t(double(sizeLimit()) * 0.6);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    for (const Entry& entry : entries) {
        if (target <= 0)
            break;
        std::string libraryPath = pathOf(entry.stem + ".swz");
        uintmax_t size = fs::file_size(libraryPath, error);
        if (!error && fs::remove(libraryPath, error))
            target -= roundedToBlocks(int64_t(size));
        if (fs::remove(pathOf(entry.stem + ".heu"), error))
            target -= blockSize;
    }
    std::remove(sizeFile_.c_str());
    return computeTotal();
}

} // namespace player
