#pragma once

#include <cstdint>
#include <string>

namespace net::p2p {

// Not empty, "G" or "g" first and ":" second.
bool isGroupSpecifier(const std::string& text);

// The specifier a NetGroup or a NetStream was made with: the text, and whether it names a group
// at all (a stream's name may be a peer ID or a plain name).
class GroupSpecifierHolder {
public:
    void set(const std::string& text);
    bool isGroup() const { return !notGroup_; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    bool notGroup_ = true;
};

// A multicast stream setting as the group layer keeps it: the push neighbor limit (kind 0) as a
// count, the durations and periods (kinds 1-4) from seconds to ms, the send-to-all switch (5) as
// 0 or 1; negative values are 0 and values past 32 bits the largest 32-bit value.
uint32_t multicastSettingValue(int32_t kind, double value);
// The setting as script reads it back.
double multicastSettingOf(int32_t kind, uint32_t value);

// A group's replication strategy as script reads it: 0 "lowestFirst", 2 "rarestFirst", any other "error".
const char* replicationStrategyName(int strategy);

} // namespace net::p2p
