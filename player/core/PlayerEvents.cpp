// Platform events, media activity, the runtime version query and the capabilities server string.
#include "player/core/CorePlayer.h"

#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "player/ConfigSettings.h"
#include "player/LogFiles.h"
#include "player/SkellanString.h"
#include "player/core/CTGlobals.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/URLPolicy.h"
#include "player/core/UrlVariables.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace player {

namespace {

enum PlayerEvent : int32_t {
    kApplicationInactive = 3,
    kApplicationActive = 4,
    kScreenResolution = 9,
    kResume = 13,
};

constexpr int32_t kStreamActivity = 1;
constexpr const char* kPolicyFileLog = "policyfiles.txt";
constexpr int32_t kSoundActivity = 2;
// Kept unescaped in query values besides letters and digits.
constexpr const char* kUnreserved = "-_.~";

std::string replacedAll(std::string text, char from, const char* to)
{
    std::string out;
    for (char c : text) {
        if (c == from)
            out += to;
        else
            out += c;
    }
    return out;
}

const char* flag(bool value)
{
    return value ? "t" : "f";
}

// The host part of "scheme://host[:port]/...", empty when there is none.
std::string urlHost(const std::string& url)
{
    size_t start = url.find("://");
    if (start == std::string::npos)
        return std::string();
    start += 3;
    size_t end = url.find_first_of(":/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

double CorePlayer::framePeriod() const
{
    double period = framePeriodMs > 0 ? framePeriodMs : 1;
    if (streamFrameRateCap > 0 && period < 1000.0 / streamFrameRateCap)
        period = 1000.0 / streamFrameRateCap;
    return period;
}

void CorePlayer::handlePlayerEvent(int32_t event, const void* data)
{
    switch (event) {
    case kApplicationInactive:
        applicationInactive = true;
        if (pauseRequestBits & 1)
            throttle();
        return;
    case kApplicationActive:
        applicationInactive = false;
        return;
    case kScreenResolution:
        if (data)
            setScreenResolution(static_cast<const int32_t*>(data));
        return;
    case kResume:
        if (data)
            break;
        if (paused) {
            writeLogMessage(kLogPlayerLifeEvents, "Player kEventPlayerResume event [%s] non selective \r\n",
                            movieFileName().c_str());
            resume();
        }
        updateProcessActivity(activeStreamCount > 0 ? kStreamActivity : activeSoundCount > 0 ? kSoundActivity : 0);
        return;
    default:
        if (event < 5 || event > 13)
            return;
        break;
    }
    forwardPlayerEvent(event, data);
}

void CorePlayer::forwardPlayerEvent(int32_t event, const void* data)
{
    for (EventListener* listener : eventListeners)
        listener->playerEvent(event, data);
}

void CorePlayer::countActivity(bool starting, int32_t& counter, int32_t mode)
{
    if (starting)
        ++counter;
    else if (counter > 0)
        --counter;
    updateProcessActivity(counter == 0 ? 0 : mode);
}

void CorePlayer::countStream(bool starting)
{
    countActivity(starting, activeStreamCount, kStreamActivity);
    if (activeStreamCount > 0 && movieFrameRate() > kStreamFrameRateCap)
        streamFrameRateCap = kStreamFrameRateCap;
    else if (activeStreamCount == 0 && streamFrameRateCap != 0)
        streamFrameRateCap = 0;
    else
        return;
    stopFrameTimer();
    startMovieFrameTimer();
}

void CorePlayer::setStreamPlaying(bool active)
{
    if (!destroying)
        countStream(active);
}

void CorePlayer::countSound(bool starting)
{
    if (starting && throttled)
        unthrottle();
    else if (!starting && activeSoundCount == 1 && isPauseRequested() && !throttled)
        throttle();
    countActivity(starting, activeSoundCount, kSoundActivity);
}

bool CorePlayer::isRootFromVendorDomain() const
{
    // The domain itself or a host under it, reached over https: a name that merely ends in the
    // same letters is not, nor content anyone on the path could have changed.
    const bool secure = rootMovieUrl.size() > 6 && std::equal(rootMovieUrl.begin(), rootMovieUrl.begin() + 6, "https:",
                                                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return secure && hostInDomain(urlHost(rootMovieUrl), vendorDomain);
}

std::string CorePlayer::runtimeVersionQueryUrl(const std::string& applicationId) const
{
    std::string url = "https://" + updateServiceHost + "/tarnyx?version=" + percentEncoded(kVersionMarkerText, kUnreserved) +
                      "&appid=" + percentEncoded(applicationId, kUnreserved);
    std::error_code error;
    if (std::filesystem::is_directory(versionDirectory, error)) {
        url += "&update=t";
        if (hadPreviousVersion)
            url += "&lastVer=" + percentEncoded(previousVersion, kUnreserved);
    }
    return url;
}

void CorePlayer::checkRuntimeVersion()
{
    if (versionChecked)
        return;
    versionChecked = true;
    // The query tells a third party which application runs: only when a service is configured.
    if (updateServiceHost.empty() || versionFolder.empty() || !pingbackEnabled())
        return;
    std::string identifier = applicationIdentifier();
    if (identifier.empty())
        return;
    versionDirectory = versionFolder + "/" + identifier + "#tarnyxversion";
    std::error_code error;
    if (std::filesystem::exists(versionDirectory + "/" + kVersionMarkerText, error))
        return;
    hadPreviousVersion = false;
    if (std::filesystem::is_directory(versionDirectory, error)) {
        for (const auto& entry : std::filesystem::directory_iterator(versionDirectory, error)) {
            previousVersion = entry.path().filename().string();
            hadPreviousVersion = true;
            break;
        }
    }
    startRuntimeVersionQuery(runtimeVersionQueryUrl(identifier));
}

void CorePlayer::runtimeVersionQueryDone(int32_t httpStatus)
{
    if ((httpStatus != 200 && httpStatus != 404) || versionDirectory.empty())
        return;
    std::error_code error;
    std::filesystem::create_directories(versionDirectory, error);
    if (hadPreviousVersion && previousVersion != kVersionMarkerText)
        std::filesystem::remove(versionDirectory + "/" + previousVersion, error);
    std::ofstream marker(versionDirectory + "/" + kVersionMarkerText);
}

void CorePlayer::refreshCapabilities(Capabilities& capabilities) const
{
    if (const ConfigSettings* config = configuration()) {
        capabilities.avHardwareDisable = config->avHardwareDisable;
        capabilities.localFileReadDisable = config->localFileReadDisable;
        capabilities.screenDPI = uint32_t(config->screenDpi);
    }
}

void CorePlayer::buildServerString(Capabilities& c)
{
    std::string platformPart = replacedAll(platformServerString(swfVersion()), ' ', "%20");
    refreshCapabilities(c);
    std::string version = replacedAll(replacedAll(c.version, ',', "%2C"), ' ', "%20");
    std::string out;
    auto add = [&out](const char* key, const std::string& value) {
        if (!out.empty())
            out += '&';
        out += key;
        out += '=';
        out += value;
    };
    add("A", flag(c.hasAudio));
    add("SA", flag(c.hasStreamingAudio));
    add("SV", flag(c.hasStreamingVideo));
    add("EV", flag(c.hasEmbeddedVideo));
    add("MP3", flag(c.hasMP3));
    add("AE", flag(c.hasAudioEncoder));
    add("VE", flag(c.hasVideoEncoder));
    add("ACC", flag(c.hasAccessibility));
    add("PR", flag(c.hasPrinting));
    add("SP", flag(c.hasScreenPlayback));
    add("SB", flag(c.hasScreenBroadcast));
    add("DEB", flag(c.isDebugger));
    add("V", version + platformPart);
    add("PT", c.playerType);
    add("AVD", flag(c.avHardwareDisable));
    add("LFD", flag(c.localFileReadDisable));
    add("WD", flag(c.windowlessDisable));
    add("TLS", flag(c.hasTLS));
    add("ML", c.maxLevelIDC);
    add("DP", std::to_string(c.screenDPI));
    serverString = out;
}

void CorePlayer::setScreenResolution(const int32_t* size)
{
    // Second-generation content has no legacy globals to tell.
    if (rootMovieUrl.empty() || !movieContent_ || (levels && levels->isQS3()))
        return;
    LegacyRuntime& legacy = movieContent_->legacyRuntime();
    // The root movie's own context: its global object, not that of the code running now.
    LegacySecurityContext* running = legacy.securityContext;
    legacy.securityContext = nullptr;
    legacy::ScriptObject* global = legacy.getGlobalObject();
    legacy::ScriptObject* system = global ? legacy::LegacyContext::asObject(global->getMember("System")) : nullptr;
    legacy::ScriptObject* capabilitiesObject = system ? legacy::LegacyContext::asObject(system->getMember("capabilities")) : nullptr;
    if (capabilitiesObject) {
        capabilitiesObject->setMemberByName("screenResolutionX", legacy.number(size[0]), LegacyRuntime::kCapabilityAttributes);
        capabilitiesObject->setMemberByName("screenResolutionY", legacy.number(size[1]), LegacyRuntime::kCapabilityAttributes);
    }
    legacy.securityContext = running;
}

void CorePlayer::setCapabilityMembers(Capabilities& record, legacy::ScriptObject* object)
{
    refreshCapabilities(record);
    movieContent().legacyRuntime().setCapabilityMembers(record, serverString, object);
}

void CorePlayer::logSecurityWarning(int32_t kind, int32_t messageId, bool toLogFile, ...)
{
    if (!securityTextWanted(kind, toLogFile))
        return;
    int32_t prefixId = 0;
    switch (kind) {
    case 0:
        prefixId = 57;
        break;
    case 2:
        prefixId = 58;
        break;
    case 3:
        prefixId = 59;
        break;
    default:
        return;
    }
    const char* prefix = localizedText(prefixId);
    if (!prefix || !*prefix)
        return;
    SkellanString text(prefix);
    std::va_list arguments;
    va_start(arguments, toLogFile);
    if (const char* format = localizedText(messageId))
        text.appendFormatV(format, arguments);
    va_end(arguments);
    text.appendCString("\n");
    writeSecurityText(kind, toLogFile, text.text());
}

void CorePlayer::policyLog(int32_t level, const std::string& line)
{
    const bool toLogFile = globals_ && globals_->config && globals_->config->policyFileLog;
    if ((level == 0 || level == 2 || level == 3) && securityTextWanted(level, toLogFile))
        writeSecurityText(level, toLogFile, line.c_str());
}

bool CorePlayer::securityTextWanted(int32_t kind, bool toLogFile) const
{
    const bool reporting = globals_ && globals_->config && globals_->config->errorReportingEnable;
    // No debugger session can connect to this player, so a warning without the switch or the
    // log file goes nowhere.
    return (reporting && kind != 0) || toLogFile;
}

void CorePlayer::writeSecurityText(int32_t kind, bool toLogFile, const char* text)
{
    ConfigSettings* config = globals_ ? globals_->config : nullptr;
    if (config && config->errorReportingEnable && kind != 0)
        reportToStandardError(*config, "%s", text);
    if (toLogFile && globals_ && globals_->configFiles)
        appendToLogFile(*globals_->configFiles, kPolicyFileLog, text, false);
}

} // namespace player
