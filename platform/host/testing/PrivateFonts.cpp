#include "platform/host/testing/PrivateFonts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace platform::host::testing {

namespace {

std::string privateFolder;
pid_t folderOwner = 0;

// The folder goes with the process that made it; a forked child that exits leaves it.
void removePrivateFolder()
{
    if (getpid() != folderOwner)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(privateFolder, ignored);
}

} // namespace

bool usePrivateFonts()
{
    static const bool configured = [] {
        const char* base = std::getenv("TMPDIR");
        std::string folder = std::string(base && *base ? base : "/tmp") + "/ravelmoor-fonts-XXXXXX";
        if (!mkdtemp(folder.data()))
            return false;
        privateFolder = folder;
        folderOwner = getpid();
        std::atexit(removePrivateFolder);
        const std::string path = folder + "/fonts.conf";
        std::ofstream conf(path);
        conf << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                "  <dir>/usr/share/fonts/truetype/liberation2</dir>\n"
                "  <cachedir>"
             << folder << "/cache</cachedir>\n</fontconfig>\n";
        conf.close();
        if (!conf)
            return false;
        return setenv("FONTCONFIG_FILE", path.c_str(), 1) == 0;
    }();
    return configured;
}

} // namespace platform::host::testing
