#include "platform/host/core/Container.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::host {

namespace {

std::atomic<const Container*> installedContainer{nullptr};

bool makeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

int removeEntry(const char* path, const struct stat*, int, FTW*)
{
    return remove(path);
}

} // namespace

Container::Container(std::string root) : Container(std::move(root), false) {}

Container::Container(std::string root, bool removeOnDestroy) : root_(std::move(root)), removeOnDestroy_(removeOnDestroy)
{
    ready_ = !root_.empty();
    for (const std::string& folder : {documents(), caches(), applicationSupport(), preferences(), root_ + "/tmp"})
        ready_ = ready_ && makeFolders(folder);
}

Container::Container(Container&& other) noexcept
    : root_(std::move(other.root_)), removeOnDestroy_(other.removeOnDestroy_), ready_(other.ready_)
{
    other.removeOnDestroy_ = false;
}

Container Container::makeTemporary()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ravelmoor-container-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return Container(std::string(), false);
    return Container(pattern, true);
}

std::string Container::defaultRoot()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return std::string(data) + "/ravelmoor";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/ravelmoor";
}

Container::~Container()
{
    if (removeOnDestroy_ && !root_.empty())
        nftw(root_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

const Container* Container::current()
{
    return installedContainer.load(std::memory_order_acquire);
}

void Container::setCurrent(const Container* container)
{
    installedContainer.store(container, std::memory_order_release);
}

} // namespace platform::host
