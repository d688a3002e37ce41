#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

class SharedObjectCore;
class SharedObjectFileSystem;
class SharedObjectList;

// The parts of a shared-object file, found without decoding the values. Offsets index the file.
struct SharedObjectFileView
{
    bool valid = false;
    uint16_t version = 0;
    // Only version 4 and later carry it.
    bool hasSecondFlags = false;
    uint32_t secondFlags = 0;
    std::string name;
    size_t bodyStart = 0;
    size_t bodyEnd = 0;
    // From the optional long-path tag.
    std::string longRelativePath;
};

inline constexpr uint16_t kSharedObjectFileVersion = 4;
inline constexpr int kSharedObjectTag = 2;
inline constexpr int kLongPathTag = 3;

// Nothing is valid in a file shorter than 10 bytes, with another signature or version, or whose
// object tag runs past its end.
SharedObjectFileView parseSharedObjectFile(const uint8_t* bytes, size_t count);

// Frames an object as a file image; empty is set when its body wrote no record.
std::vector<uint8_t> writeSharedObjectImage(SharedObjectCore& object, bool& empty, bool& failed);
// The same framing for a body made elsewhere (tools).
std::vector<uint8_t> frameSharedObjectImage(std::string_view name, uint32_t secondFlags, const std::vector<uint8_t>& body,
                                            std::string_view longRelativePath);

// Writes the image to a temporary file, syncs it and renames it over the target; an empty image
// removes the object's files instead. False (nothing replaced) when a step fails.
bool writeSharedObjectFile(SharedObjectFileSystem& files, SharedObjectCore& object, const std::vector<uint8_t>& image,
                           bool empty);
// Loads an object at its creation from readPath, or from oldPath (then moved to the current place).
void readSharedObjectFile(SharedObjectList& list, SharedObjectCore& object, const std::string& oldPath);
// Rebuilds the image and marks the object dirty when it differs from the saved one.
void refreshSavedImage(SharedObjectCore& object);
// The file under <domainDir>/<hashName> that records longPath; largestIndex rises to the index of
// every other file seen.
bool findHashedSharedObjectFile(SharedObjectFileSystem& files, const std::string& domainDir, const std::string& hashName,
                                std::string_view extension, std::string_view longPath, std::string& foundPath,
                                uint32_t& largestIndex);
// "state.sol" is first written as "state.sxx".
std::string temporarySharedObjectPath(const std::string& target);

} // namespace storage
