#include "platform/host/testing/PrivateFonts.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace platform::host::testing {

bool usePrivateFonts()
{
    static const bool configured = [] {
        char folder[] = "/tmp/ravelmoor-fonts-XXXXXX";
        if (!mkdtemp(folder))
            return false;
        const std::string path = std::string(folder) + "/fonts.conf";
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
