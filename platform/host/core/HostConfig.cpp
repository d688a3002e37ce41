#include "platform/host/core/HostConfig.h"

#include "platform/host/core/Container.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace platform::host {

namespace {

bool envSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

bool readable(const std::string& path, std::string& error)
{
    if (access(path.c_str(), R_OK) == 0)
        return true;
    error = "cannot read '" + path + "'";
    return false;
}

std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        items.push_back(text.substr(start, comma - start));
    items.push_back(text.substr(start));
    return items;
}

} // namespace

HostConfig HostConfig::forTests()
{
    HostConfig config;
    DeviceProfile::preset(DeviceProfile::kDefaultPreset, config.profile);
    return config;
}

HostConfig HostConfig::forProgram()
{
    HostConfig config = forTests();
    const char* mode = std::getenv("RAVELMOOR_MODE");
    bool forcedHeadless = mode && std::string(mode) == "headless";
    if (!forcedHeadless && (envSet("DISPLAY") || envSet("WAYLAND_DISPLAY"))) {
        config.mode = Mode::windowed;
        config.clock = ClockKind::system;
    }
    config.containerRoot = Container::defaultRoot();
    const char* zone = std::getenv("TZ");
    config.timeZone = zone ? zone : "";
    return config;
}

bool HostConfig::applyOptions(const std::vector<std::string>& args, std::vector<std::string>* rest, std::string& error)
{
    bool realtime = false;
    bool languagesGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            inlineValue = true;
        }
        auto takeValue = [&]() {
            if (inlineValue)
                return true;
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        auto noValue = [&]() {
            if (!inlineValue)
                return true;
            error = "option " + name + " takes no value";
            return false;
        };

        if (name == "--headless" || name == "--window" || name == "--realtime" || name == "--trace" || name == "--tree" ||
            name == "--script-container") {
            if (!noValue())
                return false;
            if (name == "--realtime")
                realtime = true;
            else if (name == "--trace")
                trace = true;
            else if (name == "--tree")
                tree = true;
            else if (name == "--script-container")
                scriptContainer = true;
            else
                mode = name == "--headless" ? Mode::headless : Mode::windowed;
            continue;
        }
        std::string* text = name == "--bundle"      ? &bundle
                            : name == "--container" ? &containerRoot
                            : name == "--input"     ? &inputScript
                            : name == "--record"    ? &recordPath
                            : name == "--frame-folder" ? &frameFolder
                            : name == "--movie"     ? &moviePath
                            : name == "--audio"     ? &audioSink
                            : name == "--microphone" ? &microphone
                            : name == "--ca-file"   ? &caFile
                            : name == "--locale"    ? &locale
                            : name == "--tz"        ? &timeZone
                            : name == "--fonts"     ? &fontconfigFile
                            : name == "--keychain"  ? &keychain
                            : name == "--keychain-key-file" ? &keychainKeyFile
                                                    : nullptr;
        if (name == "--allow-exec") {
            if (!takeValue())
                return false;
            for (size_t start = 0; start <= value.size();) {
                const size_t end = std::min(value.find(':', start), value.size());
                const std::string path = value.substr(start, end - start);
                if (path.empty() || path[0] != '/') {
                    error = "option --allow-exec needs absolute paths, not '" + path + "'";
                    return false;
                }
                executables.push_back(path);
                start = end + 1;
            }
            continue;
        }
        if (name == "--file-choice") {
            // An empty choice is a cancel, so the value may be empty.
            if (!takeValue())
                return false;
            fileChoices.push_back(value);
            continue;
        }
        if (text || name == "--profile" || name == "--languages" || name == "--frames") {
            if (!takeValue())
                return false;
            if (value.empty()) {
                error = "option " + name + " needs a value";
                return false;
            }
            if (name == "--profile") {
                if (!DeviceProfile::preset(value, profile)) {
                    error = "unknown device profile '" + value + "'";
                    return false;
                }
            } else if (name == "--frames") {
                char* end = nullptr;
                long count = std::strtol(value.c_str(), &end, 10);
                if (*end != '\0' || count < 0 || count > 1000000) {
                    error = "option --frames needs a whole number of steps, not '" + value + "'";
                    return false;
                }
                frameCount = int(count);
            } else if (name == "--languages") {
                languages = splitList(value);
                languagesGiven = true;
            } else {
                *text = value;
            }
            if (name == "--keychain" && value != "file" && value != "secret-service") {
                error = "option --keychain takes file or secret-service, not '" + value + "'";
                return false;
            }
            if ((name == "--input" || name == "--ca-file" || name == "--fonts") && !readable(value, error))
                return false;
            continue;
        }
        if (rest) {
            rest->push_back(args[i]);
            continue;
        }
        error = "unknown option '" + args[i] + "'";
        return false;
    }
    // Whatever the order of the options, the given languages win over the profile's.
    if (languagesGiven)
        profile.preferredLanguages = languages;
    clock = mode == Mode::windowed || realtime ? ClockKind::system : ClockKind::manual;
    return true;
}

HostConfig HostConfig::fromCommandLine(int argc, char** argv, std::vector<std::string>* rest)
{
    HostConfig config = forProgram();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string error;
    if (!config.applyOptions(args, rest, error)) {
        std::fprintf(stderr, "ravelmoor: %s\n", error.c_str());
        std::exit(2);
    }
    return config;
}

} // namespace platform::host
