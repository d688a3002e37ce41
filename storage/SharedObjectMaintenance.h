#pragma once

#include <cstdint>
#include <string>

namespace storage {

class SharedObjectList;

// The fixed reserved path under the maker's domain that no whole-domain operation touches.
inline constexpr const char* kReservedSharedObjectPath = "skellanplayer";

// Deletes a directory tree unless it is protected; true when anything was deleted.
bool deleteSharedObjectTree(SharedObjectList& list, const std::string& directory, bool recurse);
// Bytes of the files of a tree, each counted as at least 1024, clamped to 0..2147483647.
int32_t sharedObjectTreeSize(SharedObjectList& list, const std::string& directory, const std::string* excludedFile,
                             bool recurse);
// The running movie's own domain directory and the maker's reserved area are protected.
bool isProtectedSharedObjectDirectory(SharedObjectList& list, const std::string& directory);

} // namespace storage
