#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace extensions {

// One platform entry of an extension descriptor.
struct CTExtensionPlatform
{
    explicit CTExtensionPlatform(std::string name) : platformName(std::move(name)) {}

    std::string platformName;
    std::optional<std::string> nativeLibrary;
    std::optional<std::string> initializerName;
    std::optional<std::string> finalizerName;
    bool extIsAppDeployed = false;
};

// The extension an application uses, with the platform entry chosen for this device.
struct ExtensionInfo
{
    std::string extensionId;
    std::string nativeLibName;
    std::string initializerName;
    std::optional<std::string> finalizerName;
    std::string platformName;
    bool isAppDeployed = false;
};

// A parsed extension.xml. Only the platform list is used; the namespace, id and version texts are
// kept as read.
class CTExtensionDescriptor
{
public:
    static constexpr const char* kDevicePlatform = "iPhone-ARM";

    // Null with a one-line reason when the file cannot be read or is not well-formed XML.
    static std::unique_ptr<CTExtensionDescriptor> initWithContentsOfFile(const std::string& path, std::string& problem);
    static std::unique_ptr<CTExtensionDescriptor> initWithText(const std::string& xml, std::string& problem);

    // The entry named for this device, else the last "default" one; null when there is neither.
    const CTExtensionPlatform* choosePlatform() const;
    // The chosen entry as the record the host loads, under the id the application lists.
    std::optional<ExtensionInfo> extensionInfo(const std::string& listedId) const;

    std::string namespaceURI;
    std::string extensionId;
    std::string versionNumber;
    std::vector<CTExtensionPlatform> platformInfoArray;
};

} // namespace extensions
