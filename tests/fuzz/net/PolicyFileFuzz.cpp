// Policy file bodies from any server, read as HTTP and as socket files: parsing never crashes, a
// refused body keeps no rules, and matching what was kept is safe.

#include "player/core/PolicyFileManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    player::PolicyFileManager manager(nullptr, nullptr, [] { return 0u; });
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (const char* url : {"http://h/crossdomain.xml", "https://h/sub/p.xml", "xmlsocket://h:843"}) {
        player::PolicyFile file;
        file.finalUrl = file.requestedUrl = url;
        file.isSocket = url[0] == 'x';
        file.port = file.isSocket ? 843 : 0;
        file.host = file.domain = "h";
        if (!manager.parsePolicy(file, body) && (!file.accessRules.empty() || !file.headerRules.empty()))
            std::abort();
        const std::vector<std::string> names {"X-A"};
        manager.matchRule(file, 0, "a.h", true, nullptr, file.isSocket ? 5000 : 0);
        manager.matchRule(file, 1, "*", false, &names, 0);
    }
    return 0;
}
