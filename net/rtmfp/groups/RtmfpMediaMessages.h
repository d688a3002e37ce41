#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net {

class RtmfpBuffer;
class RtmfpRangeSet;

// The messages of a group media stream that do not depend on the stream's state: its descriptor,
// its fragment messages, how a published message is cut into fragments, and the availability a
// link advertises. The stream and its links read and write them only through these.
namespace media {

enum FragmentFlags : uint8_t {
    EndOfStream = 0x01,
    Silent = 0x02,
    MoreFragments = 0x10,
    FirstFragment = 0x20,
};

enum ControlMessage : uint8_t {
    Descriptor = 0x21,
    Availability = 0x22,
    PushMask = 0x23,
    WindowStart = 0x2A,
    FetchRequest = 0x2B,
};

constexpr size_t FragmentBytes = 1024;
// Availability covers at most this many numbers below its highest.
constexpr uint64_t AvailabilitySpan = 8192;

// The stream descriptor: 0x21 and options. Defaults are a stream's own before a descriptor.
struct StreamDescriptor {
    static constexpr uint32_t ShortestWindow = 40;
    static constexpr uint32_t LongestIdleLimit = 450000;
    static constexpr uint32_t PushLimitWhenAllowed = 4;

    std::vector<std::string> keys; // option 0, for the mesh's stream-key operation
    std::string name;              // option 1, required
    bool pushAllowed = false;      // option 2
    uint32_t windowDuration = 8000;
    uint32_t idleLimit = 120000;
    uint32_t availabilityPeriod = 100;
    bool availabilityToAll = false; // option 6
    uint32_t fetchPeriod = 2500;

    // False (and nothing to rely on) without the leading 0x21, for a malformed option, a missing
    // name or a second one.
    bool read(const uint8_t* bytes, size_t length);
    // Keys, name, push, to-all, then window, idle limit, availability and fetch periods.
    bool write(RtmfpBuffer* out) const;
};

struct Fragment {
    uint8_t flags = 0;
    uint64_t sequence = 0;
    uint64_t remaining = 0;
    const uint8_t* data = nullptr;
    size_t dataLength = 0;
};

// Flags (0x10 added when fragments follow), Vlu number, Vlu remaining count with 0x10, data.
bool writeFragment(uint8_t flags, uint64_t sequence, uint64_t remaining, const uint8_t* data, size_t length,
                   RtmfpBuffer* out);
// The data points into `bytes`; false for a message that cannot be read.
bool readFragment(const uint8_t* bytes, size_t length, Fragment* out);

// The sizes of the fragments a published message of `length` bytes becomes: as even as whole
// bytes allow, none above 1024, at least one.
std::vector<size_t> fragmentSizes(size_t length);

// 0x22, then the highest number held above the far end's window start and a bitmap of the
// numbers below it (bit i for highest - 1 - i, at most 8192 of them); 0x22 alone when nothing is.
bool writeAvailability(const RtmfpRangeSet& have, uint64_t peerWindowStart, RtmfpBuffer* out);
// The body after 0x22 into `out` (emptied first); a highest number that cannot be read, or 0,
// leaves it empty. Bits past the 8192 numbers below the highest are ignored.
void readAvailability(const uint8_t* body, size_t length, RtmfpRangeSet* out);

} // namespace media
} // namespace net
