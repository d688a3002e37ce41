#pragma once

#include <cstdint>
#include <string>

namespace player {

class NetworkServices;

// URL text rules of the player's URL policy; all prefix tests ignore ASCII case.

// The text after any leading "pcast:", "feed:", "jar:" and "blob:".
const char* skipWrapperSchemes(const char* url);
// javascript:, vbscript:, data: and host-command URLs, also behind "pcast:", "feed:", "jar:" or "blob:".
bool isScriptUrl(const std::string& url);
// The empty target, "_self", "_parent" and "_top".
bool isSameWindowTarget(const std::string& target);
bool isPrintUrl(const std::string& url);
// Begins with "http://", "https://", "ftp://" or "rtmp://".
bool isNetworkUrl(const std::string& url);
// "%XX" escapes decoded; a '%' without two hex digits stays.
std::string percentDecoded(const std::string& text);
// True when the text begins with the prefix, ignoring ASCII case.
bool startsWithNoCase(const std::string& text, const char* prefix);

// The origin of a URL for comparisons: the host of a network URL (IP literals canonical; in
// legacy mode the first label of a host of three or more labels dropped), else the URL itself.
std::string normalizeOriginUrl(NetworkServices& network, const std::string& url, bool exact);
bool sameOrigin(NetworkServices& network, const std::string& a, const std::string& b, bool exact);
bool sameOriginOrSocket(NetworkServices& network, const std::string& a, const std::string& b, bool exact);
// The URLs name different files after %-decoding, trailing '/' and case are set aside.
bool urlsDiffer(const std::string& a, const std::string& b);

// The level a "_level<N>" target names, or -1 when it names none.
int32_t levelOfTargetName(const std::string& target);

// A host belongs to a domain when it is the domain or ends in "." followed by it.
bool hostInDomain(const std::string& host, const std::string& domain);

} // namespace player
