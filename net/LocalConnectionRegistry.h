#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net {

// The local-connection segment that every player of the device maps: a table of the names that
// listeners registered and one message slot through which a message at a time passes from a
// sender to the owner of its target name. The platform supplies the memory, the lock around every
// access and the clock that stamps messages.
class LocalConnectionRegistry
{
public:
    static constexpr size_t kMarkerOffset = 0;
    static constexpr size_t kStampOffset = 8;
    static constexpr size_t kLengthOffset = 12;
    static constexpr size_t kMessageOffset = 16;
    static constexpr size_t kMaxMessageLength = 40960;
    static constexpr size_t kNameTableOffset = kMessageOffset + kMaxMessageLength;
    static constexpr size_t kSegmentSize = 64528;
    // A message left longer than this many clock units is taken as its listener's death.
    static constexpr int32_t kStaleAfter = 300;
    static constexpr size_t kMaxNameLength = 1024;

    // Sandbox types as the table records them (the character is "1" plus the type).
    enum Sandbox : int32_t { kRemote = 0, kLocalWithFile = 1, kLocalWithNetwork = 2, kLocalTrusted = 3, kRuntime = 4, kApplication = 5 };
    enum WriteResult : int32_t { kSlotBusy = 0, kWritten = 1, kRefused = 2 };

    virtual ~LocalConnectionRegistry() = default;

    // Keeps the segment and initialises it when asked; false (and detached) when the segment's
    // marker isn't set afterwards.
    bool attach(uint8_t* segment, bool initialise);
    bool isValid() const;

    int32_t getVersion(const std::string& name, int32_t sandboxType);
    bool addName(const std::string& name, int32_t sandboxType, char versionChar);
    bool removeName(const std::string& name, int32_t sandboxType);
    std::vector<std::string> listNames(const std::string& prefix, const std::string& suffix);

    int32_t writeMessage(const uint8_t* bytes, size_t length, int32_t senderVersion, int32_t headerVersion, int32_t senderSandboxType);
    bool readMessageName(std::string& name);
    // A copy of the pending message; empty when the slot is free.
    std::vector<uint8_t> peekMessage();
    void clearMessage();
    bool expireMessage();

    // The platform's recursive lock: the depth after the call, 0 when the lock couldn't be taken.
    virtual int32_t lock() = 0;
    virtual int32_t unlock() = 0;
    virtual int32_t clock() = 0;

protected:
    uint8_t* segment() const { return segment_; }

private:
    class Held;
    uint32_t word(size_t offset) const;
    void setWord(size_t offset, uint32_t value);
    // The offset of the visible entry's name, or 0.
    size_t findEntry(const std::string& name, int32_t sandboxType) const;
    // The offset of the table's closing empty string.
    size_t tableEnd() const;
    bool readNameUnlocked(std::string& name) const;
    int32_t versionUnlocked(const std::string& name, int32_t sandboxType) const;
    bool removeUnlocked(const std::string& name, int32_t sandboxType);

    uint8_t* segment_ = nullptr;
};

} // namespace net
