#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class CTAppDescriptor;
class CTPlayer;
class RuntimeServices;
class TarnyxRuntime;

// Starts the application's root content: content URL and security context, the movie version
// check with the content API level, the native extensions, the initial window and the load;
// later the initial invoke with the launch arguments, URL or notification.
class InitialContent
{
public:
    static constexpr int32_t kVersionRefusedError = 3311;

    // 1 for a namespace outside the table of descriptor versions.
    static int32_t apiLevelForNamespace(const std::string& namespaceUri);
    // The version byte of a movie file ("FWS", "CWS" or "ZWS" prefix), or -1.
    static int32_t readMovieVersion(const std::string& path);
    // The launch arguments after the first "--".
    static std::vector<std::string> invokeArguments(const std::vector<std::string>& args);

    // Steps up to the load. False with error 3311 when the movie version is refused: then no
    // extension, window or load is started.
    static bool start(CTAppDescriptor& descriptor, TarnyxRuntime& runtime, int32_t& error);
    // The initial invoke, once, when the root movie first becomes playable.
    static void initialInvoke(CTAppDescriptor& descriptor, CTPlayer& player, RuntimeServices& services);
};

} // namespace platform
