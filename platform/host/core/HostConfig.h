#pragma once

#include "platform/host/core/DeviceProfile.h"

#include <string>
#include <vector>

namespace platform::host {

// How the host runs: picked once at start from the defaults, the environment and the options.
struct HostConfig
{
    enum class Mode { headless, windowed };
    enum class ClockKind { manual, system };

    Mode mode = Mode::headless;
    ClockKind clock = ClockKind::manual;
    DeviceProfile profile;
    std::string bundle;
    // Empty: a fresh temporary container, removed when the host stops.
    std::string containerRoot;
    std::string inputScript;
    std::string recordPath;
    std::string frameFolder;
    // The movie the runner plays, how many 60 Hz steps, and what it prints.
    std::string moviePath;
    int frameCount = 60;
    bool trace = false;
    bool tree = false;
    // The player is embedded in a script container whose host functions it may call; without
    // one, as on the device, the external interface is not available.
    bool scriptContainer = false;
    // "null" or a WAV file path.
    std::string audioSink = "null";
    // What the microphone hears: "tone" or a 16-bit PCM WAV file path.
    std::string microphone = "tone";
    std::string caFile;
    std::string locale = "en_US";
    std::string timeZone = "UTC";
    std::vector<std::string> languages{"en"};
    std::string fontconfigFile;
    // What the file dialogs answer, one entry per dialog in order: a path, several paths on lines
    // of their own, or an empty entry for a cancel. Dialogs beyond the list cancel.
    std::vector<std::string> fileChoices;
    // The executables NativeProcess may start, by absolute path (--allow-exec, colon-separated
    // and repeatable). Empty, as on the device: no process starts.
    std::vector<std::string> executables;
    // Where the keychain keeps its items' key: "file" (the key file) or "secret-service" (the
    // session's freedesktop Secret Service). Empty keyFile: "key" beside the items file.
    std::string keychain = "file";
    std::string keychainKeyFile;

    // Headless, manual clock, the default profile, a fresh temporary container, UTC, en_US.
    static HostConfig forTests();
    // The program's defaults: windowed when a display exists and RAVELMOOR_MODE is not
    // "headless"; headless runs on the manual clock; the container under the user's data folder.
    static HostConfig forProgram();

    // Applies the options it knows ("--name value" or "--name=value"). Other arguments go to rest
    // when rest is given, else they are an error. False with a one-line reason on a bad option,
    // a missing value or a file that cannot be read.
    bool applyOptions(const std::vector<std::string>& args, std::vector<std::string>* rest, std::string& error);
    // applyOptions over argv[1..]; on failure prints the reason as one line on stderr and exits 2.
    static HostConfig fromCommandLine(int argc, char** argv, std::vector<std::string>* rest);
};

} // namespace platform::host
