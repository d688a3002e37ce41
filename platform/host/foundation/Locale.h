#pragma once

#include <string>
#include <vector>

namespace platform::ns {

// NSLocale, as far as the runtime asks it.
class Locale
{
public:
    // preferredLanguages: the user's "AppleLanguages" default, most preferred first (the device
    // profile's languages unless the defaults override them).
    static std::vector<std::string> preferredLanguages();
};

} // namespace platform::ns
