#include "player/CTFileManager.h"

#include <cstring>
#include <string>

#include "platform/host/core/Utf8.h"
#include "player/CTFile.h"
#include "player/SkellanString.h"
#include "player/SystemMemory.h"

namespace player {

namespace {

constexpr int kMaxLinkSteps = 30;

std::string utf16ToUtf8(const unsigned char* bytes, std::size_t size, bool bigEndian)
{
    auto unitAt = [&](std::size_t i) -> std::uint32_t {
        return bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
    };
    std::string out;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        std::uint32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < size) {
            std::uint32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                platform::host::appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        platform::host::appendUtf8(out, (unit >= 0xD800 && unit < 0xE000) ? 0xFFFD : unit);
    }
    return out;
}

char* ownedCopy(const char* bytes, std::size_t size, std::size_t* length)
{
    auto* copy = static_cast<char*>(systemAlloc(size + 1));
    std::memcpy(copy, bytes, size);
    copy[size] = '\0';
    if (length)
        *length = size;
    return copy;
}

}  // namespace

char* decodeTextBytes(const char* bytes, std::size_t size, std::size_t* length)
{
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes);
    if (size >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF)
        return ownedCopy(bytes + 3, size - 3, length);
    if (size >= 2 && ((raw[0] == 0xFF && raw[1] == 0xFE) || (raw[0] == 0xFE && raw[1] == 0xFF))) {
        // The mark itself tells the byte order, whatever the host's order is.
        std::string text = utf16ToUtf8(raw + 2, size - 2, raw[0] == 0xFE);
        return ownedCopy(text.data(), text.size(), length);
    }
    // The platform's default 8-bit code page is UTF-8 here.
    return ownedCopy(bytes, size, length);
}

bool CTFileManager::getLogsFolder(SkellanString& out)
{
    if (!libraryFolder(out) || !out.text())
        return false;
    out.appendCString("/Logs");
    createFolder(out.text());
    return true;
}

bool CTFileManager::createParentFolders(const char* path)
{
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    if (!slash)
        return false;
    if (slash == path)
        return true;
    SkellanString parent;
    parent.assign(path, static_cast<std::int32_t>(slash - path));
    return createFolder(parent.text());
}

char* CTFileManager::readWholeFile(const char* path, std::size_t* length)
{
    std::unique_ptr<CTFile> file = openForRead(path);
    if (!file)
        return nullptr;
    std::int64_t size = file->size();
    if (size < 0 || size >= (std::int64_t{1} << 32))
        return nullptr;
    if (size >= 4294967293ll)
        abortObjectTooLarge();
    auto fileSize = static_cast<std::size_t>(size);
    auto* buffer = static_cast<char*>(systemAlloc(fileSize + 2));
    std::size_t bytesRead = 0;
    if (fileSize && (!file->read(buffer, fileSize, &bytesRead) || bytesRead != fileSize)) {
        file->close();
        systemFree(buffer);
        return nullptr;
    }
    buffer[fileSize] = '\0';
    buffer[fileSize + 1] = '\0';
    file->close();
    if (length)
        *length = fileSize;
    return buffer;
}

char* CTFileManager::readTextFile(const char* path, std::size_t* length)
{
    std::size_t size = 0;
    char* raw = readWholeFile(path, &size);
    if (!raw)
        return nullptr;
    char* text = decodeTextBytes(raw, size, length);
    systemFree(raw);
    return text;
}

bool CTFileManager::readExactly(const char* path, void* buffer, std::size_t length)
{
    std::unique_ptr<CTFile> file = openForRead(path);
    if (!file)
        return false;
    std::size_t bytesRead = 0;
    bool complete = file->read(buffer, length, &bytesRead) && bytesRead == length;
    file->close();
    return complete;
}

std::size_t CTFileManager::writeFile(const char* path, const void* bytes, std::size_t length, int mode)
{
    std::unique_ptr<CTFile> file = openForWrite(path, mode);
    if (!file)
        return 0;
    std::size_t written = length ? file->write(bytes, length) : 0;
    file->close();
    return written;
}

bool CTFileManager::resolveLinks(SkellanString& path)
{
    SkellanString current(path);
    for (int step = 0; step < kMaxLinkSteps; ++step) {
        SkellanString next;
        if (!resolveLinkStep(current.text(), next))
            return false;
        if (next.equals(current)) {
            path = next;
            return true;
        }
        current = std::move(next);
    }
    return false;
}

bool CTFileManager::copyPath(const SkellanString& in, SkellanString& out)
{
    out = in;
    return true;
}

bool CTFileManager::isValidOpenMode(std::uint32_t flags)
{
    if (!(flags & 3) || (flags & ~0xF3u))
        return false;
    return !(flags & 0xF0) || (flags & 2);
}

}  // namespace player
