#include "platform/host/foundation/FileManager.h"

#include "platform/host/core/Container.h"
#include "platform/host/core/Host.h"

#include <cerrno>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::ns {

namespace {

constexpr const char* kBackupAttribute = "user.ravelmoor.excluded-from-backup";

std::atomic<double> testFreeBytes {-1};
std::atomic<double> testTotalBytes {0};

std::mutex backupRecordMutex;
std::set<std::string>& backupRecord()
{
    static std::set<std::string> record;
    return record;
}

std::string root()
{
    if (const host::Container* container = host::Container::current())
        return container->root();
    return host::Container::defaultRoot();
}

bool fail(Error* error, int linuxErrno)
{
    if (error)
        *error = Error::posix(linuxErrno);
    return false;
}

int removeEntry(const char* path, const struct stat*, int, FTW*)
{
    return remove(path) == 0 ? 0 : errno;
}

bool copyFile(const std::string& from, const std::string& to, mode_t mode, Error* error)
{
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(error, errno);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        int saved = errno;
        close(in);
        return fail(error, saved);
    }
    char buffer[65536];
    ssize_t count;
    int failure = 0;
    while ((count = read(in, buffer, sizeof buffer)) != 0) {
        if (count < 0) {
            if (errno == EINTR)
                continue;
            failure = errno;
            break;
        }
        for (ssize_t done = 0; done < count;) {
            ssize_t written = write(out, buffer + done, size_t(count - done));
            if (written < 0 && errno != EINTR) {
                failure = errno;
                break;
            }
            done += written > 0 ? written : 0;
        }
        if (failure)
            break;
    }
    close(in);
    if (close(out) != 0 && !failure)
        failure = errno;
    if (failure) {
        unlink(to.c_str());
        return fail(error, failure);
    }
    return true;
}

bool copyTree(const std::string& from, const std::string& to, Error* error)
{
    struct stat info;
    if (lstat(from.c_str(), &info) != 0)
        return fail(error, errno);
    if (S_ISLNK(info.st_mode)) {
        char target[PATH_MAX];
        ssize_t length = readlink(from.c_str(), target, sizeof target - 1);
        if (length < 0)
            return fail(error, errno);
        target[length] = '\0';
        return symlink(target, to.c_str()) == 0 || fail(error, errno);
    }
    if (!S_ISDIR(info.st_mode))
        return copyFile(from, to, info.st_mode, error);
    if (mkdir(to.c_str(), info.st_mode & 07777) != 0)
        return fail(error, errno);
    DIR* listing = opendir(from.c_str());
    if (!listing)
        return fail(error, errno);
    bool ok = true;
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!(ok = copyTree(from + "/" + name, to + "/" + name, error)))
            break;
    }
    closedir(listing);
    return ok;
}

std::string backupKey(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

} // namespace

std::string FileManager::searchPath(SearchPathDirectory directory)
{
    switch (directory) {
    case SearchPathDirectory::document: return root() + "/Documents";
    case SearchPathDirectory::desktop: return root() + "/Desktop";
    case SearchPathDirectory::caches: return root() + "/Library/Caches";
    case SearchPathDirectory::applicationSupport: return root() + "/Library/Application Support";
    }
    return root();
}

std::string FileManager::homeDirectory()
{
    return root();
}

std::string FileManager::bundlePath()
{
    const host::Host* running = host::Host::current();
    return running ? running->config().bundle : std::string();
}

std::string FileManager::temporaryDirectory()
{
    return root() + "/tmp/";
}

bool FileManager::fileExists(const std::string& path, bool* isDirectory)
{
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return false;
    if (isDirectory)
        *isDirectory = S_ISDIR(info.st_mode);
    return true;
}

bool FileManager::createDirectory(const std::string& path, Error* error)
{
    return mkdir(path.c_str(), 0777) == 0 || fail(error, errno);
}

bool FileManager::removeItem(const std::string& path, Error* error)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return fail(error, errno);
    if (!S_ISDIR(info.st_mode))
        return unlink(path.c_str()) == 0 || fail(error, errno);
    int failure = nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return failure == 0 || fail(error, failure > 0 ? failure : errno);
}

bool FileManager::moveItem(const std::string& from, const std::string& to, Error* error)
{
    struct stat info;
    if (lstat(to.c_str(), &info) == 0)
        return fail(error, EEXIST);
    if (rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return fail(error, errno);
    return copyItem(from, to, error) && removeItem(from, error);
}

bool FileManager::copyItem(const std::string& from, const std::string& to, Error* error)
{
    struct stat info;
    if (lstat(to.c_str(), &info) == 0)
        return fail(error, EEXIST);
    // A directory copied into itself would copy its own copy without end.
    char source[PATH_MAX];
    char folder[PATH_MAX];
    const size_t slash = to.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
    if (realpath(from.c_str(), source) && realpath(parent.c_str(), folder)) {
        const std::string inside = std::string(source) + "/";
        const std::string destination = std::string(folder) + "/";
        if (destination.compare(0, inside.size(), inside) == 0)
            return fail(error, EINVAL);
    }
    return copyTree(from, to, error);
}

bool FileManager::setExcludedFromBackup(const std::string& path, bool excluded)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    int result = excluded ? setxattr(path.c_str(), kBackupAttribute, "1", 1, 0)
                          : removexattr(path.c_str(), kBackupAttribute);
    if (result == 0 || (!excluded && errno == ENODATA)) {
        std::lock_guard<std::mutex> hold(backupRecordMutex);
        backupRecord().erase(backupKey(path));
        return true;
    }
    std::lock_guard<std::mutex> hold(backupRecordMutex);
    if (excluded)
        backupRecord().insert(backupKey(path));
    else
        backupRecord().erase(backupKey(path));
    return true;
}

bool FileManager::isExcludedFromBackup(const std::string& path)
{
    char value;
    if (getxattr(path.c_str(), kBackupAttribute, &value, 1) == 1)
        return true;
    std::lock_guard<std::mutex> hold(backupRecordMutex);
    return backupRecord().count(backupKey(path)) != 0;
}

bool FileManager::fileSystemSpace(const std::string& path, double* freeBytes, double* totalBytes)
{
    double testFree = testFreeBytes.load();
    if (testFree >= 0) {
        *freeBytes = testFree;
        *totalBytes = testTotalBytes.load();
        return true;
    }
    struct statvfs info;
    if (statvfs(path.c_str(), &info) != 0)
        return false;
    *freeBytes = double(info.f_bavail) * double(info.f_frsize);
    *totalBytes = double(info.f_blocks) * double(info.f_frsize);
    return true;
}

void FileManager::setFileSystemSpaceForTests(double freeBytes, double totalBytes)
{
    testTotalBytes.store(totalBytes);
    testFreeBytes.store(freeBytes);
}

} // namespace platform::ns
