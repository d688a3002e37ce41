#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The runtime services the shell calls that live in other subsystems: the application object,
// the sound mixer, telemetry, the extension host, security contexts and the root movie's load.
// Until those are built here, the recording services below stand in for them.
class RuntimeServices
{
public:
    virtual ~RuntimeServices() = default;

    // "activate", "deactivate", "suspend", "exiting" on the application object.
    virtual void dispatchApplicationEvent(const std::string& type) = 0;
    // An invoke event; an empty reason is no reason.
    virtual void dispatchInvoke(const std::vector<std::string>& arguments, const std::string& reason) = 0;
    virtual void setAutoExit(bool autoExit) = 0;
    virtual void notifyPlayerEvent(int32_t event) = 0;
    virtual bool mixerExists() = 0;
    virtual void setMixerBackgroundMode(bool background) = 0;
    virtual int32_t playingSoundCount() = 0;
    virtual bool locationUpdatesActive() = 0;
    virtual void configureTelemetry(const std::string& key, const std::string& value) = 0;
    virtual void registerExtension(const std::string& id, const std::string& folder) = 0;
    virtual void createSecurityContext(const std::string& url, int32_t contentVersion, const std::string& sandbox) = 0;
    // The descriptor XML handed to the script engine; false when it cannot be read.
    virtual bool loadApplicationDescriptor(const std::string& path) = 0;
    virtual void setApplicationIdentity(const std::string& appId, const std::string& runtimeVersion) = 0;
    virtual void loadRootMovie(const std::string& url) = 0;
    virtual void createInitialWindow(const std::string& title) = 0;
};

// Records every call as one line ("invoke standard a b", "event suspend"), with answers a test
// can set.
class RecordingRuntimeServices final : public RuntimeServices
{
public:
    std::vector<std::string> calls;
    bool mixer = false;
    int32_t playingSounds = 0;
    bool locationActive = false;
    bool descriptorReadable = true;

    void dispatchApplicationEvent(const std::string& type) override { calls.push_back("event " + type); }
    void dispatchInvoke(const std::vector<std::string>& arguments, const std::string& reason) override;
    void setAutoExit(bool autoExit) override { calls.push_back(std::string("autoExit ") + (autoExit ? "1" : "0")); }
    void notifyPlayerEvent(int32_t event) override { calls.push_back("playerEvent " + std::to_string(event)); }
    bool mixerExists() override { return mixer; }
    void setMixerBackgroundMode(bool background) override
    {
        calls.push_back(std::string("mixerBackground ") + (background ? "1" : "0"));
    }
    int32_t playingSoundCount() override { return playingSounds; }
    bool locationUpdatesActive() override { return locationActive; }
    void configureTelemetry(const std::string& key, const std::string& value) override
    {
        calls.push_back("telemetry " + key + "=" + value);
    }
    void registerExtension(const std::string& id, const std::string& folder) override
    {
        calls.push_back("extension " + id + " " + folder);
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
    void setApplicationIdentity(const std::string& appId, const std::string& runtimeVersion) override
    {
        calls.push_back("identity " + appId + " " + runtimeVersion);
    }
    void loadRootMovie(const std::string& url) override { calls.push_back("load " + url); }
    void createInitialWindow(const std::string& title) override { calls.push_back("window " + title); }
};

} // namespace platform
