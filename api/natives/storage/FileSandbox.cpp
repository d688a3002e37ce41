#include "api/natives/storage/FileSandbox.h"

#include "api/natives/storage/FileAccess.h"
#include "api/natives/storage/FileObject.h"

#include "player/core/script/PlayerSystemServices.h"

namespace api {

FileSandbox::FileSandbox(FileAccess& files, player::PlayerSystemServices* services) : files_(files)
{
    std::vector<std::string> folders;
    for (FileAccess::Folder folder : {FileAccess::Folder::user, FileAccess::Folder::documents, FileAccess::Folder::desktop,
                                      FileAccess::Folder::caches, FileAccess::Folder::applicationStorageRoot,
                                      FileAccess::Folder::temporary}) {
        storage::SkellanFileString path;
        if (files.folder(folder, path))
            folders.push_back(path.text());
    }
    if (services) {
        folders.push_back(services->storageBaseDirectory());
        folders.push_back(services->applicationDirectory());
    }
    for (const std::string& folder : folders) {
        storage::SkellanFileString resolved;
        if (folder.empty() || folder[0] != '/' || !files.resolvedPath(storage::SkellanFileString(FileObject::normalizePath(folder)), resolved))
            continue;
        // The file system's root would let everything in.
        if (resolved.text() != "/")
            roots_.push_back(resolved.text());
    }
}

bool FileSandbox::contains(const storage::SkellanFileString& path) const
{
    storage::SkellanFileString resolved;
    if (path.isEmpty() || !files_.resolvedPath(path, resolved))
        return false;
    for (const std::string& root : roots_) {
        if (FileObject::hasPathPrefix(resolved.text(), root))
            return true;
    }
    return false;
}

} // namespace api
