#include "platform/ios/base/PlatformSharedObjectFiles.h"

#include "platform/host/darwin/Random.h"

#include <limits>

namespace platform {

namespace {

using Path = PlatformFile::Path;

} // namespace

bool PlatformSharedObjectFiles::documentsDirectory(std::string& out)
{
    Path path;
    if (!file_.documentsDirectory(path))
        return false;
    out = path.text();
    return true;
}

bool PlatformSharedObjectFiles::applicationSupportDirectory(std::string& out)
{
    Path path;
    if (!file_.applicationStorageBase(path))
        return false;
    out = path.text();
    return true;
}

bool PlatformSharedObjectFiles::exists(const std::string& path)
{
    return file_.exists(Path(path));
}

bool PlatformSharedObjectFiles::isDirectory(const std::string& path)
{
    return file_.isDirectory(Path(path));
}

bool PlatformSharedObjectFiles::readWholeFile(const std::string& path, std::vector<uint8_t>& out)
{
    std::unique_ptr<ISkellanFileReadOnly> file = file_.openForRead(Path(path));
    int64_t size = 0;
    if (!file || !file->size(&size) || size < 0 || size > std::numeric_limits<uint32_t>::max())
        return false;
    out.resize(size_t(size));
    uint32_t done = 0;
    if (size > 0 && (!file->read(out.data(), uint32_t(size), &done) || done != uint32_t(size)))
        return false;
    return true;
}

bool PlatformSharedObjectFiles::writeSyncedFile(const std::string& path, const uint8_t* bytes, size_t count)
{
    if (count > std::numeric_limits<uint32_t>::max())
        return false;
    std::unique_ptr<ISkellanFile> file =
        file_.openFile(Path(path), PlatformFile::kWrite | PlatformFile::kCreate | PlatformFile::kTruncate);
    if (!file)
        return false;
    return (count == 0 || file->write(bytes, uint32_t(count))) && file->flush();
}

bool PlatformSharedObjectFiles::replaceFile(const std::string& from, const std::string& to)
{
    return file_.replace(Path(from), Path(to));
}

bool PlatformSharedObjectFiles::deleteFile(const std::string& path)
{
    return file_.deleteFile(Path(path));
}

bool PlatformSharedObjectFiles::removeDirectory(const std::string& path)
{
    return file_.removeDirectory(Path(path));
}

bool PlatformSharedObjectFiles::createDirectories(const std::string& path)
{
    return file_.createDirectories(Path(path));
}

bool PlatformSharedObjectFiles::listDirectory(const std::string& path, std::vector<Entry>& out)
{
    out.clear();
    DirectoryEntry entry;
    std::unique_ptr<DirectoryListing> listing = file_.openDirectory(Path(path), entry);
    // An empty directory opens no listing.
    if (!listing)
        return file_.isDirectory(Path(path));
    do {
        out.push_back(Entry{entry.name.text(), entry.isDirectory != 0});
    } while (file_.nextDirectoryEntry(*listing, entry));
    return true;
}

bool PlatformSharedObjectFiles::fileSize(const std::string& path, int64_t& out)
{
    return file_.fileSize(Path(path), &out);
}

bool PlatformSharedObjectFiles::randomBytes(uint8_t* out, size_t count)
{
    darwin::arc4random_buf(out, count);
    return true;
}

void PlatformSharedObjectFiles::linkLegacyMovieDirectory(const std::string& filePath)
{
    file_.linkLegacyMovieDirectory(Path(filePath));
}

} // namespace platform
