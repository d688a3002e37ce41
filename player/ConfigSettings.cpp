#include "player/ConfigSettings.h"

#include <cstring>

#include "player/CStringFunctions.h"

namespace player {

namespace {

bool isExempt(const SecurityContextFacts* context)
{
    return context && (context->sandboxType == ConfigSettings::kApplicationSandbox || context->inPrivilegedDomain);
}

bool listContainsNoCase(const ConfigSettings::StringList& list, const char* text)
{
    if (!text)
        return false;
    for (const SkellanString& entry : list) {
        if (equalsNoCase(entry.text(), text))
            return true;
    }
    return false;
}

bool pathWithin(const char* path, const SkellanString& entry)
{
    if (!path || !entry.text())
        return false;
    if (std::strcmp(path, entry.text()) == 0)
        return true;
    auto length = static_cast<std::size_t>(entry.length());
    return std::strlen(path) > length && std::strncmp(path, entry.text(), length) == 0 && path[length] == '/';
}

bool anyPathWithin(const ConfigSettings::StringList& list, const char* path)
{
    for (const SkellanString& entry : list) {
        if (pathWithin(path, entry))
            return true;
    }
    return false;
}

}  // namespace

ConfigSettings::ConfigSettings()
{
    settingsPagesUrl.assignCString("https://settings.skellan.example/skellanplayer/");
    settingsBaseUrl.assignCString("https://settings.skellan.example");
    settingsHostSuffixes[0].assignCString(".skellan.example");
    settingsHostSuffixes[1].assignCString(".skellanplayer.example");
}

bool ConfigSettings::isAVHardwareDisabled(const SecurityContextFacts* context) const
{
    return avHardwareDisable && !isExempt(context);
}

bool ConfigSettings::isLocalFileReadDisabled(const SecurityContextFacts* context) const
{
    return localFileReadDisable && !isExempt(context);
}

bool ConfigSettings::isFileUploadDisabled(const SecurityContextFacts* context) const
{
    return fileUploadDisable && !isExempt(context);
}

bool ConfigSettings::isFileDownloadDisabled(const SecurityContextFacts* context) const
{
    return fileDownloadDisable && !isExempt(context);
}

bool ConfigSettings::isFullScreenDisabled(const SecurityContextFacts* context) const
{
    return fullScreenDisable && !isExempt(context);
}

bool ConfigSettings::isFullScreenInteractiveDisabled(const SecurityContextFacts* context) const
{
    return fullScreenInteractiveDisable && !isExempt(context);
}

bool ConfigSettings::isDeviceFontEnumerationDisabled(const SecurityContextFacts* context) const
{
    return disableDeviceFontEnumeration && !isExempt(context);
}

bool ConfigSettings::isFileUploadDomainEnabled(const char* domain) const
{
    return listContainsNoCase(fileUploadEnabledDomains, domain);
}

bool ConfigSettings::isFileDownloadDomainEnabled(const char* domain) const
{
    return listContainsNoCase(fileDownloadEnabledDomains, domain);
}

int ConfigSettings::localTrustOf(const char* nativePath)
{
    std::lock_guard<std::recursive_mutex> guard(settingsLock);
    trustDataRequested = true;
    if (anyPathWithin(systemTrustPaths, nativePath) || (allowUserLocalTrust && anyPathWithin(userTrustPaths, nativePath)))
        return 3;
    return 0;
}

bool ConfigSettings::readTrustStoreFlag()
{
    std::lock_guard<std::recursive_mutex> guard(settingsLock);
    trustDataRequested = true;
    return trustStoreFlag;
}

}  // namespace player
