#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace storage {

// The file operations the shared-object store needs. The platform layer implements it over its
// file object; the store never touches the file system on its own. Paths are UTF-8.
class SharedObjectFileSystem
{
public:
    struct Entry
    {
        std::string name;
        bool isDirectory = false;
    };

    virtual ~SharedObjectFileSystem() = default;

    // The root of the oldest layout and of the "#SharedObjects" store.
    virtual bool documentsDirectory(std::string& out) = 0;
    // The folder that holds each application's own storage folder.
    virtual bool applicationSupportDirectory(std::string& out) = 0;

    virtual bool exists(const std::string& path) = 0;
    virtual bool isDirectory(const std::string& path) = 0;
    virtual bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) = 0;
    // Creates or truncates the file and writes the bytes; true only once they reached the disk.
    virtual bool writeSyncedFile(const std::string& path, const uint8_t* bytes, size_t count) = 0;
    // Puts from in to's place in one step, replacing a file already there.
    virtual bool replaceFile(const std::string& from, const std::string& to) = 0;
    virtual bool deleteFile(const std::string& path) = 0;
    virtual bool removeDirectory(const std::string& path) = 0;
    virtual bool createDirectories(const std::string& path) = 0;
    // False when the directory cannot be listed.
    virtual bool listDirectory(const std::string& path, std::vector<Entry>& out) = 0;
    virtual bool fileSize(const std::string& path, int64_t& out) = 0;
    virtual bool randomBytes(uint8_t* out, size_t count) = 0;
    // The folder of an object's file may take over the folder an older runtime kept the
    // application's movie's objects in; nothing by default.
    virtual void linkLegacyMovieDirectory(const std::string&) {}
};

} // namespace storage
