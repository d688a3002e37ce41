#include "platform/ios/app/ApplicationServices.h"

#include "diagnostics/telemetry/TelemetryConfig.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/NativeWindowClass.h"
#include "api/natives/system/NativeApplicationClass.h"
#include "api/natives/system/NativeApplicationObject.h"
#include "display/ScriptPlayer.h"
#include "media/sound/AudioQueueSoundMix.h"
#include "platform/host/foundation/Bundle.h"
#include "platform/ios/app/RootMovie.h"
#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/RuntimeSecurityHost.h"
#include "platform/ios/shell/TarnyxRuntime.h"
#include "player/core/PlayerSoundOutput.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/VMCore.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace platform {

namespace {

// The toplevel of the root movie's scripts, once its document object is there.
player::PlayerToplevel* rootToplevel(CTPlayer* player)
{
    display::ScriptPlayer* root = player ? player->levels : nullptr;
    vm::VMObject* document = root && root->displayObject() ? api::DisplayObject::of(root->displayObject()) : nullptr;
    return document ? static_cast<player::PlayerToplevel*>(document->toplevel()) : nullptr;
}

// The one application object of the root movie's scripts, once they made it.
api::NativeApplicationObject* applicationObject()
{
    TarnyxRuntime* runtime = TarnyxRuntime::current();
    auto* toplevel = rootToplevel(runtime ? runtime->player() : nullptr);
    if (!toplevel)
        return nullptr;
    auto* type = static_cast<api::NativeApplicationClass*>(toplevel->playerClass(api::PlayerApiFixtureBlock::ClassId::NativeApplication));
    return type && type->instance() ? static_cast<api::NativeApplicationObject*>(type->instance()) : nullptr;
}

} // namespace

void ApplicationServices::dispatchApplicationEvent(const std::string& type)
{
    api::NativeApplicationObject* application = applicationObject();
    if (!application)
        return;
    vm::VMCore* core = application->core();
    if (type == "status primary") {
        application->dispatchStatusEvent(core->internConstantString("status"), false, false, core->internConstantString("primary"),
                                         core->internConstantString("status"));
        return;
    }
    // The start-up's script errors ("error N") end its step silently: no listener hears them.
    for (const char* name : {"suspend", "exiting"}) {
        if (type == name) {
            application->dispatchSimpleEvent(core->internConstantString(name), false, false);
            return;
        }
    }
}

void ApplicationServices::dispatchInvoke(const std::vector<std::optional<std::string>>& arguments, const std::string& reason)
{
    api::NativeApplicationObject* application = applicationObject();
    if (!application)
        return;
    std::vector<const char*> values;
    for (const std::optional<std::string>& argument : arguments)
        values.push_back(argument ? argument->c_str() : nullptr);
    application->dispatchInvoke(values, reason.empty() ? nullptr : reason.c_str());
}

bool ApplicationServices::mixerExists()
{
    TarnyxRuntime* runtime = TarnyxRuntime::current();
    CTPlayer* player = runtime ? runtime->player() : nullptr;
    return player && player->soundOutput;
}

void ApplicationServices::setMixerBackgroundMode(bool background)
{
    TarnyxRuntime* runtime = TarnyxRuntime::current();
    CTPlayer* player = runtime ? runtime->player() : nullptr;
    if (player && player->soundOutput)
        player->soundOutput->setBackgroundMode(background);
}

void ApplicationServices::setSoundInactive(bool inactive)
{
    if (inactive)
        media::AudioQueueSoundMix::enterInactiveMode();
    else
        media::AudioQueueSoundMix::leaveInactiveMode();
}

bool ApplicationServices::loadApplicationDescriptor(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    CTAppDescriptor::activeDescriptor().applicationXml.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

void ApplicationServices::loadRootMovie(const std::string& url)
{
    if (!programRootMovie_.empty())
        return;
    const ns::Bundle* bundle = ns::Bundle::main();
    // Only the bundle's own files: "app:" paths that climb out of it are refused.
    const bool inBundle = RuntimeSecurityHost::matchesAppScheme(url) && url.find(':') == 3;
    std::optional<std::string> path =
        inBundle ? RuntimeSecurityHost::normalisedPath(url.substr(4, url.find_first_of("?#") - 4)) : std::nullopt;
    rootMovieBytes_.clear();
    if (!TarnyxRuntime::current() || !TarnyxRuntime::current()->player() || !bundle || !path) {
        rootMovieError_ = "the content '" + url + "' is not a file of the application's bundle";
        return;
    }
    rootMovieUrl_ = url;
    rootMovieFile_ = bundle->bundlePath() + *path;
    rootMovieError_.clear();
    if (!RootMovie::read(rootMovieFile_, rootMovieBytes_, rootMovieError_))
        rootMovieBytes_.clear();
}

bool ApplicationServices::loadExtensionLibrary(const std::string& url, const std::vector<uint8_t>& bytes)
{
    TarnyxRuntime* runtime = TarnyxRuntime::current();
    CTPlayer* player = runtime ? runtime->player() : nullptr;
    return player && player->loadLibraryMovie(url, bytes);
}

display::ScriptPlayer* ApplicationServices::playRootMovie(std::string& error)
{
    error = rootMovieError_;
    TarnyxRuntime* runtime = TarnyxRuntime::current();
    CTPlayer* player = runtime ? runtime->player() : nullptr;
    if (!error.empty() || rootMovieUrl_.empty() || !player)
        return nullptr;
    display::ScriptPlayer* root = RootMovie::load(*player, rootMovieBytes_, rootMovieFile_, error, rootMovieUrl_, true);
    player::PlayerToplevel* toplevel = root && initialWindowTitle_ ? rootToplevel(player) : nullptr;
    if (toplevel) {
        auto* type = static_cast<api::NativeWindowClass*>(toplevel->playerClass(api::PlayerApiFixtureBlock::ClassId::NativeWindow));
        CTPlayer::runEntry(player, [&] { type->makeInitialWindow(*initialWindowTitle_); });
    }
    return root;
}

void ApplicationServices::configureTelemetry(const std::string& key, const std::string& value)
{
    diag::TelemetryConfig::defaults().applySetting(key.c_str(), value.c_str());
}

} // namespace platform
