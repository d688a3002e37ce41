#pragma once

#include <optional>
#include <string>

namespace net {

// The URL of a connect, made whole against the URL of the content that connects: a known scheme
// (http, https, rtmp, rtmpt, rtmps, rtmfp, any letter case) or "http:" put in front; "//" starts
// an absolute URL; a path from "/" (after an optional ":port") takes the content's host
// ("localhost" for content from a file); a relative path is resolved against the content's folder,
// except for the server-connection schemes and content from a file. Nothing when it is not usable.
class NetConnectionUrl {
public:
    static std::optional<std::string> normalise(const std::string& url, const std::string& contentUrl);
    // The connect URL runs script where it is opened.
    static bool isFunctionUrl(const std::string& url);
    // The bare peer-to-peer scheme, a connection to no server.
    static bool isBarePeerToPeer(const std::string& url);
};

} // namespace net
