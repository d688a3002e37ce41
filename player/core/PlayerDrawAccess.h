#pragma once

#include "render/soft/bitmapdata/DrawAccess.h"

namespace player {

class PlayerSystemServices;

// Whose content display objects show and who may read it, as the player's services know it: the
// movie's context (or a context the object's script side gives), the movies' policy-file verdicts
// and the services' access rule.
class PlayerDrawAccess : public render::DrawAccess {
public:
    explicit PlayerDrawAccess(PlayerSystemServices* services) : services_(services) {}

    SecurityContext* contentContext(display::SObject& object) override;
    // Video objects here play no streams and show no camera.
    display::NetStreamCore* videoStream(display::SObject&) override { return nullptr; }
    bool videoSourceRestricted(display::SObject&) override { return false; }
    // Loaded content of another origin that its policy files did not open is not read, whoever asks.
    int32_t sandboxPolicy(SecurityContext* caller, display::SObject& object) override;
    int32_t checkAccess(SecurityContext* caller, SecurityContext* other) override;
    std::string contextUrl(SecurityContext* context) override;

    // The access result of content its policy files did not open to the caller (SecurityError 2122).
    static constexpr int32_t kPolicyFileRequired = 3;

protected:
    // The context the object's script side was made in; null to take its movie's.
    virtual SecurityContext* scriptContext(display::SObject&) { return nullptr; }

private:
    PlayerSystemServices* services_;
};

} // namespace player
