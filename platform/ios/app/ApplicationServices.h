#pragma once

#include "platform/ios/shell/RuntimeServices.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace display {
class ScriptPlayer;
}

namespace platform {

// The program's runtime services. The application object's events and invokes reach the root
// movie's script once its script has made the object; before that nothing hears them. The
// descriptor is the bundle's file. Parts not built yet change nothing: there is no telemetry
// session (a connection only), security context of the runtime's own, native window list or
// application descriptor object. The root content is the bundle's file the descriptor names,
// unless the program gives the root movie itself.
class ApplicationServices final : public RuntimeServices
{
public:
    // The program plays a movie file of its own choice (empty: none): the runtime's load of its
    // content only notes the request, and the content's version is that file's.
    void setProgramRootMovie(const std::string& file) { programRootMovie_ = file; }
    // The content the runtime asked for, read at launch, becomes level 0 once the run's services
    // are attached to the player, so that its first frame already reaches them; null when there
    // is none, with the reason in `error` (empty when the runtime asked for none).
    display::ScriptPlayer* playRootMovie(std::string& error);
    // The bundle's file of that content; empty when the runtime asked for none.
    const std::string& rootMovieFile() const { return rootMovieFile_; }

    void dispatchApplicationEvent(const std::string& type) override;
    void dispatchInvoke(const std::vector<std::optional<std::string>>& arguments, const std::string& reason) override;
    void setAutoExit(bool) override {}
    // The mixer is the runtime player's sound output.
    bool mixerExists() override;
    void setMixerBackgroundMode(bool background) override;
    void setSoundInactive(bool inactive) override;
    // A companion app's setting: the process-wide telemetry defaults players start from.
    void configureTelemetry(const std::string& key, const std::string& value) override;
    void createSecurityContext(const std::string&, int32_t, const std::string&) override {}
    bool loadApplicationDescriptor(const std::string& path) override;
    void setApplicationIdentity(const std::string&, const std::string&) override {}
    // An "app:" URL: its file in the bundle is read now and played by playRootMovie.
    void loadRootMovie(const std::string& url) override;
    bool loadExtensionLibrary(const std::string& url, const std::vector<uint8_t>& bytes) override;
    // The window is made once the root movie's script is there, by playRootMovie, unless its
    // script made one first.
    void createInitialWindow(const std::string& title) override { initialWindowTitle_ = title; }
    std::string programRootMovie() override { return programRootMovie_; }

private:
    std::string programRootMovie_;
    std::string rootMovieUrl_;
    std::string rootMovieFile_;
    std::vector<uint8_t> rootMovieBytes_;
    std::string rootMovieError_;
    std::optional<std::string> initialWindowTitle_;
};

} // namespace platform
