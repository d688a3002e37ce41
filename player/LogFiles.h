#pragma once

#include <cstdint>
#include <cstdio>

namespace player {

class CTFileManager;
struct ConfigSettings;

enum LogCategory : int {
    kLogPlayerStats = 0,
    kLogExtVideo = 1,
    kLogPlayerLifeEvents = 2,
    kLogPlayerInstanceManagement = 3,
    kLogGpuStats = 4,
    kLogMemoryStats = 5,
    kLogInstaback = 8,
};

// The process-wide log state: which categories are written, and through which file manager.
// Nothing is logged until both are set.
void setProcessLog(CTFileManager* files, std::uint32_t categoryMask);

// Whether messages of the category are written: its bit is set and a file manager is there.
bool logCategoryEnabled(int category);

// Formats with the C library's formatter (cut at 2047 characters) and appends the text to the
// category's file in the Logs folder. The caller writes its own line ends.
void writeLogMessage(int category, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Appends text to (or, with truncate, replaces) a file of the Logs folder. The name must be a
// plain file name; anything that could leave the folder is refused.
bool appendToLogFile(CTFileManager& files, const char* fileName, const char* text, bool truncate);

// Formats with the player's own formatter under the settings lock and writes the text to
// standard error (the trace log when tracing is on).
void reportToStandardError(ConfigSettings& settings, const char* format, ...);

// The leak report file; closing it is the destructor's job.
class LeakFile {
public:
    explicit LeakFile(std::FILE* file) : m_file(file) {}
    LeakFile(const LeakFile&) = delete;
    LeakFile& operator=(const LeakFile&) = delete;
    virtual ~LeakFile();
    std::FILE* file() const { return m_file; }

private:
    std::FILE* m_file;
};

bool writeLeakReport(LeakFile& leakFile, std::uint64_t leakedBytes);

// Negative values give 0, values beyond the range its maximum; answers whether it clamped.
bool clampToInt32(std::int64_t value, std::int32_t* out);
bool clampToUint32(std::int64_t value, std::uint32_t* out);

}  // namespace player
