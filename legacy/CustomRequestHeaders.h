#pragma once

#include <optional>
#include <string>

#include "legacy/ScriptAtom.h"

namespace legacy {

// Raises the script error of a refused header on behalf of a script VM caller.
class HeaderErrorReporter {
public:
    static constexpr int kHeaderRefused = 2096;

    virtual ~HeaderErrorReporter() = default;
    // The argument is the refused header name, or the refused content type.
    virtual void raise(int errorCode, const std::string& argument) = 0;
};

// Decides alone which header names are refused, for content with wider rights.
class HeaderNameChecker {
public:
    virtual ~HeaderNameChecker() = default;
    virtual bool refuses(const std::string& name) = 0;
};

// The header block of a script-made request: the content type, then "\r\n" name ": " value per
// header, the pair accepted last first. `list` is a legacy array of alternating names and
// values. Refused pairs are dropped for legacy callers; with a reporter the first refusal is
// raised and there is no block.
std::optional<std::string> buildCustomRequestHeaders(const char* contentType, ScriptAtom list,
                                                     HeaderErrorReporter* reporter, HeaderNameChecker* checker,
                                                     int* customContentType);

}  // namespace legacy
