#include "gc/HeapSettings.h"

#include "gc/HeapPlatform.h"

#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <cstring>

namespace gc {

namespace {

constexpr int kMaxLoadValues = 2 * HeapSettings::kLoadBands;

// The whole text as one number.
bool readNumber(const char* text, double& value)
{
    if (!*text)
        return false;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

bool readInteger(const char* text, long long& value)
{
    if (!*text)
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && errno == 0;
}

// The option's value: after the name, skipping spaces and "=", or the next argument for a bare
// name. Null when there is none.
const char* optionValue(const char* option, size_t nameLength, const char* nextArgument)
{
    const char* value = option + nameLength;
    while (*value == ' ' || *value == '=')
        ++value;
    if (*value)
        return value;
    if (option[nameLength] == '\0')
        return nextArgument;
    return nullptr;
}

// The option is exactly the name, or the name followed by its value.
bool namedWithValue(const char* option, const char* name)
{
    size_t length = std::strlen(name);
    return std::strncmp(option, name, length) == 0
        && (option[length] == '\0' || option[length] == ' ' || option[length] == '=');
}

long readEnvironment(const char* key, bool& present)
{
    const char* text = std::getenv(key);
    present = text != nullptr;
    return present ? std::strtol(text, nullptr, 10) : 0;
}

} // namespace

HeapSettings::HeapSettings()
    : reserveAndCommit(platformUseVirtualMemory()), commitWholeRuns(platformCanCommitAlreadyCommitted()),
      loadCaps{10, 25, 50, 75, 150, 300, DBL_MAX}
{
    bool present = false;
    long limit = readEnvironment("OVGC_HEAP_LIMIT", present);
    if (present)
        hardLimit = limit;
    long softLimit = readEnvironment("OVGC_HEAP_SOFT_LIMIT", present);
    if (present)
        softLimitPages = uint64_t(softLimit);
}

bool HeapSettings::parseOption(const char* option, bool& wrongValue, const char* nextArgument)
{
    wrongValue = false;
    if (std::strcmp(option, "-memstats") == 0) {
        memStats = true;
        return true;
    }
    if (std::strcmp(option, "-memstats-verbose") == 0) {
        memStats = true;
        verbose = true;
        return true;
    }
    if (std::strcmp(option, "-eagersweep") == 0) {
        eagerSweep = true;
        return true;
    }
    if (std::strncmp(option, "-memlimit", 9) == 0) {
        const char* value = optionValue(option, 9, nextArgument);
        long long pages = 0;
        if (!value || !readInteger(value, pages))
            wrongValue = true;
        else
            hardLimit = pages;
        return true;
    }
    if (namedWithValue(option, "-loadCeiling")) {
        const char* value = optionValue(option, 12, nextArgument);
        double ceiling = 0;
        if (!value || !readNumber(value, ceiling) || !(ceiling >= 1))
            wrongValue = true;
        else
            loadCeiling = ceiling;
        return true;
    }
    if (namedWithValue(option, "-load")) {
        const char* value = optionValue(option, 5, nextArgument);
        if (!value || !parseLoads(value))
            wrongValue = true;
        return true;
    }
    if (namedWithValue(option, "-gcwork")) {
        const char* value = optionValue(option, 7, nextArgument);
        double share = 0;
        if (!value || !readNumber(value, share) || !(share > 0 && share <= 1))
            wrongValue = true;
        else
            workShare = share;
        return true;
    }
    return false;
}

bool HeapSettings::parseLoads(const char* value)
{
    double numbers[kMaxLoadValues];
    int count = 0;
    char item[64];
    for (const char* cursor = value;;) {
        const char* comma = std::strchr(cursor, ',');
        size_t length = comma ? size_t(comma - cursor) : std::strlen(cursor);
        if (count == kMaxLoadValues || length >= sizeof item)
            return false;
        std::memcpy(item, cursor, length);
        item[length] = '\0';
        if (!readNumber(item, numbers[count]))
            return false;
        ++count;
        if (!comma)
            break;
        cursor = comma + 1;
    }
    int pairs = count / 2;
    bool loneFactor = count % 2 != 0;
    if (pairs > kLoadBands || (loneFactor && pairs >= kLoadBands))
        return false;
    for (int index = 0; index < count; ++index) {
        bool isFactor = index % 2 == 0;
        if (isFactor ? !(numbers[index] > 1) : !(numbers[index] >= 0))
            return false;
    }
    for (int pair = 0; pair < pairs; ++pair) {
        loads[pair] = numbers[2 * pair];
        loadCaps[pair] = numbers[2 * pair + 1];
    }
    if (loneFactor) {
        loads[pairs] = numbers[count - 1];
        loadCaps[pairs] = DBL_MAX;
    } else {
        loadCaps[pairs - 1] = DBL_MAX;
    }
    return true;
}

} // namespace gc
