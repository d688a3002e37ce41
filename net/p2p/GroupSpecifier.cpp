#include "net/p2p/GroupSpecifier.h"

namespace net::p2p {

namespace {

constexpr int32_t kPushNeighborLimit = 0;
constexpr int32_t kAvailabilitySendToAll = 5;

} // namespace

bool isGroupSpecifier(const std::string& text)
{
    return text.size() >= 2 && (text[0] == 'G' || text[0] == 'g') && text[1] == ':';
}

void GroupSpecifierHolder::set(const std::string& text)
{
    text_ = text;
    notGroup_ = !isGroupSpecifier(text);
}

uint32_t multicastSettingValue(int32_t kind, double value)
{
    if (kind == kAvailabilitySendToAll)
        return value != 0 ? 1 : 0;
    const double scaled = kind == kPushNeighborLimit ? value : value * 1000;
    // NaN compares false both ways and reads as 0.
    if (!(scaled > 0))
        return 0;
    return scaled > 4294967295.0 ? UINT32_MAX : uint32_t(scaled);
}

double multicastSettingOf(int32_t kind, uint32_t value)
{
    if (kind == kPushNeighborLimit || kind == kAvailabilitySendToAll)
        return value;
    return value / 1000.0;
}

const char* replicationStrategyName(int strategy)
{
    return strategy == 0 ? "lowestFirst" : strategy == 2 ? "rarestFirst" : "error";
}

} // namespace net::p2p
