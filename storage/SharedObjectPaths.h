#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace storage {

class SharedObjectList;
struct SharedObjectOrigin;

// Where a shared object lives: its identity inside the player and its files.
struct SharedObjectPaths
{
    // Compared without regard to ASCII case.
    std::string registryKey;
    std::string filePath;
    std::string legacyFilePath;
    std::string readPath;
    std::string domainDir;
    std::string legacyDomainDir;
    std::string oldFilePath;
    // Kept only when the file name had to be hashed; recorded inside the file.
    std::string longRelativePath;
};

struct SharedObjectRequest
{
    // Null for the whole-domain operations, which pass an override URL instead.
    const SharedObjectOrigin* origin = nullptr;
    std::string_view overrideUrl;
    std::string_view remoteUri;
    std::string_view localPath;
    bool hasLocalPath = false;
    std::string_view name;
    bool persistent = false;
    bool secure = false;
};

// Fills paths; false when the request is refused (bad name, path outside the movie's, no storage).
bool buildSharedObjectPaths(const SharedObjectRequest& request, SharedObjectList& list, SharedObjectPaths& paths);

bool isValidSharedObjectName(std::string_view name);
bool isValidRemoteSharedObjectUri(std::string_view uri);
std::string escapeSharedObjectName(std::string_view name);
// Bytes of 0x80 and above become <high hex digit>#<low hex digit>.
std::string escapeSharedObjectComponents(std::string_view path);
// No component longer than 31 characters: long ones are cut into pieces ending in '#'.
std::string shortenSharedObjectComponents(std::string_view path);
// "##" and the two hashes of a long relative path, 8 upper-case hex digits each.
std::string sharedObjectHashName(std::string_view longRelativePath);
// The last RTMP URL of a chain, without its query; the whole text when there is none.
std::string reduceRemoteSharedObjectUri(std::string_view uri);

// Paths of this length or more are stored under hashed names.
inline constexpr size_t kLongSharedObjectPath = 256;

} // namespace storage
