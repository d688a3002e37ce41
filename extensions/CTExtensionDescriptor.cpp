#include "extensions/CTExtensionDescriptor.h"

#include "platform/host/foundation/XmlParser.h"

#include <fstream>
#include <iterator>

namespace extensions {

namespace {

std::string localName(const std::string& name)
{
    size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string prefixOf(const std::string& name)
{
    size_t colon = name.find(':');
    return colon == std::string::npos ? std::string() : name.substr(0, colon);
}

// Element handling of the descriptor: the current element's text fills the field of its name;
// entries outside their parent are dropped.
class DescriptorReader final : public platform::ns::XmlParser::Delegate
{
public:
    explicit DescriptorReader(CTExtensionDescriptor& descriptor) : descriptor_(descriptor) {}

    void startElement(const std::string& name, const platform::ns::XmlParser::Attributes& attributes) override
    {
        currentElement_ = localName(name);
        if (currentElement_ == "extension") {
            std::string wanted = prefixOf(name).empty() ? "xmlns" : "xmlns:" + prefixOf(name);
            for (const auto& [attribute, value] : attributes) {
                if (attribute == wanted)
                    descriptor_.namespaceURI = value;
            }
        } else if (currentElement_ == "platforms") {
            platforms_.emplace();
        } else if (currentElement_ == "platform") {
            std::string platformName;
            for (const auto& [attribute, value] : attributes) {
                if (localName(attribute) == "name")
                    platformName = value;
            }
            currentPlatform_.emplace(platformName);
        } else if (currentElement_ == "applicationDeployment" && currentPlatform_) {
            currentPlatform_->extIsAppDeployed = true;
        } else if (currentElement_ == "deviceDeployment" && currentPlatform_) {
            currentPlatform_->extIsAppDeployed = false;
        }
    }

    void endElement(const std::string& name) override
    {
        currentElement_.clear();
        if (localName(name) == "platform" && currentPlatform_) {
            if (platforms_)
                platforms_->push_back(std::move(*currentPlatform_));
            currentPlatform_.reset();
        }
    }

    // Each piece of text replaces the previous one, untrimmed.
    void characters(const std::string& text) override
    {
        if (currentElement_ == "id") {
            descriptor_.extensionId = text;
        } else if (currentElement_ == "versionNumber") {
            descriptor_.versionNumber = text;
        } else if (currentPlatform_) {
            if (currentElement_ == "initializer")
                currentPlatform_->initializerName = text;
            else if (currentElement_ == "finalizer")
                currentPlatform_->finalizerName = text;
            else if (currentElement_ == "nativeLibrary")
                currentPlatform_->nativeLibrary = text;
        }
    }

    void finish()
    {
        if (platforms_)
            descriptor_.platformInfoArray = std::move(*platforms_);
    }

private:
    CTExtensionDescriptor& descriptor_;
    std::string currentElement_;
    std::optional<std::vector<CTExtensionPlatform>> platforms_;
    std::optional<CTExtensionPlatform> currentPlatform_;
};

} // namespace

std::unique_ptr<CTExtensionDescriptor> CTExtensionDescriptor::initWithContentsOfFile(const std::string& path,
                                                                                     std::string& problem)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = path + ": cannot be read";
        return nullptr;
    }
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        problem = path + ": cannot be read";
        return nullptr;
    }
    auto descriptor = initWithText(xml, problem);
    if (!descriptor)
        problem = path + ": " + problem;
    return descriptor;
}

std::unique_ptr<CTExtensionDescriptor> CTExtensionDescriptor::initWithText(const std::string& xml, std::string& problem)
{
    auto descriptor = std::make_unique<CTExtensionDescriptor>();
    DescriptorReader reader(*descriptor);
    std::string reason;
    int line = 0;
    if (!platform::ns::XmlParser::parse(xml, reader, reason, line)) {
        problem = "not well-formed XML at line " + std::to_string(line) + " (" + reason + ")";
        return nullptr;
    }
    reader.finish();
    return descriptor;
}

const CTExtensionPlatform* CTExtensionDescriptor::choosePlatform() const
{
    const CTExtensionPlatform* fallback = nullptr;
    for (const CTExtensionPlatform& entry : platformInfoArray) {
        if (entry.platformName == kDevicePlatform)
            return &entry;
        if (entry.platformName == "default")
            fallback = &entry;
    }
    return fallback;
}

std::optional<ExtensionInfo> CTExtensionDescriptor::extensionInfo(const std::string& listedId) const
{
    const CTExtensionPlatform* chosen = choosePlatform();
    if (!chosen)
        return std::nullopt;
    ExtensionInfo info;
    info.extensionId = listedId;
    info.nativeLibName = chosen->nativeLibrary.value_or("");
    info.initializerName = chosen->initializerName.value_or("");
    info.finalizerName = chosen->finalizerName;
    info.platformName = chosen->platformName;
    info.isAppDeployed = chosen->extIsAppDeployed;
    return info;
}

} // namespace extensions
