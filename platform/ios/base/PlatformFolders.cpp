#include "platform/host/foundation/Bundle.h"
#include "platform/host/foundation/FileManager.h"
#include "platform/ios/base/FileErrors.h"
#include "platform/ios/base/PlatformFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

using Path = PlatformFile::Path;

constexpr const char* kTempTemplate = "SkellanTmp.XXXXXX";
constexpr const char* kUrlReservedExtra = ";?:@&=+$,#";

std::string joinComponent(std::string folder, const std::string& component)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + component;
}

std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> parts;
    if (!path.empty() && path[0] == '/')
        parts.push_back("/");
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::string expandTilde(const std::string& path)
{
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/'))
        return path;
    return ns::FileManager::homeDirectory() + path.substr(1);
}

// Drops ".", resolves ".." against what precedes it and joins repeated slashes.
std::string standardize(const std::string& path)
{
    std::vector<std::string> kept;
    bool absolute = !path.empty() && path[0] == '/';
    for (const std::string& part : components(path)) {
        if (part == "/" || part == ".")
            continue;
        if (part == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
            continue;
        }
        if (part == ".." && absolute)
            continue;
        kept.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i)
        out += (i ? "/" : "") + kept[i];
    return out.empty() ? "." : out;
}

bool isUnreserved(unsigned char c)
{
    // Characters a URL carries as they are.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || std::string_view("-_.!~*'()/;?:@&=+$,#").find(char(c)) != std::string_view::npos;
}

std::string percentEscape(const std::string& text, const char* alsoEscaped)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool escape = !isUnreserved(c) || (alsoEscaped && std::string_view(alsoEscaped).find(char(c)) != std::string_view::npos);
        if (escape) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string percentUnescape(const std::string& text)
{
    std::string out;
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The path of a URL text as NSURL hands it out: after the scheme and host, unescaped, without a
// trailing "/" (except the root).
std::string urlPath(const std::string& url)
{
    std::string rest = url;
    size_t scheme = url.find("://");
    if (scheme != std::string::npos && url.find('/') > scheme) {
        size_t pathStart = url.find('/', scheme + 3);
        rest = pathStart == std::string::npos ? "" : url.substr(pathStart);
    }
    size_t end = rest.find_first_of("?#");
    if (end != std::string::npos)
        rest.erase(end);
    rest = percentUnescape(rest);
    if (rest.size() > 1 && rest.back() == '/')
        rest.pop_back();
    return rest;
}

// The new folder takes its parent's owner, group and permissions.
bool copyOwnerAndMode(const std::string& parent, const std::string& child)
{
    struct stat info;
    if (stat(parent.c_str(), &info) != 0 || chmod(child.c_str(), info.st_mode & 07777) != 0)
        return false;
    return chown(child.c_str(), info.st_uid, info.st_gid) == 0;
}

} // namespace

// ---- Folders

bool PlatformFile::documentsDirectory(Path& out)
{
    out = Path(ns::FileManager::searchPath(ns::SearchPathDirectory::document));
    return true;
}

bool PlatformFile::userDocumentsDirectory(Path& out)
{
    return documentsDirectory(out);
}

bool PlatformFile::desktopDirectory(Path& out)
{
    out = Path(ns::FileManager::searchPath(ns::SearchPathDirectory::desktop));
    return true;
}

bool PlatformFile::cachesDirectory(Path& out)
{
    out = Path(ns::FileManager::searchPath(ns::SearchPathDirectory::caches));
    return true;
}

bool PlatformFile::applicationStorageBase(Path& out)
{
    out = Path(ns::FileManager::searchPath(ns::SearchPathDirectory::applicationSupport));
    return true;
}

bool PlatformFile::homeDirectory(Path& out)
{
    out = Path(ns::FileManager::homeDirectory());
    return true;
}

bool PlatformFile::userDirectory(Path& out)
{
    return homeDirectory(out);
}

bool PlatformFile::currentDirectory(Path& out)
{
    char buffer[PATH_MAX];
    const char* current = getcwd(buffer, sizeof buffer);
    if (!current || std::string(current) == "/")
        return homeDirectory(out);
    out = Path(current);
    return true;
}

bool PlatformFile::tempDirectory(Path& out)
{
    out = Path(ns::FileManager::temporaryDirectory());
    return true;
}

bool PlatformFile::playerTempDirectory(Path& out)
{
    std::string temporary = ns::FileManager::temporaryDirectory();
    if (temporary.empty())
        return false;
    out = Path(joinComponent(joinComponent(temporary, ".quorvel"), "Skellan_Player"));
    return true;
}

bool PlatformFile::logsDirectory(Path& out)
{
    documentsDirectory(out);
    out.appendComponent(Path("Logs"));
    return createDirectories(out);
}

// ---- Directories

bool PlatformFile::createDirectories(const Path& path)
{
    if (path.isEmpty())
        return false;
    bool directory = false;
    if (ns::FileManager::fileExists(path.text(), &directory))
        return directory;
    std::string built;
    std::string parent;
    for (const std::string& part : components(path.text())) {
        built = part == "/" ? "/" : built.empty() ? part : joinComponent(built, part);
        bool isDirectory = false;
        if (ns::FileManager::fileExists(built, &isDirectory)) {
            if (!isDirectory)
                return false;
        } else {
            ns::Error error;
            if (!ns::FileManager::createDirectory(built, &error)) {
                lastError_ = fileErrorFromError(error);
                return false;
            }
            // A failure to copy the parent's attributes does not fail the creation.
            if (!parent.empty())
                copyOwnerAndMode(parent, built);
        }
        parent = built;
    }
    return true;
}

bool PlatformFile::removeDirectory(const Path& path)
{
    struct stat info;
    int result = lstat(path.utf8(), &info) == 0 && S_ISLNK(info.st_mode) ? unlink(path.utf8()) : rmdir(path.utf8());
    if (result == 0)
        return true;
    lastError_ = fileErrorFromErrno(errno);
    return false;
}

DirectoryListing::~DirectoryListing()
{
    if (directory_)
        closedir(directory_);
}

bool DirectoryListing::next(DirectoryEntry& entry)
{
    if (!directory_)
        return false;
    while (dirent* found = readdir(directory_)) {
        std::string name = found->d_name;
        if (name == "." || name == "..")
            continue;
        bool isDirectory = false;
        ns::FileManager::fileExists(joinComponent(path_, name), &isDirectory);
        entry.name = storage::SkellanFileString(name);
        entry.isDirectory = isDirectory ? 1 : 0;
        return true;
    }
    return false;
}

std::unique_ptr<DirectoryListing> PlatformFile::openDirectory(const Path& path, DirectoryEntry& first)
{
    DIR* directory = path.isEmpty() ? nullptr : opendir(path.utf8());
    if (!directory)
        return nullptr;
    auto listing = std::make_unique<DirectoryListing>(path.text(), directory);
    if (!listing->next(first))
        return nullptr;
    return listing;
}

bool PlatformFile::nextDirectoryEntry(DirectoryListing& listing, DirectoryEntry& entry)
{
    return listing.next(entry);
}

bool PlatformFile::closeDirectory(std::unique_ptr<DirectoryListing>)
{
    return true;
}

std::unique_ptr<DirectoryListing> PlatformFile::openRootList(DirectoryEntry& first)
{
    first.name = Path("/");
    first.isDirectory = 1;
    return std::make_unique<DirectoryListing>(std::string(), nullptr);
}

bool PlatformFile::isHidden(const Path& path)
{
    struct stat info;
    if (lstat(path.utf8(), &info) != 0) {
        lastError_ = kDoesNotExist;
        return false;
    }
    size_t slash = path.text().rfind('/');
    return slash != std::string::npos && path.text().compare(slash + 1, 1, ".") == 0;
}

// ---- Temporary items

bool PlatformFile::makeTempItem(const std::string& folder, bool directory, Path& out)
{
    std::string pattern = joinComponent(folder, kTempTemplate);
    if (directory) {
        if (!mkdtemp(pattern.data())) {
            lastError_ = kFileIoError;
            return false;
        }
        chmod(pattern.c_str(), 0755);
    } else {
        int fd = mkstemp(pattern.data());
        if (fd < 0) {
            lastError_ = kFileIoError;
            return false;
        }
        close(fd);
        chmod(pattern.c_str(), 0644);
    }
    out = Path(pattern);
    return true;
}

bool PlatformFile::createTempFile(Path& out)
{
    return makeTempItem(ns::FileManager::temporaryDirectory(), false, out);
}

bool PlatformFile::createTempDirectory(Path& out)
{
    return makeTempItem(ns::FileManager::temporaryDirectory(), true, out);
}

bool PlatformFile::createTempFileIn(const Path& folder, Path& out)
{
    return createDirectories(folder) && makeTempItem(folder.text(), false, out);
}

bool PlatformFile::createTempDirectoryIn(const Path& folder, Path& out)
{
    return makeTempItem(folder.text(), true, out);
}

bool PlatformFile::makeTempFilePath(Path& out)
{
    char pattern[1025] = "/tmp/temp.XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0)
        return false;
    close(fd);
    out = Path(pattern);
    return true;
}

// ---- Links and paths

bool PlatformFile::isSymbolicLink(const Path& path)
{
    struct stat info;
    return lstat(path.utf8(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool PlatformFile::createSymbolicLink(const Path& target, const Path& link)
{
    if (symlink(target.utf8(), link.utf8()) == 0)
        return true;
    lastError_ = fileErrorFromErrno(errno);
    return false;
}

bool PlatformFile::linkLegacyMovieDirectory(const Path& sharedObjectFile)
{
    Path folder = sharedObjectFile;
    if (!folder.splitLastComponent() || folder.isEmpty() || isSymbolicLink(folder) || exists(folder))
        return false;
    Path parent = folder;
    Path folderName;
    const ns::Bundle* bundle = ns::Bundle::main();
    if (!parent.splitLastComponent(&folderName) || !bundle)
        return false;
    std::string initialMovie = bundle->infoString("CTInitialWindowContent");
    initialMovie.erase(0, initialMovie.rfind('/') + 1);
    const std::string executable = bundle->infoString("CFBundleExecutable");
    const std::string legacyName = executable + ".swf";
    if (initialMovie.empty() || executable.empty() || folderName.text() != initialMovie || legacyName == initialMovie)
        return false;
    Path legacy = parent;
    legacy.appendComponent(Path(legacyName));
    return isDirectory(legacy) && createSymbolicLink(legacy, folder);
}

bool PlatformFile::readSymbolicLink(const Path& path, Path& out)
{
    char buffer[1024];
    ssize_t length = readlink(path.utf8(), buffer, sizeof buffer);
    if (length < 0 || size_t(length) >= sizeof buffer) {
        lastError_ = fileErrorFromErrno(length < 0 ? errno : ENAMETOOLONG);
        return false;
    }
    buffer[length] = '\0';
    out = Path(buffer);
    return true;
}

bool PlatformFile::canonicalPath(Path& path)
{
    if (isSymbolicLink(path)) {
        Path destination;
        if (!readSymbolicLink(path, destination))
            return false;
        if (destination.text().empty() || destination.text()[0] != '/') {
            Path folder = path;
            folder.splitLastComponent();
            folder.appendComponent(destination);
            destination = folder;
        }
        path = destination;
        return !path.isEmpty();
    }
    std::string built;
    for (const std::string& part : components(standardize(path.text()))) {
        std::string candidate = part == "/" ? "/" : built.empty() ? part : joinComponent(built, part);
        struct stat info;
        if (lstat(candidate.c_str(), &info) != 0) {
            DIR* directory = opendir(built.empty() ? "." : built.c_str());
            std::string stored;
            while (directory && stored.empty()) {
                dirent* entry = readdir(directory);
                if (!entry)
                    break;
                if (strcasecmp(entry->d_name, part.c_str()) == 0)
                    stored = entry->d_name;
            }
            if (directory)
                closedir(directory);
            if (stored.empty())
                return false;
            candidate = built.empty() ? stored : joinComponent(built, stored);
        }
        built = candidate;
    }
    path = Path(built);
    return !built.empty();
}

bool PlatformFile::pathToUrl(const Path& path, Path& out)
{
    out = Path("file://" + percentEscape(expandTilde(path.text()), kUrlReservedExtra));
    return true;
}

bool PlatformFile::pathToFileUrl(const Path& path, Path& out)
{
    std::string expanded = expandTilde(path.text());
    bool directory = false;
    if (ns::FileManager::fileExists(expanded, &directory) && directory && (expanded.empty() || expanded.back() != '/'))
        expanded += '/';
    std::string url = "file://" + percentEscape(expanded, "?#;");
    if (url.rfind("file://", 0) == 0 && url != "file://localhost/" && url != "file://" && url != "file:///"
        && url.back() == '/')
        url.pop_back();
    out = Path(url);
    return true;
}

bool PlatformFile::urlToPath(const Path& url, Path& out)
{
    std::string text = url.text();
    if (text.find('%') != std::string::npos)
        text = percentUnescape(text);
    text = percentEscape(text, kUrlReservedExtra);
    if (text.empty())
        return false;
    replaceAll(text, "%3A//", "://");
    out = Path(urlPath(text));
    return true;
}

bool PlatformFile::escapedUrlToPath(const Path& url, Path& out)
{
    std::string text = url.text();
    if (text.find('%') != std::string::npos)
        text = percentUnescape(text);
    text = percentEscape(text, nullptr);
    if (text.empty())
        return false;
    replaceAll(text, "?", "%3F");
    out = Path(urlPath(text));
    return true;
}

// ---- Volumes and diagnostics

bool PlatformFile::volumeSpace(const Path& path, double* freeBytes, double* totalBytes)
{
    return ns::FileManager::fileSystemSpace(path.utf8(), freeBytes, totalBytes);
}

bool PlatformFile::freeSpace(const Path& path, double* freeBytes)
{
    double total = 0;
    return volumeSpace(path, freeBytes, &total);
}

bool PlatformFile::redirectStandardError(const Path& path, bool overwrite)
{
    return std::freopen(path.utf8(), overwrite ? "w" : "a", stderr) != nullptr;
}

bool getBundlePath(PlatformFile::Path& out)
{
    out = PlatformFile::Path(ns::FileManager::bundlePath());
    return true;
}

bool setExcludedFromBackup(const PlatformFile::Path& path, bool flag)
{
    return ns::FileManager::setExcludedFromBackup(path.text(), flag);
}

bool isExcludedFromBackup(const PlatformFile::Path& path)
{
    return ns::FileManager::isExcludedFromBackup(path.text());
}

} // namespace platform
