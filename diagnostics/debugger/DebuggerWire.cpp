#include "diagnostics/debugger/DebuggerWire.h"

#include "diagnostics/debugger/DebuggerHost.h"

#include <cstring>

namespace diag {

namespace {

uint32_t u32At(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }

} // namespace

int32_t beginMessage(DataRecorder& out, OutMessage type)
{
    const int32_t start = out.length();
    out.writeU32(0);
    out.writeU32(uint32_t(type));
    return start;
}

void finishMessage(DataRecorder& out, int32_t start)
{
    const uint32_t length = uint32_t(out.length() - start - kHeaderBytes);
    uint8_t* at = const_cast<uint8_t*>(out.data()) + start;
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(length >> (8 * i));
}

void writeEmptyMessage(DataRecorder& out, OutMessage type)
{
    out.writeU32(0);
    out.writeU32(uint32_t(type));
}

void writeLocation(DataRecorder& out, uint32_t fileIndex, uint32_t line, bool wide)
{
    if (wide) {
        out.writeU32(fileIndex);
        out.writeU32(line);
    } else {
        out.writeU32(narrowLocation(fileIndex, line));
    }
}

void writeBreakpointsSet(DataRecorder& out, const uint32_t* narrow, uint32_t count, bool wide)
{
    const int32_t start = beginMessage(out, OutMessage::BreakpointsSet);
    out.writeU32(count);
    for (uint32_t i = 0; i < count; ++i)
        writeLocation(out, narrow[i] & 0xFFFF, narrow[i] >> 16, wide);
    finishMessage(out, start);
}

void writeBreakpointsRemoved(DataRecorder& out, const uint32_t* narrow, uint32_t count)
{
    const int32_t start = beginMessage(out, OutMessage::BreakpointsRemoved);
    out.writeU32(count);
    for (uint32_t i = 0; i < count; ++i)
        out.writeU32(narrow[i]);
    finishMessage(out, start);
}

void writeMovieRecord(DataRecorder& out, uint32_t index, const DebuggerMovieRecord& movie)
{
    out.writeU32(index);
    out.writeU64(movie.id);
    if (movie.id == 0)
        return;
    out.writeU8(movie.debugSize == 0 ? 1 : 0);
    out.writeU8(movie.scriptVm ? 1 : 0);
    out.writeU16(0);
    out.writeU32(movie.movieSize);
    out.writeU32(movie.debugSize);
    out.writeU32(movie.scripts);
    out.writeU32(movie.lineLocations);
    out.writeU32(movie.breakpoints);
    out.writeU32(movie.port);
    out.writeString(movie.path.c_str());
    out.writeString(movie.url.c_str());
    out.writeString(movie.host.c_str());
    // The list ends at the first module without a file index.
    uint32_t count = 0;
    while (count < movie.modules.size() && movie.modules[count].second != 0)
        ++count;
    out.writeU32(count);
    for (uint32_t i = 0; i < count; ++i) {
        out.writeU64(movie.modules[i].first);
        out.writeU32(movie.modules[i].second);
    }
}

uint32_t readGetVariableFlags(MessageReader& reader, InMessage type)
{
    uint32_t flags = reader.remaining() >= 4 ? reader.readU32() : 2;
    if (type == InMessage::GetVariableWithGetters)
        flags |= 1;
    return flags;
}

bool MessageReader::has(uint32_t count)
{
    if (length_ - position_ >= count)
        return true;
    position_ = length_;
    error_ = true;
    return false;
}

uint8_t MessageReader::readU8() { return has(1) ? bytes_[position_++] : 0; }

uint16_t MessageReader::readU16()
{
    if (!has(2))
        return 0;
    const uint16_t value = uint16_t(bytes_[position_] | bytes_[position_ + 1] << 8);
    position_ += 2;
    return value;
}

uint32_t MessageReader::readU32()
{
    if (!has(4))
        return 0;
    const uint32_t value = u32At(bytes_ + position_);
    position_ += 4;
    return value;
}

uint64_t MessageReader::readU64()
{
    const uint64_t low = readU32();
    return low | uint64_t(readU32()) << 32;
}

double MessageReader::readF64()
{
    const uint64_t bits = readU64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const char* MessageReader::readString()
{
    const auto* start = bytes_ + position_;
    // An empty payload may come without any storage at all.
    const void* nul = position_ < length_ ? std::memchr(start, 0, length_ - position_) : nullptr;
    if (!nul) {
        position_ = length_;
        error_ = true;
        return nullptr;
    }
    position_ += uint32_t(static_cast<const uint8_t*>(nul) - start) + 1;
    return reinterpret_cast<const char*>(start);
}

const uint8_t* MessageReader::readBytes(uint32_t count)
{
    if (!has(count))
        return nullptr;
    const uint8_t* at = bytes_ + position_;
    position_ += count;
    return at;
}

bool FrameAssembler::append(const uint8_t* bytes, uint32_t count)
{
    inbox_.writeBytes(bytes, count);
    int32_t offset = 0;
    bool usable = true;
    while (inbox_.length() - offset >= 4) {
        const uint32_t length = u32At(inbox_.data() + offset);
        if (length > kMaxPayloadBytes) {
            usable = false;
            break;
        }
        if (uint32_t(inbox_.length() - offset) < length + kHeaderBytes)
            break;
        const uint8_t* frame = inbox_.data() + offset;
        deliver_(u32At(frame + 4), frame + kHeaderBytes, length);
        offset += int32_t(length) + kHeaderBytes;
    }
    inbox_.consume(usable ? offset : inbox_.length());
    return usable;
}

} // namespace diag
