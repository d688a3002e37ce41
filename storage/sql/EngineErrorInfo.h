#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace storage::sql {

// The last error of a connection as the SQL layer reports it: the engine's message, its detail id
// (-1 when the message has none) and the texts formatted into it.
struct EngineErrorInfo {
    int32_t detailId = -1;
    std::string message;
    std::vector<std::string> arguments;
};

// None when the connection's last call succeeded.
std::optional<EngineErrorInfo> lastErrorInfo(sqlite3* db);
// Detail id and arguments of one engine message; extendedCode tells constraint kinds apart.
EngineErrorInfo errorInfoForMessage(std::string_view message, int extendedCode);

} // namespace storage::sql
