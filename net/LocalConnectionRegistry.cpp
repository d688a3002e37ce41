#include "net/LocalConnectionRegistry.h"

#include <cstring>
#include <strings.h>

namespace net {

namespace {

bool equalsIgnoringCase(const char* a, size_t aLength, const std::string& b)
{
    return aLength == b.size() && strncasecmp(a, b.data(), aLength) == 0;
}

// Whether a registration with sandbox character `recorded` is hidden from an asker of `asker`:
// local-with-file content and content that reaches the network never see each other's names.
bool hiddenFrom(char recorded, int32_t asker)
{
    using R = LocalConnectionRegistry;
    if (asker == R::kLocalWithFile && (recorded == '1' || recorded == '3'))
        return true;
    return recorded == '2' && (asker == R::kRemote || asker == R::kLocalWithNetwork);
}

} // namespace

// The segment lock for one operation; nothing is touched when it can't be taken.
class LocalConnectionRegistry::Held
{
public:
    explicit Held(LocalConnectionRegistry& registry) : registry_(registry), held_(registry.segment_ && registry.lock() > 0) {}
    ~Held()
    {
        if (held_)
            registry_.unlock();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    explicit operator bool() const { return held_; }

private:
    LocalConnectionRegistry& registry_;
    bool held_;
};

bool LocalConnectionRegistry::attach(uint8_t* segment, bool initialise)
{
    segment_ = segment;
    if (segment_ && initialise) {
        setWord(kMarkerOffset, 1);
        setWord(4, 1);
        setWord(kStampOffset, 0);
        setWord(kLengthOffset, 0);
        segment_[kNameTableOffset] = 0;
    }
    if (!isValid())
        segment_ = nullptr;
    return segment_ != nullptr;
}

bool LocalConnectionRegistry::isValid() const
{
    return segment_ && word(kMarkerOffset) == 1;
}

uint32_t LocalConnectionRegistry::word(size_t offset) const
{
    uint32_t value;
    std::memcpy(&value, segment_ + offset, sizeof value);
    return value;
}

void LocalConnectionRegistry::setWord(size_t offset, uint32_t value)
{
    std::memcpy(segment_ + offset, &value, sizeof value);
}

// Another process may leave the table unterminated: every scan stops at the segment's end.
static size_t boundedLength(const uint8_t* segment, size_t at)
{
    const void* zero = std::memchr(segment + at, 0, LocalConnectionRegistry::kSegmentSize - at);
    return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - (segment + at)) : LocalConnectionRegistry::kSegmentSize - at;
}

size_t LocalConnectionRegistry::tableEnd() const
{
    size_t at = kNameTableOffset;
    while (at < kSegmentSize && segment_[at])
        at += boundedLength(segment_, at) + 1;
    return at;
}

size_t LocalConnectionRegistry::findEntry(const std::string& name, int32_t sandboxType) const
{
    size_t at = kNameTableOffset;
    while (at < kSegmentSize && segment_[at]) {
        const size_t length = boundedLength(segment_, at);
        const size_t next = at + length + 1;
        if (equalsIgnoringCase(reinterpret_cast<const char*>(segment_ + at), length, name)) {
            const uint8_t* after = segment_ + next;
            const bool suffixed = next + 7 <= kSegmentSize && after[0] == ':' && after[1] == ':' && after[3] == 0 && after[4] == ':'
                                  && after[5] == ':';
            if (!suffixed || !hiddenFrom(static_cast<char>(after[6]), sandboxType))
                return at;
        }
        at = next;
    }
    return 0;
}

int32_t LocalConnectionRegistry::versionUnlocked(const std::string& name, int32_t sandboxType) const
{
    const size_t at = findEntry(name, sandboxType);
    if (!at)
        return 0;
    const size_t next = at + boundedLength(segment_, at) + 1;
    if (next + 3 <= kSegmentSize && segment_[next] == ':' && segment_[next + 1] == ':' && segment_[next + 2] >= '0'
        && segment_[next + 2] <= '9')
        return segment_[next + 2] - '0';
    return 1;
}

int32_t LocalConnectionRegistry::getVersion(const std::string& name, int32_t sandboxType)
{
    Held held(*this);
    return held ? versionUnlocked(name, sandboxType) : 0;
}

bool LocalConnectionRegistry::addName(const std::string& name, int32_t sandboxType, char versionChar)
{
    Held held(*this);
    if (!held || name.empty() || name.find('\0') != std::string::npos || findEntry(name, sandboxType))
        return false;
    const size_t end = tableEnd();
    const char suffixes[] = {':', ':', versionChar, 0, ':', ':', static_cast<char>('1' + sandboxType), 0};
    const size_t entry = name.size() + 1 + sizeof suffixes;
    // The entry and the table's closing empty string must end by the segment's last byte.
    if (end >= kSegmentSize || end + entry + 1 > kSegmentSize)
        return false;
    std::memcpy(segment_ + end, name.c_str(), name.size() + 1);
    std::memcpy(segment_ + end + name.size() + 1, suffixes, sizeof suffixes);
    segment_[end + entry] = 0;
    return true;
}

bool LocalConnectionRegistry::removeUnlocked(const std::string& name, int32_t sandboxType)
{
    const size_t at = findEntry(name, sandboxType);
    if (!at)
        return false;
    size_t next = at + boundedLength(segment_, at) + 1;
    for (int suffix = 0; suffix < 2 && next + 1 < kSegmentSize && segment_[next] == ':' && segment_[next + 1] == ':'; ++suffix)
        next += boundedLength(segment_, next) + 1;
    const size_t end = tableEnd();
    // The rest of the table moves down, its closing empty string with it.
    const size_t rest = end < kSegmentSize && next <= end ? end + 1 - next : 0;
    std::memmove(segment_ + at, segment_ + next, rest);
    if (!rest)
        segment_[at] = 0;
    return true;
}

bool LocalConnectionRegistry::removeName(const std::string& name, int32_t sandboxType)
{
    Held held(*this);
    return held && removeUnlocked(name, sandboxType);
}

std::vector<std::string> LocalConnectionRegistry::listNames(const std::string& prefix, const std::string& suffix)
{
    std::vector<std::string> names;
    Held held(*this);
    if (!held)
        return names;
    size_t at = kNameTableOffset;
    while (at < kSegmentSize && segment_[at]) {
        const size_t length = boundedLength(segment_, at);
        const char* text = reinterpret_cast<const char*>(segment_ + at);
        const bool isSuffix = text[0] == ':' || (length > 1 && text[1] == ':');
        const bool prefixed = length >= prefix.size() && strncasecmp(text, prefix.c_str(), prefix.size()) == 0;
        const bool suffixed = length >= suffix.size() && strncasecmp(text + length - suffix.size(), suffix.c_str(), suffix.size()) == 0;
        if (!isSuffix && prefixed && suffixed)
            names.emplace_back(text, length);
        at += length + 1;
    }
    return names;
}

bool LocalConnectionRegistry::readNameUnlocked(std::string& name) const
{
    const uint32_t length = word(kLengthOffset);
    if (length < 2 || length > kMaxMessageLength)
        return false;
    const uint8_t* message = segment_ + kMessageOffset;
    size_t header;
    uint32_t nameLength;
    if (message[0] == 0x02 && length >= 3) {
        header = 3;
        nameLength = uint32_t(message[1]) << 8 | message[2];
    } else if (message[0] == 0x0C && length >= 5) {
        header = 5;
        nameLength = uint32_t(message[1]) << 24 | uint32_t(message[2]) << 16 | uint32_t(message[3]) << 8 | message[4];
    } else {
        return false;
    }
    if (nameLength > length - header || nameLength >= kMaxNameLength)
        return false;
    name.assign(reinterpret_cast<const char*>(message + header), nameLength);
    return true;
}

bool LocalConnectionRegistry::readMessageName(std::string& name)
{
    Held held(*this);
    return held && readNameUnlocked(name);
}

int32_t LocalConnectionRegistry::writeMessage(const uint8_t* bytes, size_t length, int32_t senderVersion, int32_t headerVersion,
                                              int32_t senderSandboxType)
{
    Held held(*this);
    if (!held || word(kLengthOffset) != 0)
        return kSlotBusy;
    if (length == 0 || length > kMaxMessageLength)
        return kRefused;
    setWord(kStampOffset, static_cast<uint32_t>(clock()));
    setWord(kLengthOffset, static_cast<uint32_t>(length));
    std::memcpy(segment_ + kMessageOffset, bytes, length);
    std::string target;
    const int32_t registered = readNameUnlocked(target) ? versionUnlocked(target, senderSandboxType) : 0;
    if (registered == 0) {
        clearMessage();
        return kRefused;
    }
    if (senderVersion < 9 || registered == headerVersion)
        return kWritten;
    if (senderVersion >= 11)
        clearMessage();
    return kRefused;
}

std::vector<uint8_t> LocalConnectionRegistry::peekMessage()
{
    Held held(*this);
    if (!held)
        return {};
    const uint32_t length = word(kLengthOffset);
    if (length == 0 || length > kMaxMessageLength)
        return {};
    return std::vector<uint8_t>(segment_ + kMessageOffset, segment_ + kMessageOffset + length);
}

void LocalConnectionRegistry::clearMessage()
{
    Held held(*this);
    if (!held)
        return;
    setWord(kStampOffset, 0);
    setWord(kLengthOffset, 0);
}

bool LocalConnectionRegistry::expireMessage()
{
    Held held(*this);
    if (!held || word(kLengthOffset) == 0)
        return false;
    // A signed difference: the clock may wrap between the write and now.
    if (static_cast<int32_t>(static_cast<uint32_t>(clock()) - word(kStampOffset)) <= kStaleAfter)
        return false;
    std::string target;
    if (readNameUnlocked(target))
        while (removeUnlocked(target, kLocalTrusted)) {
        }
    clearMessage();
    return true;
}

} // namespace net
