#pragma once

#include "display/NetStreamCore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace render::testing {

// A video stream whose answers its driver sets; it records the objects its access query was asked about.
class RecordingNetStreamCore final : public display::NetStreamCore {
public:
    int32_t accessQuery(display::SObject& video, display::SecurityViolation&) override
    {
        asked.push_back(&video);
        return answer;
    }
    player::SecurityContext* connectionContext() const override { return connection; }
    const std::string& url() const override { return streamUrl; }
    bool policyGranted() const override { return granted; }

    int32_t answer = kNeedsCheck;
    player::SecurityContext* connection = nullptr;
    std::string streamUrl;
    bool granted = false;
    std::vector<display::SObject*> asked;
};

} // namespace render::testing
