#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace diag {

// A source script named by a first-generation movie's debug-information file.
struct DebugScriptRecord {
    uint32_t fileIndex = 0;
    uint32_t moduleId = 0;
    std::string name;
    std::string text;
    uint32_t bitmap = 0;
};

// Register names in force from a byte-code offset on.
struct RegisterNameRecord {
    std::vector<uint8_t> registers;
    std::vector<std::string> names;
};

// File indices are per player: each module id a movie names gets the player's next number.
class FileIndexCounter
{
public:
    uint32_t take() { return next_++; }
    uint32_t next() const { return next_; }
    // Numbers go on from there: the player's other engine numbered the files before it.
    void continueFrom(uint32_t next) { next_ = next; }

private:
    uint32_t next_ = 1;
};

// What a movie's debug-information file tells the debugger: its scripts, the byte-code offsets
// of each line, the lines with breakpoints, register names and the file's debug id. Locations
// are keyed line << 16 | file index.
class MovieDebugInfo
{
public:
    static constexpr uint32_t kFirstVersion = 6;

    static constexpr uint32_t key(uint32_t fileIndex, uint32_t line) { return (line << 16) | (fileIndex & 0xFFFF); }

    explicit MovieDebugInfo(FileIndexCounter& counter) : counter_(counter) {}

    // False, with nothing changed, unless the bytes start with "FWD" and a version of at least 6.
    // Truncated records read as zeros; an unknown record ends the file.
    bool load(const uint8_t* bytes, uint32_t length);

    uint32_t fileIndex(uint32_t moduleId);
    const std::map<uint32_t, DebugScriptRecord>& scripts() const { return scripts_; }
    const DebugScriptRecord* script(uint32_t fileIndex) const
    {
        const auto found = scripts_.find(fileIndex);
        return found != scripts_.end() ? &found->second : nullptr;
    }
    // Breakpoints only on lines that have byte code; every offset of the line then halts.
    bool setBreakpoint(uint32_t locationKey);
    void clearBreakpoint(uint32_t locationKey);
    void clearAllBreakpoints();
    std::vector<uint32_t> breakpointList() const { return {breakpointLocations_.begin(), breakpointLocations_.end()}; }
    bool isBreakpoint(uint32_t offset) const { return breakpointOffsets_.count(offset) != 0; }
    // The location of the line at or below the offset; false when there is none.
    bool lineRecordAt(uint32_t offset, uint32_t* locationKey) const;
    // The nearest line start at or below (or at or above) the offset; false when there is none.
    bool lineOffsetNear(uint32_t offset, bool below, uint32_t* lineStart) const;
    const RegisterNameRecord* registerNamesAt(uint32_t offset) const;
    const std::array<uint8_t, 16>& debugId() const { return debugId_; }
    size_t lineCount() const { return lineOffsets_.size(); }
    size_t breakpointOffsetCount() const { return breakpointOffsets_.size(); }
    // Module ids with the file indices they were given.
    const std::map<uint32_t, uint32_t>& fileIndices() const { return fileIndices_; }

private:
    void addLineOffset(uint32_t fileIndex, uint32_t line, uint32_t offset);

    FileIndexCounter& counter_;
    std::map<uint32_t, uint32_t> fileIndices_;
    std::map<uint32_t, DebugScriptRecord> scripts_;
    std::map<uint32_t, std::set<uint32_t>> lineOffsets_;
    std::map<uint32_t, uint32_t> lineRecords_;
    std::set<uint32_t> breakpointOffsets_;
    std::set<uint32_t> breakpointLocations_;
    std::map<uint32_t, RegisterNameRecord> registerNames_;
    std::array<uint8_t, 16> debugId_ {};
};

} // namespace diag
