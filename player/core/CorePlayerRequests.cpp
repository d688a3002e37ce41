// Requests of the script bridge turned into the player's URL requests.
#include "player/core/CorePlayer.h"

#include "display/ScriptPlayer.h"
#include "legacy/HeldValue.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/NetworkServices.h"
#include "player/core/RemotingConnection.h"
#include "player/core/URLRequest.h"

#include <cstring>
#include <vector>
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
    if (!target || destroying)
        return;
    LegacyRuntime& runtime = movieContent().legacyRuntime();
    // A remoting request the security checks stopped: its connection hears why.
    if (RemotingConnection* remoting = target->kind() == legacy::ScriptObject::kRemotingCall ? runtime.remotingAnswering(target) : nullptr)
        remoting->failAnswer(target, 0, true);
    else
        runtime.callWithArguments(target, "onData", {legacy::ScriptAtom::undefined()});
}

void CorePlayer::callLoadListener(LoaderListener& listener, const char* method, display::ScriptPlayer* target, const char* code,
                                  int64_t first, int64_t second)
{
    legacy::ScriptObject* loader = listener.object;
    if (!loader || destroying)
        return;
    LegacyRuntime& runtime = movieContent().legacyRuntime();
    display::SObject* clip = target ? target->displayObject() : nullptr;
    // Before a new level's movie has its root clip, listeners are told the target by its name.
    const std::string name = listener.path.empty() ? "_level" + std::to_string(listener.level) : listener.path;
    legacy::HeldValues arguments(runtime.context(), {clip ? runtime.displayObjectValue(clip) : runtime.string(name.c_str())});
    if (std::strcmp(method, "onLoadProgress") == 0) {
        arguments.push_back(runtime.number(double(first)));
        arguments.push_back(runtime.number(double(second)));
    } else if (code) {
        arguments.push_back(runtime.string(code));
        arguments.push_back(runtime.number(double(first)));
    } else if (std::strcmp(method, "onLoadStart") != 0) {
        arguments.push_back(runtime.number(double(first)));
    }
    legacy::ScriptAtom listenersValue;
    legacy::ScriptObject* listeners =
        runtime.getMemberByName(loader, "_listeners", listenersValue) ? legacy::LegacyContext::asObject(listenersValue) : nullptr;
    if (!listeners)
        return;
    // A listener that removes itself while it hears the event does not make the next one miss it.
    legacy::HeldValues heard(runtime.context());
    for (int32_t i = 0; i < listeners->getLength(); ++i)
        heard.push_back(listeners->getIndexedMember(i));
    for (legacy::ScriptAtom element : heard)
        runtime.callWithArguments(runtime.atomToObject(element), method, arguments);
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
