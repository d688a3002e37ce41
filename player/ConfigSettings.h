#pragma once

#include <cstdint>
#include <forward_list>
#include <mutex>
#include <optional>

#include "gc/CollectorSettings.h"
#include "player/SkellanString.h"

namespace player {

// Settings handed to the collector when it is made.
struct GCInitialSettings {
    std::uint32_t initialSize = 0;
    bool incremental = true;
    bool incrementalValidation = false;
    bool reserved = false;
    bool deferredReferenceCounting = true;

    gc::CollectorSettings collectorSettings() const
    {
        gc::CollectorSettings settings =
            gc::CollectorSettings::fromInitialSettings(initialSize, incremental, incrementalValidation, deferredReferenceCounting);
        settings.reservedFlagA = reserved;
        return settings;
    }
};

struct CacheSizes {
    std::uint16_t bindings = 32;
    std::uint16_t metadata = 1;
    std::uint16_t methods = 32;
};

// Settings handed to the player's VM core when it is made.
struct QvmCoreInitialSettings {
    std::uint32_t verboseFlags = 0;
    std::int32_t traceLevel = 0;
    bool allocationTracking = false;
    CacheSizes cacheSizes;
    std::int32_t executionMode = 2;
};

// What the caller knows of a security context when asking a setting query.
struct SecurityContextFacts {
    std::int32_t sandboxType = 0;
    bool inPrivilegedDomain = false;
};

// The values of "ov.cfg", "ovs.cfg" and "oem.cfg", each member holding its documented default
// until a file sets it. Lists keep the file's lines newest first.
struct ConfigSettings {
    using StringList = std::forward_list<SkellanString>;
    static constexpr std::int32_t kApplicationSandbox = 5;

    ConfigSettings();

    // "ov.cfg"
    bool policyFileLogAppend = false;
    bool policyFileLog = false;
    bool errorReportingEnable = false;
    bool securityDialogReportingEnable = false;
    std::int32_t traceOutputFileEnable = 0;
    SkellanString traceOutputFileName;
    bool traceOutputBuffered = false;
    std::int32_t maxWarnings = 100;
    std::optional<bool> gcStats;
    bool qs3Sampling = true;
    bool qs3AutoStartSampling = false;
    bool enableLeakFile = false;
    std::int32_t useBrokerProcess = 0;
    bool disableMulticoreRenderer = false;
    StringList preloadSwf;
    bool suppressDebuggerExceptionDialogs = false;
    bool kteShowFontFallbackEnable = false;
    std::int32_t kteShowFontFallbackColor = 0xff0000;

    // "ovs.cfg"
    SkellanString settingsPagesUrl;
    SkellanString settingsBaseUrl;
    SkellanString settingsHostSuffixes[2];
    bool avHardwareDisable = false;
    bool localFileReadDisable = false;
    StringList avHardwareEnabledDomains;
    bool rtmfpP2PDisable = false;
    SkellanString rtmfpTurnProxy;
    bool rtmfpGroupsDisable = false;
    bool hlsSecurityRestrictionDisable = false;
    std::uint8_t muteAccelerometer = 255;
    bool disableSockets = false;
    StringList enableSocketsTo;
    bool fileUploadDisable = false;
    bool fileDownloadDisable = false;
    StringList fileUploadEnabledDomains;
    StringList fileDownloadEnabledDomains;
    bool autoUpdateDisable = false;
    bool autoUpdateEnableForPreRelease = false;
    bool autoUpdateEnableForInternalSAU = false;
    bool silentAutoUpdateServerDomain = false;
    std::int32_t autoUpdateInterval = -1;
    SkellanString autoUpdateVersionUrl;
    SkellanString productDisabled;
    SkellanString productDownloadBaseUrl;
    std::int32_t localStorageLimit = 0;
    std::int32_t legacyDomainMatching = 0;
    bool fullScreenDisable = false;
    bool fullScreenInteractiveDisable = false;
    bool overrideUserInvokedActions = false;
    std::int32_t localFileLegacyAction = 0;
    bool allowUserLocalTrust = true;
    bool convert8kAnd16kAudio = false;
    bool fullFramerateWhenInvisible = false;
    std::int32_t thirdPartyStorage = 0;
    std::int32_t scriptStuckTimeoutMs = 0;
    bool disableDeviceFontEnumeration = false;
    SkellanString gcOption;
    SkellanString qs3VerboseWords;
    std::int32_t disableQvm1Loading = 0;
    std::int32_t assetCacheSizeMB = 0;
    bool assetCacheSizeSet = false;
    bool overrideGpuValidation = false;
    bool disableHardwareAcceleration = false;
    std::uint32_t enableFileLogging = 0;
    bool limitFramerate = true;
    std::int32_t networkRequestTimeoutMs = 0;
    bool disableHwVideoPlanes = false;
    bool enableSslV3 = false;

    // "oem.cfg"; heap limits are in 4 KB pages (0: the heap has none).
    std::int32_t screenDpi = 72;
    std::optional<std::uint32_t> heapSoftLimitPages;
    std::optional<std::uint32_t> heapHardLimitPages;
    bool adaptRateEnable = false;
    std::int32_t adaptRateMinRender = 500;
    std::int32_t adaptRateTrigger = 200;
    std::int32_t adaptRateMax = 100;
    std::int32_t gpuMinSizePixels = 0;
    SkellanString fullScreenExitMessage;

    GCInitialSettings gcSettings;
    QvmCoreInitialSettings qvmSettings;

    SkellanString configFolder;
    StringList systemTrustPaths;
    StringList userTrustPaths;
    bool trustDataRequested = false;
    bool trustStoreFlag = false;
    std::recursive_mutex settingsLock;

    bool isAVHardwareDisabled(const SecurityContextFacts* context) const;
    bool isLocalFileReadDisabled(const SecurityContextFacts* context) const;
    bool isFileUploadDisabled(const SecurityContextFacts* context) const;
    bool isFileDownloadDisabled(const SecurityContextFacts* context) const;
    bool isFullScreenDisabled(const SecurityContextFacts* context) const;
    bool isFullScreenInteractiveDisabled(const SecurityContextFacts* context) const;
    bool isDeviceFontEnumerationDisabled(const SecurityContextFacts* context) const;
    bool isFileUploadDomainEnabled(const char* domain) const;
    bool isFileDownloadDomainEnabled(const char* domain) const;
    // Debugger message dialogs stay hidden when the setting asks it or a non-root player runs.
    bool suppressDebuggerDialogs(bool runningCoreIsNonRootPlayer) const
    {
        return suppressDebuggerExceptionDialogs || runningCoreIsNonRootPlayer;
    }
    // 3 when the native path lies in a trusted location, else 0.
    int localTrustOf(const char* nativePath);
    bool readTrustStoreFlag();
};

}  // namespace player
