#include "platform/ios/runner/RunOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

// Which commands take an option: the launch takes those that change how the game is shown and
// logged, `run` takes all.
constexpr unsigned kRun = 1;
constexpr unsigned kLaunch = 2;

// Reads a value the runner itself keeps; the host's options have none (their values are read by
// the host configuration).
using Apply = bool (*)(RunOptions& options, const std::string& value, std::string& error);

struct Option
{
    const char* name;
    // Null for a switch; in brackets ("[=json]") a value that may follow an equals sign alone.
    const char* value;
    unsigned commands;
    // Null: a host option, handed on to the host configuration.
    Apply apply;
    const char* help;
};

bool wholeNumber(const std::string& name, const std::string& value, long low, long high, const char* unit, long& number,
                 std::string& error)
{
    char* end = nullptr;
    errno = 0;
    number = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != '\0' || errno == ERANGE || number < low || number > high) {
        error = "option " + name + " needs a whole number" + unit + " from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not '" + value + "'";
        return false;
    }
    return true;
}

const Option kOptions[] = {
    {"--help", nullptr, kRun | kLaunch, [](RunOptions& o, const std::string&, std::string&) { return o.helpWanted = true; },
     "print this help and exit"},
    {"--version", nullptr, kRun | kLaunch, [](RunOptions& o, const std::string&, std::string&) { return o.versionWanted = true; },
     "print the program's version and exit"},
    {"--bundle", "DIR", kRun, nullptr, "the application bundle to launch (default: the game's, beside the program)"},
    {"--movie", "FILE", kRun, nullptr, "play this movie as the root content instead of the bundle's"},
    {"--frames", "N", kRun,
     [](RunOptions& o, const std::string&, std::string&) { return o.framesGiven = true; },
     "steps to run at 60 a second; 60 by default headless, while a window runs until it is closed"},
    {"--input", "FILE", kRun, nullptr, "play the input script's lines (taps, keys, shots, quit) at their times"},
    {"--window", nullptr, kRun | kLaunch, nullptr, "show the run in a window, paced to real time; the default with a display"},
    {"--headless", nullptr, kRun | kLaunch, nullptr, "run without a window even when a display exists"},
    {"--realtime", nullptr, kRun, [](RunOptions& o, const std::string&, std::string&) { return o.runner.realTime = true; },
     "play on the system clock, paced to real time, as a stream from a server needs; the run is not reproducible"},
    {"--zoom", "N", kRun | kLaunch,
     [](RunOptions& o, const std::string& value, std::string& error) {
         long zoom = 0;
         return wholeNumber("--zoom", value, 1, 8, "", zoom, error) && (o.runner.zoom = int32_t(zoom), true);
     },
     "window pixels per stage pixel side, 1 to 8"},
    {"--record", "FILE", kRun, nullptr, "write the window's input as an input script"},
    {"--png", "DIR", kRun,
     [](RunOptions& o, const std::string& value, std::string&) { return o.runner.pngFolder = value, true; },
     "write each step's frame, and the input's shots, as PNG files into DIR"},
    {"--every", "N", kRun,
     [](RunOptions& o, const std::string& value, std::string& error) {
         long every = 0;
         return wholeNumber("--every", value, 1, 1000000, " of steps", every, error) && (o.runner.every = int32_t(every), true);
     },
     "with --png, only the first step's frame and every Nth after it"},
    {"--render", "MODE", kRun | kLaunch,
     [](RunOptions& o, const std::string& value, std::string& error) {
         if (value != "cpu" && value != "direct" && value != "gpu") {
             error = "option --render needs cpu, direct or gpu, not '" + value + "'";
             return false;
         }
         return o.runner.renderMode = value, true;
     },
     "draw with the cpu, direct or gpu renderer instead of the bundle's choice"},
    {"--gpu", nullptr, kRun | kLaunch, [](RunOptions& o, const std::string&, std::string&) { return o.runner.renderMode = "gpu", true; },
     "the same as --render gpu"},
    {"--audio", "FILE", kRun | kLaunch, nullptr, "write the sound mix to this WAV file instead of the sound device"},
    {"--microphone", "FILE", kRun | kLaunch, nullptr, "the microphone hears this 16-bit PCM WAV file instead of a tone"},
    {"--location", "LAT,LON", kRun,
     [](RunOptions& o, const std::string& value, std::string& error) {
         char* end = nullptr;
         const double latitude = std::strtod(value.c_str(), &end);
         const double longitude = *end == ',' ? std::strtod(end + 1, &end) : NAN;
         if (*end || !std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90 || std::fabs(longitude) > 180) {
             error = "option --location needs LAT,LON in degrees, not '" + value + "'";
             return false;
         }
         o.runner.latitude = latitude;
         o.runner.longitude = longitude;
         return true;
     },
     "windowed: the device sits at this place (without it, and without --input, location services are off)"},
    {"--trace", nullptr, kRun, nullptr, "print each step, input line and clip event"},
    {"--tree", nullptr, kRun, nullptr, "print the display tree at the end"},
    {"--service-log", "FILE", kRun,
     [](RunOptions& o, const std::string& value, std::string&) { return o.runner.serviceLogPath = value, true; },
     "write the game's service calls to FILE, one line each"},
    {"--stats", "[=json]", kRun,
     [](RunOptions& o, const std::string& value, std::string& error) {
         if (!value.empty() && value != "text" && value != "json") {
             error = "option --stats= needs text or json, not '" + value + "'";
             return false;
         }
         return o.runner.stats = value.empty() ? "text" : value, true;
     },
     "print the frame times, collector pauses and peak memory at the end; =json as one JSON line"},
    {"--telemetry", "HOST:PORT", kRun,
     [](RunOptions& o, const std::string& value, std::string&) { return o.runner.telemetryAddress = value, true; },
     "report telemetry to the profiling tool listening there"},
    {"--telemetry-setting", "KEY=VALUE", kRun,
     [](RunOptions& o, const std::string& value, std::string& error) {
         if (value.find('=') == std::string::npos) {
             error = "option --telemetry-setting needs KEY=VALUE, not '" + value + "'";
             return false;
         }
         return o.runner.telemetrySettings.push_back(value), true;
     },
     "a telemetry setting such as CPUCapture=true for the profiling tool's session (repeatable)"},
    {"--debugger", "HOST|listen:PORT", kRun,
     [](RunOptions& o, const std::string& value, std::string& error) {
         if (value.rfind("listen:", 0) == 0) {
             long port = 0;
             if (!wholeNumber("--debugger listen:", value.substr(7), 1, 65535, "", port, error))
                 return false;
         }
         return o.runner.debugger = value, true;
     },
     "debug the movie's scripts with the remote debugger on HOST (port 7935), or wait for it on PORT"},
    {"--container", "DIR", kRun | kLaunch, nullptr, "keep the application's files here (default ~/.local/share/ravelmoor)"},
    {"--profile", "NAME", kRun, nullptr, "the device profile the application sees"},
    {"--languages", "LIST", kRun, nullptr, "the preferred languages, comma-separated"},
    {"--tz", "ZONE", kRun, nullptr, "the time zone the application sees"},
    {"--ca-file", "FILE", kRun, nullptr, "trust the certificates in FILE for secure connections"},
    {"--file-choice", "[=PATH]", kRun, nullptr, "answer the next file dialog with PATH (several on lines of their own); without one, cancel it"},
    {"--allow-exec", "PATH[:PATH...]", kRun, nullptr, "let the application start these executables as native processes"},
    {"--keychain", "file|secret-service", kRun | kLaunch, nullptr,
     "keep the keychain's key in a key file (default) or in the session's Secret Service"},
    {"--keychain-key-file", "FILE", kRun | kLaunch, nullptr, "the keychain's key file (default: Library/Keychain/key in the container)"},
    {"--script-container", nullptr, kRun, nullptr,
     "embed the player in a script container: ExternalInterface calls its host functions (console.log writes the log)"},
    {"--log", "FILE", kRun | kLaunch, [](RunOptions& o, const std::string& value, std::string&) { return o.logPath = value, true; },
     "write the program's informational log lines to FILE"},
    {"--verbose", nullptr, kRun | kLaunch, [](RunOptions& o, const std::string&, std::string&) { return o.verbose = true; },
     "show the informational log lines on standard error"},
};

unsigned commandBit(RunOptions::Command command)
{
    return command == RunOptions::Command::run ? kRun : kLaunch;
}

} // namespace

bool RunOptions::parse(Command command, const std::vector<std::string>& args, std::string& error)
{
    config = host::HostConfig::forProgram();
    std::vector<std::string> hostArgs;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        if (size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
            inlineValue = true;
        }
        const Option* option = nullptr;
        for (const Option& row : kOptions)
            option = !option && name == row.name && (row.commands & commandBit(command)) ? &row : option;
        if (!option) {
            unknownOption = true;
            error = "unknown option '" + args[i] + "'";
            return false;
        }
        const bool optionalValue = option->value && option->value[0] == '[';
        if (!option->value && inlineValue) {
            error = "option " + name + " takes no value";
            return false;
        }
        if (option->value && !optionalValue && !inlineValue) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        if (option->value && !optionalValue && value.empty()) {
            error = "option " + name + " needs a value";
            return false;
        }
        // --frames is the host's and the runner's: the host reads the count.
        if (!option->apply || name == "--frames") {
            hostArgs.push_back(name);
            if (option->value)
                hostArgs.push_back(value);
        }
        if (option->apply && !option->apply(*this, value, error))
            return false;
    }
    if (!config.applyOptions(hostArgs, nullptr, error))
        return false;
    if (runner.every != 1 && runner.pngFolder.empty()) {
        error = "option --every needs --png DIR";
        return false;
    }
    return true;
}

std::string RunOptions::usage(Command command)
{
    return command == Command::run ? "usage: ravelmoor run [OPTION...]   (ravelmoor run --help lists the options)"
                                   : "usage: ravelmoor [OPTION...] | ravelmoor run [OPTION...]   (--help lists the options)";
}

std::string RunOptions::help(Command command)
{
    std::string text = usage(command) + "\n";
    text += command == Command::run ? "Plays the bundle's content, or a movie, in the application's player.\n"
                                    : "Launches the game: in a window with a display, else its solution path played headless,\n"
                                      "writing a picture of each page. `ravelmoor run --help` lists the runner's options.\n";
    text += "Options:\n";
    for (const Option& row : kOptions) {
        if (!(row.commands & commandBit(command)))
            continue;
        std::string left = std::string("  ") + row.name +
                           (row.value ? std::string(row.value[0] == '[' ? "" : " ") + row.value : std::string());
        left.resize(std::max<size_t>(left.size() + 2, 24), ' ');
        text += left + row.help + "\n";
    }
    return text;
}

} // namespace platform
