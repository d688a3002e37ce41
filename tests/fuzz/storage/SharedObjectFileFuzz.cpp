// The shared-object file reader on arbitrary bytes: the store creates an object whose file holds
// the input, reads it, writes it back and measures it; nothing may crash or read out of bounds.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "legacy/LegacyContext.h"
#include "legacy/LegacySharedObject.h"
#include "storage/SharedObjectFile.h"
#include "storage/SharedObjectFileSystem.h"
#include "storage/SharedObjectList.h"
#include "storage/SharedObjectOrigin.h"

namespace {

// Every file of the store holds the input until it is written over.
class InputFiles final : public storage::SharedObjectFileSystem
{
public:
    InputFiles(const std::uint8_t* data, std::size_t size) : input(data, data + size) {}

    bool documentsDirectory(std::string& out) override { return (out = "/documents", true); }
    bool applicationSupportDirectory(std::string& out) override { return (out = "/support", true); }
    bool exists(const std::string&) override { return true; }
    bool isDirectory(const std::string& path) override { return path.find(".s") == std::string::npos; }
    bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& out) override
    {
        auto written = files.find(path);
        out = written == files.end() ? input : written->second;
        return true;
    }
    bool writeSyncedFile(const std::string& path, const std::uint8_t* bytes, std::size_t count) override
    {
        files[path].assign(bytes, bytes + count);
        return true;
    }
    bool replaceFile(const std::string& from, const std::string& to) override
    {
        files[to] = files[from];
        files.erase(from);
        return true;
    }
    bool deleteFile(const std::string& path) override { return files.erase(path) > 0; }
    bool removeDirectory(const std::string&) override { return true; }
    bool createDirectories(const std::string&) override { return true; }
    bool listDirectory(const std::string&, std::vector<Entry>& out) override
    {
        out = {Entry{"00000001.sol", false}, Entry{"ABCDEFGH", true}};
        return true;
    }
    bool fileSize(const std::string&, std::int64_t& out) override { return (out = std::int64_t(input.size()), true); }
    bool randomBytes(std::uint8_t* out, std::size_t count) override
    {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = std::uint8_t(i);
        return true;
    }

    std::vector<std::uint8_t> input;
    std::map<std::string, std::vector<std::uint8_t>> files;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    InputFiles files(data, size);
    storage::SharedObjectList list(files, "skellan.example");
    list.storageLimit = 100000;
    legacy::LegacyContext context(10);
    storage::SharedObjectOrigin origin;
    origin.url = "http://example.com/" + std::string(size % 300, 'd') + "/movie.swf";
    legacy::LegacySharedObject object(context, context.newObject());
    if (list.createLocal(object, origin, "state", std::nullopt, false)) {
        list.size(object);
        list.flush(object, false, 0);
        list.diskUsage(nullptr, "http://example.com");
    }
    storage::parseSharedObjectFile(data, size);
    return 0;
}
