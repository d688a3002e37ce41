#pragma once

#include <cstddef>
#include <functional>

namespace player {

class CTFileManager;
struct ConfigSettings;

// One line of a configuration file as a key handler sees it: the position of its first letter
// inside the whole decoded text.
struct ConfigLine {
    const char* position;
    const char* text;
    std::size_t length;
};

using ConfigKeyHandler = void (*)(ConfigSettings& settings, const ConfigLine& line, void* user);

struct ConfigReadOptions {
    // "ov.cfg" is read only for a process in debugger mode.
    bool debuggerMode = false;
    // Lines of "oem.cfg" that match no known key go to the platform's own handler.
    std::function<void(const ConfigLine& line)> platformOemHook;
};

// Reads "ov.cfg" (debugger mode only), "ovs.cfg" and "oem.cfg" from the application folder
// into settings, then opens the trace log and starts the policy-file log as "ov.cfg" asks.
void readConfigFiles(ConfigSettings& settings, CTFileManager& files, const ConfigReadOptions& options);

// Reads one file and calls the handler at the first letter of every non-comment line; false
// when the file is missing or unreadable.
bool readConfigFile(CTFileManager& files, const char* path, ConfigKeyHandler handler, ConfigSettings& settings,
                    void* user);

void handleUserConfigKey(ConfigSettings& settings, const ConfigLine& line, void* user);
void handleAdminConfigKey(ConfigSettings& settings, const ConfigLine& line, void* user);
// user: the ConfigReadOptions whose platformOemHook gets unknown lines, or null.
void handleOemConfigKey(ConfigSettings& settings, const ConfigLine& line, void* user);

}  // namespace player
