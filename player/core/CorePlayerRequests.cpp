// Requests of the script bridge turned into the player's URL requests.
#include "player/core/CorePlayer.h"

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

} // namespace player
