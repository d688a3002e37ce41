#include "player/ConfigReader.h"

#include <cstring>

#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"
#include "player/CStringFunctions.h"
#include "player/CTFileManager.h"
#include "player/ConfigSettings.h"
#include "player/LogFiles.h"
#include "player/SystemMemory.h"

namespace player {

namespace {

constexpr const char* kDefaultTraceFileName = "skellanlog.txt";
constexpr const char* kPolicyFileLogName = "policyfiles.txt";
constexpr std::uint32_t kNeverLoggedCategoryBit = 1u << 8;

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isLineEnd(char c)
{
    return c == '\0' || c == '\n' || c == '\r';
}

// The value position when the line starts with the key (any case), after the spaces and '='
// that separate them; null when the key does not match.
const char* valueAfter(const ConfigLine& line, const char* key)
{
    const char* value = skipPrefixNoCase(line.position, key);
    if (!value)
        return nullptr;
    while (*value == ' ' || *value == '=')
        ++value;
    return value;
}

bool readBool(const char* value)
{
    return *value == '1' || skipPrefix(value, "true") || skipPrefix(value, "yes");
}

// Decimal with an optional sign; blanks before it are skipped, but never a line end, so an
// empty value does not take the number of the next line.
std::int32_t readInt(const char* value)
{
    while (*value == ' ' || *value == '\t')
        ++value;
    if (*value == '+')
        ++value;
    return parseDecimalInteger(value);
}

std::int32_t readHex(const char* value)
{
    std::uint32_t result = 0;
    for (; isHexDigit(static_cast<unsigned char>(*value)); ++value)
        result = (result << 4) | static_cast<std::uint32_t>(hexDigitValue(static_cast<unsigned char>(*value)));
    return static_cast<std::int32_t>(result);
}

SkellanString readString(const char* value)
{
    const char* end = value;
    while (!isLineEnd(*end))
        ++end;
    while (end > value && end[-1] == ' ')
        --end;
    SkellanString result;
    result.assign(value, static_cast<std::int32_t>(end - value));
    return result;
}

void addToList(ConfigSettings::StringList& list, const char* value)
{
    list.push_front(readString(value));
}

// A trace file name stays inside the Logs folder: no separators, no parent references.
bool isAcceptableTraceFileName(const SkellanString& name)
{
    if (name.isEmpty() || findSubstring(name.text(), ".."))
        return false;
    for (const char* c = name.text(); *c; ++c) {
        if (!isLetter(*c) && !(*c >= '0' && *c <= '9') && *c != '-' && *c != '.' && *c != '_')
            return false;
    }
    return true;
}

bool endsWith(const SkellanString& text, const SkellanString& suffix)
{
    if (suffix.isEmpty() || text.length() < suffix.length())
        return false;
    return std::memcmp(text.text() + text.length() - suffix.length(), suffix.text(), static_cast<std::size_t>(suffix.length())) == 0;
}

void applySettingsHost(ConfigSettings& settings, const char* value)
{
    SkellanString host = readString(value);
    if (host.isEmpty())
        return;
    for (const char* c = host.text(); *c; ++c) {
        if (!isLetter(*c) && !(*c >= '0' && *c <= '9') && *c != '-' && *c != '.')
            return;
    }
    if (!endsWith(host, settings.settingsHostSuffixes[0]) && !endsWith(host, settings.settingsHostSuffixes[1]))
        return;
    settings.settingsPagesUrl.format("https://%s/skellanplayer/", host.text());
    settings.settingsBaseUrl.format("https://%s", host.text());
}

void appendJoined(SkellanString& list, const char* value, bool lowerCase)
{
    SkellanString entry = readString(value);
    if (lowerCase)
        entry.toLowerCase();
    if (list.length() > 0)
        list.appendChar(',');
    list.appendBytes(entry.text(), entry.length());
}

void appendDownloadBaseUrl(SkellanString& urls, const char* value)
{
    SkellanString entry = readString(value);
    if (!findChar(entry.text(), '['))
        urls.appendCString("[default]");
    urls.appendBytes(entry.text(), entry.length());
}

std::uint16_t readCacheSize(const char* value)
{
    return static_cast<std::uint16_t>(readInt(value));
}

std::int32_t secondsToMs(std::int32_t seconds)
{
    std::int64_t ms = static_cast<std::int64_t>(seconds) * 1000;
    if (ms > INT32_MAX)
        return INT32_MAX;
    if (ms < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(ms);
}

std::int32_t networkTimeoutMs(std::int32_t seconds)
{
    if (seconds < 1)
        return 1000;
    return seconds <= 30 ? seconds * 1000 : 30000;
}

// MB to 4 KB pages, bits 8-19 only (at most 4095 MB); 0 records the heap's current limit.
std::uint32_t heapLimitPages(std::int32_t megabytes, bool soft)
{
    std::uint32_t pages = (static_cast<std::uint32_t>(megabytes) * 256u) & 0xFFF00u;
    gc::GCHeap* heap = gc::GCHeap::instance();
    if (pages || !heap)
        return pages;
    if (soft)
        return static_cast<std::uint32_t>(heap->settings().softLimitPages);
    std::int64_t hard = heap->settings().hardLimit;
    return hard < 0 ? 0 : static_cast<std::uint32_t>(hard);
}

void joinPath(SkellanString& out, const SkellanString& folder, const char* name)
{
    out = folder;
    out.appendChar('/');
    out.appendCString(name);
}

void openTraceLog(ConfigSettings& settings, CTFileManager& files)
{
    SkellanString folder;
    if (!files.getLogsFolder(folder))
        return;
    const char* name = settings.traceOutputFileName.isEmpty() ? kDefaultTraceFileName : settings.traceOutputFileName.text();
    SkellanString path;
    joinPath(path, folder, name);
    files.redirectStandardError(path.text(), true);
}

}  // namespace

void handleUserConfigKey(ConfigSettings& s, const ConfigLine& line, void*)
{
    const char* v;
    if ((v = valueAfter(line, "PolicyFileLogAppend"))) {
        s.policyFileLogAppend = readBool(v);
    } else if ((v = valueAfter(line, "PolicyFileLog"))) {
        s.policyFileLog = readBool(v);
    } else if ((v = valueAfter(line, "ErrorReportingEnable"))) {
        s.errorReportingEnable = readBool(v);
    } else if ((v = valueAfter(line, "SecurityDialogReportingEnable"))) {
        s.securityDialogReportingEnable = readBool(v);
    } else if ((v = valueAfter(line, "TraceOutputFileEnable"))) {
        s.traceOutputFileEnable = readBool(v);
    } else if ((v = valueAfter(line, "TraceOutputFileName"))) {
        SkellanString name = readString(v);
        if (isAcceptableTraceFileName(name))
            s.traceOutputFileName = std::move(name);
    } else if ((v = valueAfter(line, "TraceOutputBuffered"))) {
        s.traceOutputBuffered = readBool(v);
    } else if ((v = valueAfter(line, "MaxWarnings"))) {
        s.maxWarnings = readInt(v);
    } else if ((v = valueAfter(line, "QS3Trace"))) {
        s.qvmSettings.traceLevel = readInt(v);
    } else if ((v = valueAfter(line, "GCStats"))) {
        s.gcStats = readBool(v);
    } else if ((v = valueAfter(line, "QS3Sampling"))) {
        s.qs3Sampling = readBool(v);
    } else if ((v = valueAfter(line, "QS3AutoStartSampling"))) {
        s.qs3AutoStartSampling = readBool(v);
    } else if ((v = valueAfter(line, "QS3AllocationTracking"))) {
        s.qvmSettings.allocationTracking = readBool(v);
    } else if ((v = valueAfter(line, "EnableIncrementalValidation"))) {
        s.gcSettings.incrementalValidation = readBool(v);
    } else if ((v = valueAfter(line, "DisableIncrementalGC"))) {
        s.gcSettings.incremental = !readBool(v);
    } else if ((v = valueAfter(line, "DisableDRC"))) {
        s.gcSettings.deferredReferenceCounting = !readBool(v);
    } else if ((v = valueAfter(line, "EnableLeakFile"))) {
        s.enableLeakFile = readBool(v);
    } else if ((v = valueAfter(line, "UseBrokerProcess"))) {
        s.useBrokerProcess = readInt(v);
    } else if ((v = valueAfter(line, "DisableMulticoreRenderer"))) {
        s.disableMulticoreRenderer = readBool(v);
    } else if ((v = valueAfter(line, "PreloadSwf"))) {
        addToList(s.preloadSwf, v);
    } else if ((v = valueAfter(line, "SuppressDebuggerExceptionDialogs"))) {
        s.suppressDebuggerExceptionDialogs = readBool(v);
    } else if ((v = valueAfter(line, "KTEShowFontFallbackEnable"))) {
        s.kteShowFontFallbackEnable = readBool(v);
    } else if ((v = valueAfter(line, "KTEShowFontFallbackColor"))) {
        s.kteShowFontFallbackColor = readHex(v);
    }
}

void handleAdminConfigKey(ConfigSettings& s, const ConfigLine& line, void*)
{
    const char* v;
    if ((v = valueAfter(line, "SettingsHost"))) {
        applySettingsHost(s, v);
    } else if ((v = valueAfter(line, "AVHardwareDisable"))) {
        s.avHardwareDisable = readBool(v);
    } else if ((v = valueAfter(line, "LocalFileReadDisable"))) {
        s.localFileReadDisable = readBool(v);
    } else if ((v = valueAfter(line, "AVHardwareEnabledDomain"))) {
        addToList(s.avHardwareEnabledDomains, v);
    } else if ((v = valueAfter(line, "RTMFPP2PDisable"))) {
        s.rtmfpP2PDisable = readBool(v);
    } else if ((v = valueAfter(line, "RTMFPTURNProxy"))) {
        s.rtmfpTurnProxy = readString(v);
    } else if ((v = valueAfter(line, "RTMFPGroupsDisable"))) {
        s.rtmfpGroupsDisable = readBool(v);
    } else if ((v = valueAfter(line, "HLSSecurityRestrictionDisable"))) {
        s.hlsSecurityRestrictionDisable = readBool(v);
    } else if ((v = valueAfter(line, "MuteAccelerometer"))) {
        s.muteAccelerometer = readBool(v);
    } else if ((v = valueAfter(line, "DisableSockets"))) {
        s.disableSockets = readBool(v);
    } else if ((v = valueAfter(line, "EnableSocketsTo"))) {
        addToList(s.enableSocketsTo, v);
    } else if ((v = valueAfter(line, "FileUploadDisable"))) {
        s.fileUploadDisable = readBool(v);
    } else if ((v = valueAfter(line, "FileDownloadDisable"))) {
        s.fileDownloadDisable = readBool(v);
    } else if ((v = valueAfter(line, "FileUploadEnabledDomain"))) {
        addToList(s.fileUploadEnabledDomains, v);
    } else if ((v = valueAfter(line, "FileDownloadEnabledDomain"))) {
        addToList(s.fileDownloadEnabledDomains, v);
    } else if ((v = valueAfter(line, "AutoUpdateDisable"))) {
        s.autoUpdateDisable = readBool(v);
    } else if ((v = valueAfter(line, "AutoUpdateEnableForPreRelease"))) {
        s.autoUpdateEnableForPreRelease = readBool(v);
    } else if ((v = valueAfter(line, "AutoUpdateEnableForInternalSAU"))) {
        s.autoUpdateEnableForInternalSAU = readBool(v);
    } else if ((v = valueAfter(line, "SilentAutoUpdateServerDomain"))) {
        s.silentAutoUpdateServerDomain = true;
    } else if ((v = valueAfter(line, "AutoUpdateInterval"))) {
        s.autoUpdateInterval = readInt(v);
    } else if ((v = valueAfter(line, "AutoUpdateVersionUrl"))) {
        s.autoUpdateVersionUrl = readString(v);
    } else if ((v = valueAfter(line, "ProductDisabled"))) {
        appendJoined(s.productDisabled, v, true);
    } else if ((v = valueAfter(line, "ProductDownloadBaseUrl"))) {
        appendDownloadBaseUrl(s.productDownloadBaseUrl, v);
    } else if ((v = valueAfter(line, "LocalStorageLimit"))) {
        std::int32_t limit = readInt(v);
        if (limit >= 0 && limit <= 5)
            s.localStorageLimit = limit;
    } else if ((v = valueAfter(line, "LegacyDomainMatching"))) {
        std::int32_t value = readInt(v);
        if (value == 1)
            s.legacyDomainMatching = 3;
        else if (value == 0)
            s.legacyDomainMatching = 2;
    } else if ((v = valueAfter(line, "FullScreenDisable"))) {
        s.fullScreenDisable = readBool(v);
    } else if ((v = valueAfter(line, "FullScreenInteractiveDisable"))) {
        s.fullScreenInteractiveDisable = readBool(v);
    } else if ((v = valueAfter(line, "OverrideUserInvokedActions"))) {
        s.overrideUserInvokedActions = readBool(v);
    } else if ((v = valueAfter(line, "LocalFileLegacyAction"))) {
        s.localFileLegacyAction = readBool(v) ? 3 : 2;
    } else if ((v = valueAfter(line, "AllowUserLocalTrust"))) {
        s.allowUserLocalTrust = readBool(v);
    } else if ((v = valueAfter(line, "Convert8kAnd16kAudio"))) {
        s.convert8kAnd16kAudio = readBool(v);
    } else if ((v = valueAfter(line, "FullFramerateWhenInvisible"))) {
        s.fullFramerateWhenInvisible = readBool(v);
    } else if ((v = valueAfter(line, "CacheSizeBindings"))) {
        s.qvmSettings.cacheSizes.bindings = readCacheSize(v);
    } else if ((v = valueAfter(line, "CacheSizeMethods"))) {
        s.qvmSettings.cacheSizes.methods = readCacheSize(v);
    } else if ((v = valueAfter(line, "CacheSizeMetadata"))) {
        s.qvmSettings.cacheSizes.metadata = readCacheSize(v);
    } else if ((v = valueAfter(line, "EnableIncrementalValidation"))) {
        s.gcSettings.incrementalValidation = readBool(v);
    } else if ((v = valueAfter(line, "DisableIncrementalGC"))) {
        s.gcSettings.incremental = !readBool(v);
    } else if ((v = valueAfter(line, "DisableDRC"))) {
        s.gcSettings.deferredReferenceCounting = !readBool(v);
    } else if ((v = valueAfter(line, "ThirdPartyStorage"))) {
        s.thirdPartyStorage = readBool(v) ? 1 : 2;
    } else if ((v = valueAfter(line, "ScriptStuckTimeout"))) {
        s.scriptStuckTimeoutMs = secondsToMs(readInt(v));
    } else if ((v = valueAfter(line, "DisableDeviceFontEnumeration"))) {
        s.disableDeviceFontEnumeration = readBool(v);
    } else if ((v = valueAfter(line, "QS3JIT"))) {
        std::int32_t value = readInt(v);
        s.qvmSettings.executionMode = value == 2 ? 1 : value == 0 ? 2 : 0;
    } else if ((v = valueAfter(line, "GCOption"))) {
        s.gcOption = readString(v);
    } else if ((v = valueAfter(line, "QS3Verbose"))) {
        if (readBool(v))
            s.qvmSettings.verboseFlags = 0xFFFFFFFFu;
        else
            s.qs3VerboseWords = readString(v);
    } else if ((v = valueAfter(line, "DisableQVM1Loading"))) {
        s.disableQvm1Loading = readBool(v) ? 1 : 2;
    } else if ((v = valueAfter(line, "AssetCacheSize"))) {
        s.assetCacheSizeMB = readInt(v);
        s.assetCacheSizeSet = true;
    } else if ((v = valueAfter(line, "OverrideGPUValidation"))) {
        s.overrideGpuValidation = readBool(v);
    } else if ((v = valueAfter(line, "DisableHardwareAcceleration"))) {
        s.disableHardwareAcceleration = readBool(v);
    } else if ((v = valueAfter(line, "EnableFileLogging"))) {
        s.enableFileLogging = static_cast<std::uint32_t>(readInt(v)) & ~kNeverLoggedCategoryBit;
    } else if ((v = valueAfter(line, "LimitFramerate"))) {
        s.limitFramerate = readBool(v);
    } else if ((v = valueAfter(line, "PreloadRobotSwf"))) {
        addToList(s.preloadSwf, v);
    } else if ((v = valueAfter(line, "NetworkRequestTimeout"))) {
        s.networkRequestTimeoutMs = networkTimeoutMs(readInt(v));
    } else if ((v = valueAfter(line, "DisableHWVideoPlanes"))) {
        s.disableHwVideoPlanes = readBool(v);
    } else if ((v = valueAfter(line, "enableSSLv3"))) {
        s.enableSslV3 = readBool(v);
    }
}

void handleOemConfigKey(ConfigSettings& s, const ConfigLine& line, void* user)
{
    const char* v;
    if ((v = valueAfter(line, "ScreenDPI"))) {
        s.screenDpi = readInt(v);
    } else if ((v = valueAfter(line, "HeapSoftLimit"))) {
        s.heapSoftLimitPages = heapLimitPages(readInt(v), true);
    } else if ((v = valueAfter(line, "HeapHardLimit"))) {
        s.heapHardLimitPages = heapLimitPages(readInt(v), false);
    } else if ((v = valueAfter(line, "AssetCacheSize"))) {
        std::int32_t size = readInt(v);
        if (!s.assetCacheSizeSet || size < s.assetCacheSizeMB)
            s.assetCacheSizeMB = size;
        s.assetCacheSizeSet = true;
    } else if ((v = valueAfter(line, "AdaptRateEnable"))) {
        s.adaptRateEnable = readBool(v);
    } else if ((v = valueAfter(line, "AdaptRateMinRender"))) {
        s.adaptRateMinRender = readInt(v);
    } else if ((v = valueAfter(line, "AdaptRateTrigger"))) {
        s.adaptRateTrigger = readInt(v);
    } else if ((v = valueAfter(line, "AdaptRateMax"))) {
        s.adaptRateMax = readInt(v);
    } else if ((v = valueAfter(line, "GPUMinSizePixels"))) {
        std::int32_t size = readInt(v);
        s.gpuMinSizePixels = size < 0 ? 0 : size;
    } else if ((v = valueAfter(line, "FullScreenExitMessage"))) {
        s.fullScreenExitMessage = readString(v);
    } else if (user) {
        const auto* options = static_cast<const ConfigReadOptions*>(user);
        if (options->platformOemHook)
            options->platformOemHook(line);
    }
}

bool readConfigFile(CTFileManager& files, const char* path, ConfigKeyHandler handler, ConfigSettings& settings, void* user)
{
    std::size_t length = 0;
    char* text = files.readTextFile(path, &length);
    if (!text)
        return false;
    const char* end = text + length;
    for (const char* c = text; c < end && *c;) {
        if (isLetter(*c))
            handler(settings, ConfigLine{c, text, length}, user);
        else if (*c != '#') {
            ++c;
            continue;
        }
        while (c < end && !isLineEnd(*c))
            ++c;
    }
    systemFree(text);
    return true;
}

void readConfigFiles(ConfigSettings& settings, CTFileManager& files, const ConfigReadOptions& options)
{
    SkellanString folder;
    if (!files.applicationFolder(folder) || !folder.text())
        return;
    SkellanString path;
    if (options.debuggerMode) {
        joinPath(path, folder, "ov.cfg");
        readConfigFile(files, path.text(), handleUserConfigKey, settings, nullptr);
        if (settings.errorReportingEnable || settings.traceOutputFileEnable)
            openTraceLog(settings, files);
        if (settings.policyFileLog && !settings.policyFileLogAppend)
            appendToLogFile(files, kPolicyFileLogName, "", true);
    }
    joinPath(path, folder, "ovs.cfg");
    readConfigFile(files, path.text(), handleAdminConfigKey, settings, nullptr);
    joinPath(path, folder, "oem.cfg");
    readConfigFile(files, path.text(), handleOemConfigKey, settings, const_cast<ConfigReadOptions*>(&options));
    settings.configFolder = folder;
}

}  // namespace player
