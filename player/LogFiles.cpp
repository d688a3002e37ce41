#include "player/LogFiles.h"

#include <atomic>
#include <csetjmp>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>

#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "gc/SpinLock.h"
#include "player/CTFile.h"
#include "player/CTFileManager.h"
#include "player/ConfigSettings.h"
#include "player/SkellanString.h"

namespace player {

namespace {

constexpr std::size_t kLogMessageCapacity = 2048;
constexpr const char* kCategoryFiles[] = {
    "playerstats.txt", "extvideo.txt", "playerlifeevents.txt", "playerinstancemanagement.txt", "gpustats.txt",
    "memorystats.txt", "reserved",     "reserved",             "instaback.txt",
};

std::atomic<CTFileManager*> processLogFiles{nullptr};
std::atomic<std::uint32_t> processLogMask{0};

// Runs inside a heap entry: the out-of-memory abort may jump out of it, so it keeps no lock.
void formatAndAppend(CTFileManager& files, int category, const char* format, std::va_list arguments)
{
    char buffer[kLogMessageCapacity];
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    appendToLogFile(files, kCategoryFiles[category], buffer, false);
}

bool isPlainFileName(const char* name)
{
    if (!name || !*name || std::strchr(name, '/') || std::strchr(name, '\\'))
        return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

}  // namespace

void setProcessLog(CTFileManager* files, std::uint32_t categoryMask)
{
    processLogFiles = files;
    processLogMask = categoryMask;
}

bool logCategoryEnabled(int category)
{
    return category >= 0 && category < static_cast<int>(std::size(kCategoryFiles)) && (processLogMask & (1u << category))
        && processLogFiles;
}

void writeLogMessage(int category, const char* format, ...)
{
    if (!logCategoryEnabled(category))
        return;
    CTFileManager* files = processLogFiles;
    if (!files)
        return;
    gc::SpinLock& entryLock = gc::platformEntryLock();
    entryLock.lock();
    if (gc::GCHeap::entryRefused()) {
        entryLock.unlock();
        return;
    }
    gc::HeapEntryFrame frame;
    entryLock.unlock();
    std::va_list arguments;
    va_start(arguments, format);
    if (setjmp(frame.jumpBuffer()) == 0)
        formatAndAppend(*files, category, format, arguments);
    va_end(arguments);
}

bool appendToLogFile(CTFileManager& files, const char* fileName, const char* text, bool truncate)
{
    if (!isPlainFileName(fileName))
        return false;
    SkellanString path;
    if (!files.getLogsFolder(path))
        return false;
    path.appendChar('/');
    path.appendCString(fileName);
    std::size_t length = text ? std::strlen(text) : 0;
    if (length == 0 && !truncate)
        return false;
    std::unique_ptr<CTFile> file =
        files.openForWrite(path.text(), truncate ? CTFileManager::kCreateOrTruncate : CTFileManager::kAppend);
    if (!file)
        return false;
    std::size_t written = length ? file->write(text, length) : 0;
    file->close();
    return written == length;
}

void reportToStandardError(ConfigSettings& settings, const char* format, ...)
{
    std::lock_guard<std::recursive_mutex> guard(settings.settingsLock);
    SkellanString text;
    std::va_list arguments;
    va_start(arguments, format);
    text.appendFormatV(format, arguments);
    va_end(arguments);
    if (text.text())
        std::fputs(text.text(), stderr);
    std::fflush(stderr);
}

LeakFile::~LeakFile()
{
    if (m_file)
        std::fclose(m_file);
}

bool writeLeakReport(LeakFile& leakFile, std::uint64_t leakedBytes)
{
    if (!leakFile.file())
        return false;
    static const char kLabel[] = "Leaked bytes: ";
    SkellanString count("");
    count.appendInteger(static_cast<std::int64_t>(leakedBytes), 10);
    bool labelWritten = std::fwrite(kLabel, 1, 14, leakFile.file()) == 14;
    bool countWritten = std::fwrite(count.text(), 1, static_cast<std::size_t>(count.length()), leakFile.file()) ==
                        static_cast<std::size_t>(count.length());
    return labelWritten && countWritten;
}

bool clampToInt32(std::int64_t value, std::int32_t* out)
{
    std::int64_t clamped = value < 0 ? 0 : value > INT32_MAX ? INT32_MAX : value;
    *out = static_cast<std::int32_t>(clamped);
    return clamped != value;
}

bool clampToUint32(std::int64_t value, std::uint32_t* out)
{
    std::int64_t clamped = value < 0 ? 0 : value > 0xFFFFFFFFll ? 0xFFFFFFFFll : value;
    *out = static_cast<std::uint32_t>(clamped);
    return clamped != value;
}

}  // namespace player
