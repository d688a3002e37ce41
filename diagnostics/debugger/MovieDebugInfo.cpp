#include "diagnostics/debugger/MovieDebugInfo.h"

#include "diagnostics/debugger/DebuggerWire.h"

#include <algorithm>
#include <iterator>

namespace diag {

namespace {

enum RecordTag : uint32_t { kScript = 0, kLineOffset = 1, kBreakpoint = 2, kDebugId = 3, kRegisterNames = 5 };

std::string textOf(const char* text) { return text ? text : ""; }

} // namespace

uint32_t MovieDebugInfo::fileIndex(uint32_t moduleId)
{
    auto found = fileIndices_.find(moduleId);
    if (found != fileIndices_.end())
        return found->second;
    return fileIndices_[moduleId] = counter_.take();
}

bool MovieDebugInfo::load(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length < 4 || bytes[0] != 'F' || bytes[1] != 'W' || bytes[2] != 'D' || bytes[3] < kFirstVersion)
        return false;
    MessageReader reader(bytes + 4, length - 4);
    while (reader.remaining() > 0) {
        switch (reader.readU32()) {
        case kScript: {
            DebugScriptRecord script;
            script.moduleId = reader.readU32();
            script.bitmap = reader.readU32();
            script.name = textOf(reader.readString());
            script.text = textOf(reader.readString());
            script.fileIndex = fileIndex(script.moduleId);
            scripts_.try_emplace(script.fileIndex, std::move(script));
            break;
        }
        case kLineOffset: {
            const uint32_t index = fileIndex(reader.readU32());
            const uint32_t line = reader.readU32() & 0xFFFF;
            addLineOffset(index, line, reader.readU32());
            break;
        }
        case kBreakpoint: {
            const uint32_t location = reader.readU32();
            setBreakpoint(key(fileIndex(location & 0xFFFF), location >> 16));
            break;
        }
        case kDebugId:
            if (const uint8_t* id = reader.readBytes(16))
                std::copy(id, id + 16, debugId_.begin());
            break;
        case kRegisterNames: {
            const uint32_t offset = reader.readU32();
            RegisterNameRecord& names = registerNames_[offset];
            names = {};
            const uint8_t count = reader.readU8();
            for (uint8_t i = 0; i < count; ++i) {
                names.registers.push_back(reader.readU8());
                names.names.push_back(textOf(reader.readString()));
            }
            break;
        }
        default:
            return true;
        }
    }
    return true;
}

void MovieDebugInfo::addLineOffset(uint32_t fileIndex, uint32_t line, uint32_t offset)
{
    const uint32_t location = key(fileIndex, line);
    lineOffsets_[location].insert(offset);
    lineRecords_[offset] = location;
}

bool MovieDebugInfo::setBreakpoint(uint32_t locationKey)
{
    auto found = lineOffsets_.find(locationKey);
    if (found == lineOffsets_.end())
        return false;
    breakpointOffsets_.insert(found->second.begin(), found->second.end());
    breakpointLocations_.insert(locationKey);
    return true;
}

void MovieDebugInfo::clearBreakpoint(uint32_t locationKey)
{
    auto found = lineOffsets_.find(locationKey);
    if (found == lineOffsets_.end())
        return;
    for (uint32_t offset : found->second)
        breakpointOffsets_.erase(offset);
    breakpointLocations_.erase(locationKey);
}

void MovieDebugInfo::clearAllBreakpoints()
{
    breakpointOffsets_.clear();
    breakpointLocations_.clear();
}

bool MovieDebugInfo::lineRecordAt(uint32_t offset, uint32_t* locationKey) const
{
    auto above = lineRecords_.upper_bound(offset);
    if (above == lineRecords_.begin())
        return false;
    *locationKey = std::prev(above)->second;
    return true;
}

bool MovieDebugInfo::lineOffsetNear(uint32_t offset, bool below, uint32_t* lineStart) const
{
    if (below) {
        auto above = lineRecords_.upper_bound(offset);
        if (above == lineRecords_.begin())
            return false;
        *lineStart = std::prev(above)->first;
        return true;
    }
    auto at = lineRecords_.lower_bound(offset);
    if (at == lineRecords_.end())
        return false;
    *lineStart = at->first;
    return true;
}

const RegisterNameRecord* MovieDebugInfo::registerNamesAt(uint32_t offset) const
{
    auto above = registerNames_.upper_bound(offset);
    return above == registerNames_.begin() ? nullptr : &std::prev(above)->second;
}

} // namespace diag
