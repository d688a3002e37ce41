#pragma once

#include "storage/SkellanFileString.h"

#include <string>
#include <vector>

namespace player {
class PlayerSystemServices;
}

namespace api {

class FileAccess;

// The folders a script may reach through File and FileStream: the application's home with its
// documents, caches, storage and temporary folders, the storage base the player was given and
// the application's own folder. Paths from script are outside input; links are resolved before
// a path is compared, so that none leads out.
class FileSandbox {
public:
    FileSandbox(FileAccess& files, player::PlayerSystemServices* services);

    bool contains(const storage::SkellanFileString& path) const;

private:
    FileAccess& files_;
    std::vector<std::string> roots_;
};

} // namespace api
