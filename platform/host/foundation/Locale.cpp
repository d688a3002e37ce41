#include "platform/host/foundation/Locale.h"

#include "platform/host/foundation/UserDefaults.h"

namespace platform::ns {

std::vector<std::string> Locale::preferredLanguages()
{
    return UserDefaults::standard().stringArrayForKey(UserDefaults::kLanguagesKey);
}

} // namespace platform::ns
