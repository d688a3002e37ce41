#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace net {

class SecurityHost;

// A first-generation script value as the security commands read it.
struct SecurityValue {
    enum Kind : uint8_t { none, undefined, null, boolean, integer, text };
    Kind kind = none;
    bool flag = false;
    int32_t number = 0;
    std::string string;

    static SecurityValue ofText(std::string value) { return {text, false, 0, std::move(value)}; }
    static SecurityValue ofInteger(int32_t value) { return {integer, false, value, {}}; }
};

// The script-level security commands and their arguments.
struct SecurityCommand {
    enum Type : int32_t { allowDomain = 0, allowInsecureDomain = 1, loadPolicyFile = 2, privilegedQuery = 3, domainText = 4, sandboxTypeText = 5 };

    SecurityHost* player = nullptr;
    int32_t type = allowDomain;
    std::vector<SecurityValue> arguments;
    SecurityValue result;
};

void executeSecurityCommand(SecurityCommand& command);

} // namespace net
