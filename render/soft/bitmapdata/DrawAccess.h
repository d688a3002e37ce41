#pragma once

#include <cstdint>
#include <string>

namespace display {
class NetStreamCore;
class SObject;
}

namespace player {
class SecurityContext;
}

namespace render {

// What the security check of drawing display objects into bitmap data asks of the player: whose
// content each object shows, and the policies that decide whether the calling code may read it.
class DrawAccess {
public:
    virtual ~DrawAccess() = default;

    // The context of an object's content: its script object's, else its movie's; null for neither.
    virtual player::SecurityContext* contentContext(display::SObject& object) = 0;
    // The stream a video object plays; null without one.
    virtual display::NetStreamCore* videoStream(display::SObject& video) = 0;
    // A video object without a stream shows a source the caller may not read (its restricted bit).
    virtual bool videoSourceRestricted(display::SObject& video) = 0;
    // The caller's sandbox policy on the object's content: 0 undecided, 1 allowed, else the refusal kind.
    virtual int32_t sandboxPolicy(player::SecurityContext* caller, display::SObject& object) = 0;
    // The context access check of code of caller on content of other: 1 allowed, else the refusal kind.
    virtual int32_t checkAccess(player::SecurityContext* caller, player::SecurityContext* other) = 0;
    virtual std::string contextUrl(player::SecurityContext* context) = 0;
};

} // namespace render
