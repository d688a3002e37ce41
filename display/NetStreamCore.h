#pragma once

// What a video display object's stream tells the checks that read the pictures it shows.

#include <cstdint>
#include <string>

namespace player {
class SecurityContext;
}

namespace display {

class SObject;

// Why code was refused content: the refusal kind (a policy result), the refused caller and the
// URL of the content it may not read.
struct SecurityViolation {
    int32_t kind = 0;
    player::SecurityContext* caller = nullptr;
    std::string url;
};

// The stream a video object plays, as the readers of its pictures see it.
class NetStreamCore {
public:
    // The access query's answer when the stream's content needs checking.
    static constexpr int32_t kNeedsCheck = 2;

    virtual ~NetStreamCore() = default;
    // Asked for each video object showing the stream; any answer but kNeedsCheck lets the object be read.
    virtual int32_t accessQuery(SObject& video, SecurityViolation& violation) = 0;
    // The security context of the stream's connection; null without a connection or context.
    virtual player::SecurityContext* connectionContext() const = 0;
    // The URL the stream plays; empty for none.
    virtual const std::string& url() const = 0;
    // Policy files granted the player's content access to what the stream plays.
    virtual bool policyGranted() const = 0;
};

} // namespace display
