#include "platform/host/foundation/Bundle.h"

#include "platform/host/foundation/FileManager.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform::ns {

namespace {

std::atomic<const Bundle*> mainBundle{nullptr};

bool readFile(const std::string& path, std::string& bytes, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    char chunk[8192];
    while (size_t count = std::fread(chunk, 1, sizeof chunk, file))
        bytes.append(chunk, count);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        error = path + ": read error";
    return !failed;
}

} // namespace

bool Bundle::open(const std::string& path, Bundle& out, std::string& error)
{
    bool isDirectory = false;
    if (!FileManager::fileExists(path, &isDirectory) || !isDirectory) {
        error = path + ": not a bundle folder";
        return false;
    }
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string plistPath = folder + "/" + kInfoPlistName;
    std::string xml;
    if (!readFile(plistPath, xml, error))
        return false;
    PropertyList info;
    std::string reason;
    if (!PropertyList::fromXml(xml, info, reason)) {
        // "line N: why" becomes "file:N: why".
        error = plistPath + ":" + reason.substr(5);
        return false;
    }
    if (info.kind() != PropertyList::Kind::dictionary) {
        error = plistPath + ":1: the top value must be a dictionary";
        return false;
    }
    out.path_ = folder;
    out.info_ = std::move(info);
    return true;
}

const Bundle* Bundle::main()
{
    return mainBundle.load();
}

void Bundle::setMain(const Bundle* bundle)
{
    mainBundle.store(bundle);
}

std::string Bundle::infoString(const std::string& key, const std::string& fallback) const
{
    const PropertyList* value = info_.find(key);
    return value && value->isString() ? value->text() : fallback;
}

std::string Bundle::pathForResource(const std::string& name, const std::string& type) const
{
    std::string path = path_ + "/" + name;
    if (!type.empty())
        path += "." + type;
    return FileManager::fileExists(path) ? path : std::string();
}

} // namespace platform::ns
