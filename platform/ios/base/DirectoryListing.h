#pragma once

#include "storage/SkellanFileString.h"

#include <dirent.h>

#include <cstdint>
#include <string>

namespace platform {

struct DirectoryEntry
{
    int32_t isDirectory = 0;
    // The entry's name without its directory.
    storage::SkellanFileString name;
};

// One level of a directory; the root list ("/" only) has no directory behind it.
class DirectoryListing
{
public:
    // Null directory: the root list, whose next always answers false.
    DirectoryListing(std::string path, DIR* directory) : path_(std::move(path)), directory_(directory) {}
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    bool next(DirectoryEntry& entry);

private:
    std::string path_;
    DIR* directory_;
};

} // namespace platform
