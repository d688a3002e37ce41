#include "storage/AsciiCase.h"
#include "storage/SharedObjectMaintenance.h"

#include "storage/SharedObjectFileSystem.h"
#include "storage/SharedObjectList.h"
#include "storage/SharedObjectPaths.h"

#include <vector>

namespace storage {

namespace {

std::string withoutLastComponents(std::string path, int count)
{
    for (int i = 0; i < count; ++i) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return std::string();
        path.erase(slash);
    }
    return path;
}

// The host's last two labels.
std::string_view registrableDomain(std::string_view host)
{
    size_t last = host.rfind('.');
    if (last == std::string_view::npos || last == 0)
        return host;
    size_t second = host.rfind('.', last - 1);
    return second == std::string_view::npos ? host : host.substr(second + 1);
}

bool inReservedArea(const std::string& root, const std::string& directory, const std::string& vendorDomain)
{
    if (root.empty() || vendorDomain.empty() || directory.size() <= root.size() || directory.compare(0, root.size(), root) != 0
        || directory[root.size()] != '/')
        return false;
    std::string_view rest = std::string_view(directory).substr(root.size() + 1);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos || !equalsIgnoringAsciiCase(registrableDomain(rest.substr(0, slash)), vendorDomain))
        return false;
    std::string_view reserved = kReservedSharedObjectPath;
    rest.remove_prefix(slash + 1);
    return rest.size() >= reserved.size() && equalsIgnoringAsciiCase(rest.substr(0, reserved.size()), reserved)
           && (rest.size() == reserved.size() || rest[reserved.size()] == '/');
}

} // namespace

bool isProtectedSharedObjectDirectory(SharedObjectList& list, const std::string& directory)
{
    if (list.playerOrigin) {
        SharedObjectRequest request;
        request.origin = list.playerOrigin;
        request.name = "dummy";
        request.persistent = true;
        SharedObjectPaths own;
        if (buildSharedObjectPaths(request, list, own)
            && (directory == withoutLastComponents(own.filePath, 2) || directory == withoutLastComponents(own.legacyFilePath, 2)))
            return true;
    }
    std::string store = list.root(SharedObjectList::RootKind::store);
    if (inReservedArea(store, directory, list.vendorDomain()))
        return true;
    return inReservedArea(list.root(SharedObjectList::RootKind::legacy), directory, list.vendorDomain());
}

bool deleteSharedObjectTree(SharedObjectList& list, const std::string& directory, bool recurse)
{
    if (isProtectedSharedObjectDirectory(list, directory))
        return false;
    SharedObjectFileSystem& files = list.fileSystem();
    std::vector<SharedObjectFileSystem::Entry> entries;
    if (!files.listDirectory(directory, entries))
        return false;
    bool deleted = false;
    std::vector<std::string> plainFiles;
    for (const SharedObjectFileSystem::Entry& entry : entries) {
        std::string path = directory + "/" + entry.name;
        if (entry.isDirectory) {
            if (recurse)
                deleted |= deleteSharedObjectTree(list, path, true);
        } else {
            plainFiles.push_back(std::move(path));
        }
    }
    for (const std::string& path : plainFiles)
        deleted |= files.deleteFile(path);
    deleted |= files.removeDirectory(directory);
    return deleted;
}

int32_t sharedObjectTreeSize(SharedObjectList& list, const std::string& directory, const std::string* excludedFile,
                             bool recurse)
{
    if (isProtectedSharedObjectDirectory(list, directory))
        return 0;
    SharedObjectFileSystem& files = list.fileSystem();
    std::vector<SharedObjectFileSystem::Entry> entries;
    if (!files.listDirectory(directory, entries))
        return 0;
    int64_t total = 0;
    for (const SharedObjectFileSystem::Entry& entry : entries) {
        std::string path = directory + "/" + entry.name;
        if (entry.isDirectory) {
            if (recurse)
                total += sharedObjectTreeSize(list, path, excludedFile, true);
            continue;
        }
        if (excludedFile && equalsIgnoringAsciiCase(path, *excludedFile))
            continue;
        int64_t size = 0;
        // Small files still take a disk block.
        if (files.fileSize(path, size))
            total += size < 1024 ? 1024 : size;
    }
    if (total < 0)
        return 0;
    return total >= 2147483648LL ? 2147483647 : int32_t(total);
}

} // namespace storage
