#include "display/ClipActions.h"

#include "display/ActionList.h"
#include "display/PlayerServices.h"

#include <bit>

namespace display {

namespace {

constexpr uint32_t lifecycleEvents = 0x40307;
constexpr uint32_t otherListedEvents = 0x3bfcf8;
constexpr uint32_t loadOrUnload = ClipEventLoad | ClipEventUnload;

// Little-endian reads over one block; a short read marks the reader failed.
struct BlockReader {
    const uint8_t* data;
    int32_t position;
    int32_t end;
    bool failed = false;

    uint32_t read(int bytes)
    {
        if (end - position < bytes) {
            failed = true;
            position = end;
            return 0;
        }
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t>(data[position + i]) << (8 * i);
        position += bytes;
        return value;
    }
    uint32_t readEventFlags(int version) { return read(version < 6 ? 2 : 4); }
};

} // namespace

int clipEventNumber(uint32_t bit)
{
    if (bit == 0 || !std::has_single_bit(bit) || bit > 0x200000)
        return -1;
    return std::countr_zero(bit);
}

const char* buttonFrameLabel(int event, bool buttonFlag)
{
    switch (event) {
    case 10:
    case 15:
        return "_down";
    case 11:
    case 13:
        return "_over";
    case 12:
    case 14:
        return "_up";
    case 16:
        return buttonFlag ? "_up" : "_over";
    default:
        return nullptr;
    }
}

bool isButtonClipEvent(int event)
{
    return (event >= 0 && event <= 16) || event == 18;
}

bool isLifecycleEventSet(uint32_t mask, uint32_t bits)
{
    if (bits & lifecycleEvents)
        return (mask & bits) != 0;
    return (bits & otherListedEvents) == 0;
}

void ClipActions::parse(const uint8_t* data, int32_t offset, int32_t length, int32_t filePosition, int version, SecurityContext* context)
{
    version_ = version;
    securityContext_ = context;
    BlockReader reader{data, offset, offset + length};
    reader.read(2);
    Block block;
    block.data = data;
    block.sourceOffset = offset;
    block.sourceLength = length;
    block.sourceFilePosition = filePosition;
    block.allEventFlags = reader.readEventFlags(version);
    const int32_t consumed = reader.position - offset;
    block.records = reader.position;
    block.length = length - consumed;
    block.filePosition = filePosition + consumed;
    blocks_.insert(blocks_.begin(), block);
}

bool ClipActions::run(uint32_t eventMask, int keyCode, bool late, ActionList* list, ScriptThread* timeline, PlayerServices* player) const
{
    bool found = false;
    for (const Block& block : blocks_) {
        if (!(block.allEventFlags & eventMask))
            continue;
        const int32_t end = block.records + block.length;
        BlockReader reader{block.data, block.records, end};
        for (;;) {
            const uint32_t flags = reader.readEventFlags(version_);
            if (!flags)
                break;
            uint32_t size = reader.read(4);
            const int32_t recordStart = reader.position;
            if (reader.failed || (size & 0x80000000u) || static_cast<int64_t>(size) > end - recordStart) {
                if (player)
                    player->reportBadContent();
                break;
            }
            bool matches = (flags & eventMask) != 0;
            int32_t actions = recordStart;
            if (flags & ClipEventKeyPress) {
                const int code = static_cast<int>(reader.read(1));
                ++actions;
                if (eventMask == ClipEventKeyPress && code != keyCode)
                    matches = false;
            }
            if (matches) {
                found = true;
                ActionRecord record;
                record.priority = eventMask == ClipEventInitialize ? 0 : late ? 3 : 2;
                record.movie = movie_;
                record.position = actions;
                record.length = end - actions;
                record.fileOffset = block.filePosition + (actions - block.records);
                record.securityContext = securityContext_;
                record.timeline = timeline;
                if (list)
                    list->queueActions(record);
                else if (player)
                    player->queueActions(eventMask == ClipEventInitialize ? ActionRecord::InitActions : ActionRecord::Actions, record);
            }
            reader.position = recordStart + static_cast<int32_t>(size);
        }
    }
    return found;
}

bool ClipActions::containsActions(const uint8_t* actions, int kind) const
{
    if (kind != -1)
        return kind == 0 || kind == 2;
    for (const Block& block : blocks_) {
        if (!(block.allEventFlags & loadOrUnload))
            continue;
        const int32_t end = block.records + block.length;
        BlockReader reader{block.data, block.records, end};
        for (;;) {
            const uint32_t flags = reader.readEventFlags(version_);
            const uint32_t size = reader.read(4);
            if (!flags || reader.failed || (size & 0x80000000u) || static_cast<int64_t>(size) > end - reader.position)
                break;
            int32_t start = reader.position;
            if (flags & ClipEventKeyPress)
                ++start;
            if ((flags & loadOrUnload) && block.data + start == actions)
                return true;
            reader.position += static_cast<int32_t>(size);
        }
    }
    return false;
}

uint32_t ClipActions::allEventBits() const
{
    uint32_t bits = 0;
    for (const Block& block : blocks_)
        bits |= block.allEventFlags;
    return bits;
}

} // namespace display
