#include "platform/ios/app/PlayerSoundHost.h"

#include "api/natives/media/SoundMixerClass.h"

#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "platform/ios/audio/IOSAudioPlatform.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/NetworkServices.h"
#include "player/core/script/PlayerSystemServices.h"

namespace platform {

namespace {

bool sameOrigin(const player::SecurityContext& a, const player::SecurityContext& b)
{
    const player::UrlResolution& first = a.identityUrl();
    const player::UrlResolution& second = b.identityUrl();
    // Web URLs name their host after any user information: the text before an '@' is no origin.
    return first.valid && second.valid && first.kind == second.kind && first.hostName() == second.hostName()
           && first.hostPort() == second.hostPort();
}

} // namespace

PlayerSoundHost::PlayerSoundHost()
{
    IOSAudioPlatform::install();
    mix_.init(lock_);
    bridge_.setTransformSource(&scriptSounds_);
    bridge_.sharePlayerState(state_);
    scriptSounds_.sharePlayerState(state_);
}

void PlayerSoundHost::setBackgroundMode(bool background)
{
    if (background)
        mix_.enterBackground();
    else
        mix_.leaveBackground();
}

PlayerSoundHost::~PlayerSoundHost()
{
    if (player_)
        player_->soundOutput = nullptr;
    // Every channel stops and the device closes before the players the channels name go.
    mix_.destroy();
}

void PlayerSoundHost::attach(player::CorePlayer& player)
{
    player_ = &player;
    state_.player = &player;
    player.soundOutput = this;
    player::CorePlayerContent& content = player.movieContent();
    content.setSoundServices(this);
    content.addFrameService(this);
}

void PlayerSoundHost::pauseSound()
{
    mix_.pausePlayer(&scriptSounds_);
    state_.paused = true;
}

void PlayerSoundHost::resumeSound()
{
    state_.paused = false;
    mix_.resumePlayer(&scriptSounds_);
}

void PlayerSoundHost::stopPlayerSounds()
{
    mix_.stopPlayer(&scriptSounds_);
    mix_.stopPlayer(&bridge_);
}

void PlayerSoundHost::playerGone()
{
    player_ = nullptr;
    state_.player = nullptr;
}

void PlayerSoundHost::PlayerState::count(bool starting)
{
    if (player && !player->destroying)
        player->countSound(starting);
}

void PlayerSoundHost::serviceFrame()
{
    urlLoads_.service(player_ && player_->systemServices ? player_->systemServices->urlTransport() : nullptr);
    scriptSounds_.service();
    bridge_.feedStreams();
    mix_.removeStopped();
}

void PlayerSoundHost::movieUnloaded(display::ScriptPlayer* movie)
{
    // Once the player's script core is gone (teardown) its channel objects have let go of the
    // mixer already: the bridge alone stops what is left.
    if (player_ && player_->qvmCore() && !player_->destroying)
        scriptSounds_.movieUnloaded(movie);
    bridge_.movieUnloaded(movie);
}

std::shared_ptr<const media::SoundData> PlayerSoundHost::soundOfSymbol(display::SCharacter* symbol)
{
    return symbol ? bridge_.definedSound(symbol->movie, symbol->id) : nullptr;
}

int32_t PlayerSoundHost::rootContentVersion()
{
    if (!player_)
        return 0;
    return player_->levels ? player_->levels->version() : player_->rootContentVersion;
}

player::SecurityContext* PlayerSoundHost::rootSecurityContext()
{
    return player_ ? player_->rootSecurityContext() : nullptr;
}

int32_t PlayerSoundHost::soundAccess(player::SecurityContext* caller, player::SecurityContext* target)
{
    // Without contexts every movie is the player's one content.
    if (caller == target || !target || api::SoundUrlLoads::needsNoPolicy(caller) || sameOrigin(*caller, *target))
        return 1;
    return target->sandboxPolicy(caller->identityUrl(), player::CorePlayer::policyOther);
}

bool PlayerSoundHost::soundsInaccessibleTo(const void* caller)
{
    return api::SoundMixerClass::soundsInaccessibleTo(*this, static_cast<player::SecurityContext*>(const_cast<void*>(caller)));
}

void PlayerSoundHost::stopSoundsAccessibleTo(const void* caller)
{
    bridge_.stopStreamSounds();
    api::SoundMixerClass::stopSoundsAccessibleTo(*this, static_cast<player::SecurityContext*>(const_cast<void*>(caller)));
}

std::string PlayerSoundHost::contextUrl(player::SecurityContext* context)
{
    return context ? context->url() : std::string();
}

// The mixer is this player's output: it applied the mode to the audio session itself.
void PlayerSoundHost::playbackModeChanged(int32_t) {}

std::unique_ptr<api::SoundStream> PlayerSoundHost::openStream(const api::SoundStreamRequest& request, api::SoundStreamClient& client)
{
    return urlLoads_.open(request, client);
}

} // namespace platform
