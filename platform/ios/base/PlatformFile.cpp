#include "platform/ios/base/PlatformFile.h"

#include "platform/host/foundation/FileManager.h"
#include "platform/ios/base/FileErrors.h"
#include "platform/ios/base/PlatformFileHandle.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool validFlags(uint32_t flags)
{
    if (!(flags & (PlatformFile::kRead | PlatformFile::kWrite)) || (flags & (4 | 8)) || (flags & ~0xFFu))
        return false;
    return !(flags & 0xF0) || (flags & PlatformFile::kWrite);
}

// An old-style colon path ("Volume:folder:file") names the file at "/folder/file".
bool colonPathToPosix(const std::string& path, std::string& out)
{
    size_t colon = path.find(':');
    size_t slash = path.find('/');
    if (path.empty() || path[0] == '/' || colon == std::string::npos || (slash != std::string::npos && slash < colon))
        return false;
    out.clear();
    for (size_t i = colon; i < path.size(); ++i)
        out += path[i] == ':' ? '/' : path[i] == '/' ? ':' : path[i];
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return true;
}

double millisecondsOf(const timespec& time)
{
    return double(time.tv_sec) * 1000 + double(time.tv_nsec) / 1e6;
}

} // namespace

std::unique_ptr<PlatformFileHandle> PlatformFile::open(Path path, uint32_t flags)
{
    if (!validFlags(flags))
        return nullptr;
    if ((flags & kFreshTemporary) && !makeTempFilePath(path))
        return nullptr;
    bool exists = ns::FileManager::fileExists(path.text());
    if (!exists && (flags & (kRead | kWrite)) == kRead) {
        std::string converted;
        if (colonPathToPosix(path.text(), converted) && ns::FileManager::fileExists(converted)) {
            path = Path(converted);
            exists = true;
        }
    }
    if ((flags & kTruncate) && exists) {
        int fd = ::open(path.utf8(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
    }
    if (!exists) {
        if (!(flags & kCreate)) {
            lastError_ = kDoesNotExist;
            return nullptr;
        }
        int fd = ::open(path.utf8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            lastError_ = kFileIoError;
            return nullptr;
        }
        close(fd);
    }
    bool reading = flags & kRead;
    bool writing = flags & kWrite;
    int mode = reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
    int fd = ::open(path.utf8(), mode | O_CLOEXEC);
    if (fd < 0) {
        if ((reading && access(path.utf8(), R_OK) != 0) || (writing && access(path.utf8(), W_OK) != 0))
            lastError_ = kAccessDenied;
        return nullptr;
    }
    auto handle = std::make_unique<PlatformFileHandle>(this, fd, path, 0);
    if (flags & kAtEnd) {
        // Appending starts at the end: a first write never overwrites the file's start.
        int64_t end = 0;
        handle->size(&end);
        handle->seek(end, 1, &end);
    }
    return handle;
}

std::unique_ptr<ISkellanFileReadOnly> PlatformFile::openForRead(const Path& path)
{
    return open(path, kRead);
}

std::unique_ptr<ISkellanFileAppendOnly> PlatformFile::openForAppend(const Path& path, int32_t truncate)
{
    return open(path, kWrite | kCreate | kAtEnd | (truncate == 1 ? uint32_t(kTruncate) : 0u));
}

std::unique_ptr<ISkellanFile> PlatformFile::openTemporaryFile()
{
    std::unique_ptr<PlatformFileHandle> handle = open(Path(), kRead | kWrite | kCreate | kFreshTemporary);
    if (handle)
        handle->setDeleteOnClose(true);
    return handle;
}

std::unique_ptr<ISkellanFile> PlatformFile::openFile(const Path& path, uint32_t flags)
{
    if (isDirectory(path)) {
        lastError_ = kNotAFile;
        return nullptr;
    }
    return open(path, flags);
}

bool PlatformFile::exists(const Path& path)
{
    return ns::FileManager::fileExists(path.text());
}

bool PlatformFile::isDirectory(const Path& path)
{
    bool directory = false;
    return ns::FileManager::fileExists(path.text(), &directory) && directory;
}

bool PlatformFile::fileSize(const Path& path, int64_t* out)
{
    struct stat info;
    if (path.isEmpty() || stat(path.utf8(), &info) != 0)
        return false;
    *out = int64_t(info.st_size);
    return true;
}

bool PlatformFile::lengthOf(const Path& path, int64_t* out)
{
    if (std::unique_ptr<PlatformFileHandle> handle = open(path, kRead))
        return handle->size(out);
    if (isDirectory(path)) {
        *out = 0;
        return true;
    }
    return false;
}

bool PlatformFile::fileTimes(const Path& path, double* created, double* modified)
{
    struct statx info;
    if (path.isEmpty() || statx(AT_FDCWD, path.utf8(), 0, STATX_MTIME | STATX_BTIME, &info) != 0) {
        lastError_ = kDoesNotExist;
        return false;
    }
    timespec modification{info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec};
    timespec birth{info.stx_btime.tv_sec, info.stx_btime.tv_nsec};
    *modified = millisecondsOf(modification);
    *created = millisecondsOf((info.stx_mask & STATX_BTIME) ? birth : modification);
    return true;
}

uint32_t PlatformFile::creatorCode(const Path& path)
{
    // No file system here keeps creator codes.
    if (!exists(path))
        lastError_ = kDoesNotExist;
    return 0;
}

int32_t PlatformFile::accessLevel(const Path& path)
{
    if (!exists(path))
        return 0;
    bool readable = access(path.utf8(), R_OK) == 0;
    bool writable = access(path.utf8(), W_OK) == 0;
    return readable && writable ? 3 : readable ? 2 : 1;
}

bool PlatformFile::deleteFile(const Path& path)
{
    if (unlink(path.utf8()) == 0)
        return true;
    lastError_ = fileErrorFromErrno(errno);
    return false;
}

bool PlatformFile::deleteDirectoryTree(const Path& path)
{
    if (!exists(path)) {
        lastError_ = kDoesNotExist;
        return false;
    }
    ns::Error error;
    if (ns::FileManager::removeItem(path.text(), &error))
        return true;
    lastError_ = fileErrorFromError(error);
    return false;
}

bool PlatformFile::clearDestination(const Path& to, bool overwrite)
{
    if (overwrite) {
        struct stat info;
        if (lstat(to.utf8(), &info) == 0)
            ns::FileManager::removeItem(to.text(), nullptr);
    }
    struct stat info;
    if (lstat(to.utf8(), &info) == 0) {
        lastError_ = kCannotDelete;
        return false;
    }
    return true;
}

bool PlatformFile::deleteItem(const Path& path)
{
    struct stat info;
    if (lstat(path.utf8(), &info) != 0) {
        lastError_ = kDoesNotExist;
        return false;
    }
    return clearDestination(path, true);
}

bool PlatformFile::rename(const Path& from, const Path& to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    Path source = from;
    if (from.text().find('/') == std::string::npos) {
        Path folder = to;
        if (folder.splitLastComponent()) {
            source = folder;
            source.appendComponent(from);
        }
    }
    ns::Error error;
    if (ns::FileManager::moveItem(source.text(), to.text(), &error))
        return true;
    lastError_ = fileErrorFromError(error);
    return false;
}

bool PlatformFile::replace(const Path& from, const Path& to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    if (::rename(from.utf8(), to.utf8()) == 0)
        return true;
    lastError_ = fileErrorFromErrno(errno);
    return false;
}

bool PlatformFile::transfer(const Path& from, const Path& to, bool overwrite, bool moving)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    struct stat info;
    if (lstat(from.utf8(), &info) != 0) {
        lastError_ = kDoesNotExist;
        return false;
    }
    if (!clearDestination(to, overwrite))
        return false;
    Path parent = to;
    if (parent.splitLastComponent() && !parent.isEmpty())
        createDirectories(parent);
    ns::Error error;
    bool done = moving ? ns::FileManager::moveItem(from.text(), to.text(), &error)
                       : ns::FileManager::copyItem(from.text(), to.text(), &error);
    if (!done)
        lastError_ = fileErrorFromError(error);
    return done;
}

bool PlatformFile::copy(const Path& from, const Path& to, bool overwrite)
{
    return transfer(from, to, overwrite, false);
}

bool PlatformFile::move(const Path& from, const Path& to, bool overwrite)
{
    return transfer(from, to, overwrite, true);
}

bool PlatformFile::mapPath(const Path& in, Path& out)
{
    out = in;
    return true;
}

bool PlatformFile::mapNativePath(const Path& in, Path& out)
{
    out = in;
    return true;
}

} // namespace platform
