#pragma once

#include <string>

namespace vm {
class String;
class VMCore;
}

namespace api {

// Conversions between script strings and the UTF-8 texts the request and loading natives use.
class NetText {
public:
    // Empty for null.
    static std::string utf8Of(vm::String* value);
    static vm::String* stringOf(vm::VMCore* core, const std::string& utf8);
    // The scheme, "://", authority and "/" of a URL; empty when it has no such root.
    static std::string urlRoot(const std::string& url);
};

} // namespace api
