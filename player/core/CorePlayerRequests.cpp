// Requests of the script bridge turned into the player's URL requests.
#include "player/core/CorePlayer.h"

#include "display/ScriptPlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/URLRequest.h"
#include "player/core/script/PlayerSystemServices.h"

namespace player {

bool CorePlayer::addNavigationRequest(const NavigationRequest& navigation)
{
    auto* request = new URLRequest(this);
    request->url = navigation.url;
    request->target = navigation.window;
    if (navigation.hasBody)
        request->postData = navigation.body;
    request->flags = navigation.method == NavigationRequest::kPost ? URLRequest::methodPost : URLRequest::methodGet;
    request->headers = navigation.headers;
    request->securityContext = navigation.requester;
    request->privileged = navigation.privileged;
    // Queued now, opened at the next frame: a navigation asked for inside a user event stays the user's.
    request->userInitiated = handlingUserEvent;
    return addUrlRequest(request);
}

void CorePlayer::callOnDataUndefined(legacy::ScriptObject* target)
{
    if (target && !destroying)
        movieContent().legacyRuntime().callWithArguments(target, "onData", {legacy::ScriptAtom::undefined()});
}

void CorePlayer::callHttpStatus(display::ScriptPlayer* target, int32_t status)
{
    auto* receiver = static_cast<legacy::ScriptObject*>(target ? target->dataReceiver() : nullptr);
    if (!receiver || destroying)
        return;
    LegacyRuntime& runtime = movieContent().legacyRuntime();
    runtime.callWithArguments(receiver, "onHTTPStatus", {runtime.number(status)});
}

} // namespace player
