#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The runtime services the shell calls that live above it or are not built yet: the application
// object and the descriptor given to the script engine, the mixer's background mode, telemetry,
// security contexts, the initial window and the root movie's load. The program implements them
// (ApplicationServices); tests record them.
class RuntimeServices
{
public:
    virtual ~RuntimeServices() = default;

    // "suspend" and "exiting" on the application object ("activate" and "deactivate" come with the
    // player's activation); "status primary" is the initial invoke's status event, "error N" the
    // script error N the start-up throws.
    virtual void dispatchApplicationEvent(const std::string& type) = 0;
    // An invoke event; an empty reason is no reason, an absent argument is null.
    virtual void dispatchInvoke(const std::vector<std::optional<std::string>>& arguments, const std::string& reason) = 0;
    virtual void setAutoExit(bool autoExit) = 0;
    virtual bool mixerExists() = 0;
    virtual void setMixerBackgroundMode(bool background) = 0;
    // The application resigned (true) or regained (false) active: the mixers buffer deeper meanwhile.
    virtual void setSoundInactive(bool inactive) = 0;
    virtual void configureTelemetry(const std::string& key, const std::string& value) = 0;
    virtual void createSecurityContext(const std::string& url, int32_t contentVersion, const std::string& sandbox) = 0;
    // The descriptor XML handed to the script engine; false when it cannot be read.
    virtual bool loadApplicationDescriptor(const std::string& path) = 0;
    virtual void setApplicationIdentity(const std::string& appId, const std::string& runtimeVersion) = 0;
    virtual void loadRootMovie(const std::string& url) = 0;
    // A native extension's script library as the hidden movie of the URL, at once; false when
    // its bytes are no movie.
    virtual bool loadExtensionLibrary(const std::string& url, const std::vector<uint8_t>& bytes) = 0;
    virtual void createInitialWindow(const std::string& title) = 0;
    // The file the program plays in place of the descriptor's content; empty when there is none.
    virtual std::string programRootMovie() = 0;
};

// Records every call as one line ("invoke standard a b", "event suspend"; a null argument is
// "null"), with answers a test can set.
class RecordingRuntimeServices final : public RuntimeServices
{
public:
    std::vector<std::string> calls;
    bool mixer = false;
    bool descriptorReadable = true;
    bool librariesLoad = true;
    std::string programMovie;

    void dispatchApplicationEvent(const std::string& type) override { calls.push_back("event " + type); }
    void dispatchInvoke(const std::vector<std::optional<std::string>>& arguments, const std::string& reason) override;
    void setAutoExit(bool autoExit) override { calls.push_back(std::string("autoExit ") + (autoExit ? "1" : "0")); }
    bool mixerExists() override { return mixer; }
    void setMixerBackgroundMode(bool background) override
    {
        calls.push_back(std::string("mixerBackground ") + (background ? "1" : "0"));
    }
    void setSoundInactive(bool inactive) override { calls.push_back(std::string("soundInactive ") + (inactive ? "1" : "0")); }
    void configureTelemetry(const std::string& key, const std::string& value) override
    {
        calls.push_back("telemetry " + key + "=" + value);
    }
    void createSecurityContext(const std::string& url, int32_t contentVersion, const std::string& sandbox) override
    {
        calls.push_back("securityContext " + url + " " + std::to_string(contentVersion) + " " + sandbox);
    }
    bool loadApplicationDescriptor(const std::string& path) override
    {
        calls.push_back("descriptor " + path);
        return descriptorReadable;
    }
    std::string programRootMovie() override { return programMovie; }
    void setApplicationIdentity(const std::string& appId, const std::string& runtimeVersion) override
    {
        calls.push_back("identity " + appId + " " + runtimeVersion);
    }
    void loadRootMovie(const std::string& url) override { calls.push_back("load " + url); }
    bool loadExtensionLibrary(const std::string& url, const std::vector<uint8_t>& bytes) override
    {
        calls.push_back("library " + url + " " + std::string(bytes.begin(), bytes.end()));
        return librariesLoad;
    }
    void createInitialWindow(const std::string& title) override { calls.push_back("window " + title); }
};

} // namespace platform
