#pragma once

#include "storage/SharedObjectConnection.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace storage::testing {

// A connection that keeps every shared-object message queued on it, with its type.
class RecordingSharedObjectConnection final : public SharedObjectConnection
{
public:
    explicit RecordingSharedObjectConnection(std::string uri) : uri_(std::move(uri)) {}

    std::string uri() const override { return uri_; }
    int objectEncoding() const override { return 0; }
    void sendSharedObjectMessage(int type, std::vector<uint8_t> message) override
    {
        sent.emplace_back(type, std::move(message));
    }
    void attach(SharedObjectCore&) override { ++attached; }
    void detach(SharedObjectCore&) override { --attached; }
    bool isReservedHandler(std::string_view name) const override { return name == "onBWDone"; }

    std::string uri_;
    std::vector<std::pair<int, std::vector<uint8_t>>> sent;
    int attached = 0;
};

} // namespace storage::testing
