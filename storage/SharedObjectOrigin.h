#pragma once

#include <string>

namespace storage {

// The application sandbox's storage: every object of the application lives under
// <application support>/<application id>[.<publisher id>]/Local Store.
struct SharedObjectSandbox
{
    std::string applicationId;
    std::string publisherId;
    // The key prefix names the application (the running code's compatibility switch).
    bool keyNamesApplication = true;
};

// What the store needs to know of the security context of the movie that asks.
struct SharedObjectOrigin
{
    enum class Sandbox { remote, localWithFile, localWithNetwork, localTrusted, application };

    std::string url;
    // The URL that identifies the movie for remote URIs; the movie's URL when empty.
    std::string identityUrl;
    Sandbox sandbox = Sandbox::remote;
    bool trusted = false;
    // Domain directories use the exact host instead of its last two labels.
    bool exactDomain = false;
    // Null: no sandbox storage base, the documents roots are used.
    const SharedObjectSandbox* applicationSandbox = nullptr;
    // The player's network mode is not "none".
    bool networkingAllowed = true;
    bool thirdPartyStorageAllowed = true;
};

} // namespace storage
