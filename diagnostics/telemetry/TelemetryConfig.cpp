#include "diagnostics/telemetry/TelemetryConfig.h"

#include "player/CTFileManager.h"
#include "player/ConfigReader.h"
#include "player/ConfigSettings.h"
#include "player/SkellanString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace diag {

namespace {

// In the order lines try them; the first key that prefixes a line wins.
constexpr const char* kFileKeys[] = {"TelemetryAddress", "TelemetryPassword", "SamplerEnabled", "Stage3DCapture",
                                     "DisplayObjectCapture", "CPUCapture", "ScriptObjectAllocationTraces",
                                     "AllGCAllocationTraces"};

std::unique_ptr<TelemetryConfig>& defaultsRecord()
{
    static std::unique_ptr<TelemetryConfig> record;
    return record;
}

bool isTrue(const char* value)
{
    return !std::strcmp(value, "1") || !std::strcmp(value, "true") || !std::strcmp(value, "yes") || !std::strcmp(value, "on");
}

void applyCapture(const char* value, bool* available, bool* active)
{
    if (!std::strcmp(value, "standby")) {
        *available = true;
        *active = false;
        return;
    }
    *available = *active = isTrue(value);
}

bool startsWithNoCase(const char* text, const char* key)
{
    for (; *key; ++key, ++text) {
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        char k = *key;
        if (k >= 'A' && k <= 'Z')
            k = char(k - 'A' + 'a');
        if (c != k)
            return false;
    }
    return true;
}

bool isLineEnd(char c) { return c == '\0' || c == '\n' || c == '\r'; }

void handleLine(player::ConfigSettings&, const player::ConfigLine& line, void* user)
{
    auto& config = *static_cast<TelemetryConfig*>(user);
    const char* end = line.text + line.length;
    for (const char* key : kFileKeys) {
        const size_t keyLength = std::strlen(key);
        if (size_t(end - line.position) < keyLength || !startsWithNoCase(line.position, key))
            continue;
        const char* value = line.position + keyLength;
        while (value < end && (*value == ' ' || *value == '='))
            ++value;
        const char* valueEnd = value;
        while (valueEnd < end && !isLineEnd(*valueEnd))
            ++valueEnd;
        while (valueEnd > value && valueEnd[-1] == ' ')
            --valueEnd;
        config.applySetting(key, std::string(value, valueEnd).c_str());
        return;
    }
}

bool readFile(player::CTFileManager& files, const player::SkellanString& folder, const char* name, TelemetryConfig& config)
{
    std::string path(folder.text());
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    player::ConfigSettings unused;
    return player::readConfigFile(files, path.c_str(), handleLine, unused, &config);
}

} // namespace

bool TelemetryConfig::parseAddress(const std::string& text, std::string* host, int32_t* port)
{
    if (text.empty())
        return false;
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        *host = text;
        return true;
    }
    // A second colon is a bracketless IPv6 address, which cannot carry a port.
    if (text.find(':', colon + 1) != std::string::npos || colon == 0)
        return false;
    const std::string digits = text.substr(colon + 1);
    size_t at = digits.size() > 0 && digits[0] == '-' ? 1 : 0;
    if (at == digits.size())
        return false;
    for (size_t i = at; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return false;
    }
    const long number = digits.size() > 7 ? 0 : std::strtol(digits.c_str(), nullptr, 10);
    if (number < 1 || number > 65535)
        return false;
    *host = text.substr(0, colon);
    *port = int32_t(number);
    return true;
}

void TelemetryConfig::applySetting(const char* key, const char* value)
{
    if (!key || !value)
        return;
    const std::string name(key);
    if (name == "TelemetryAddress")
        parseAddress(value, &host, &port);
    else if (name == "TelemetryPassword")
        password = value;
    else if (name == "SamplerEnabled")
        applyCapture(value, &samplerAvailable, &samplerActive);
    else if (name == "Stage3DCapture")
        applyCapture(value, &stage3DCaptureAvailable, &stage3DCaptureActive);
    else if (name == "DisplayObjectCapture")
        displayObjectCapture = isTrue(value);
    else if (name == "CPUCapture")
        cpuCapture = isTrue(value);
    else if (name == "ScriptObjectAllocationTraces")
        scriptObjectAllocationTraces = isTrue(value);
    else if (name == "AllGCAllocationTraces")
        allGCAllocationTraces = isTrue(value);
    else if (name == "GCAllocationTracesThreshold")
        gcAllocationTracesThreshold = int32_t(std::clamp<long>(std::strtol(value, nullptr, 10), INT32_MIN, INT32_MAX));
}

void TelemetryConfig::readFiles(player::CTFileManager& files)
{
    player::SkellanString folder;
    if (files.applicationFolder(folder) && folder.text()) {
        if (readFile(files, folder, ".telemetry.cfg", *this) || readFile(files, folder, "telemetry.cfg", *this))
            return;
    }
    if (hasDefaults())
        *this = defaults();
}

TelemetryConfig& TelemetryConfig::defaults()
{
    std::unique_ptr<TelemetryConfig>& record = defaultsRecord();
    if (!record)
        record = std::make_unique<TelemetryConfig>();
    return *record;
}

bool TelemetryConfig::hasDefaults() { return defaultsRecord() != nullptr; }

void TelemetryConfig::releaseDefaults() { defaultsRecord().reset(); }

} // namespace diag
