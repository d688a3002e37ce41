#include "net/FileReferenceManager.h"

#include "net/security/UrlResolution.h"
#include "player/ConfigSettings.h"

namespace net {

bool FileReferenceManager::prohibits(Prohibition kind, const std::string& callerUrl) const
{
    const player::ConfigSettings* config = configuration_ ? configuration_() : nullptr;
    if (!config)
        return false;
    // Content without a host (a local file) is in no exception list, even one with an empty line.
    auto domain = [&callerUrl]() -> std::string {
        UrlResolution resolved;
        resolved.set(callerUrl, nullptr, false);
        return resolved.hostName();
    };
    auto listed = [](const std::string& host, bool (player::ConfigSettings::*enabled)(const char*) const,
                     const player::ConfigSettings& settings) {
        return !host.empty() && (settings.*enabled)(host.c_str());
    };
    switch (kind) {
    case Prohibition::kLocalRead:
        return config->localFileReadDisable;
    case Prohibition::kUpload:
        return config->fileUploadDisable && !listed(domain(), &player::ConfigSettings::isFileUploadDomainEnabled, *config);
    case Prohibition::kDownload:
        return config->fileDownloadDisable && !listed(domain(), &player::ConfigSettings::isFileDownloadDomainEnabled, *config);
    case Prohibition::kSave:
        return config->fileDownloadDisable;
    }
    return false;
}

} // namespace net
