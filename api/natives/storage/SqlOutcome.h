#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace api {

// What an SQL operation hands back to script: the engine result code and the details that travel
// with it into the SQLError.
struct SqlOutcome {
    int code = 0;
    int32_t detailId = -1;
    std::string details;
    std::vector<std::string> detailArguments;

    bool ok() const { return code == 0; }
    void fail(int resultCode, int32_t id, std::string text, std::vector<std::string> arguments = {});
    // The connection's last engine error; leaves code alone.
    void takeEngineDetails(sqlite3* db);
};

// Detail ids this layer sets itself.
enum SqlDetail : int32_t {
    sqlDetailConnectionClosed = 1001,
    sqlDetailMustBeOpen = 1002,
    sqlDetailUnknownNames = 1003,
    sqlDetailCountMismatch = 1004,
    sqlDetailAutoCompact = 1005,
    sqlDetailPageSize = 1006,
    sqlDetailNamedTypeMissing = 1007,
    sqlDetailNamedMissing = 1008,
    sqlDetailTypeMissing = 1009,
    sqlDetailNothing = 1010,
    sqlDetailNotEncrypted = 1011,
    sqlDetailEngineOpen = 2201,
};

// The script error id of an engine result code, -1 when none maps (9 and 12 among them).
int32_t sqlErrorId(int resultCode);
// The player's template text of one of those ids, empty for others.
std::string_view sqlErrorText(int32_t errorId);
// The fixed text of a detail id, or the template of those that take arguments.
std::string sqlDetailText(int32_t detailId, const std::vector<std::string>& arguments = {});

// SQL text pieces built from script names: "x" for identifiers and 'x' for literals, the quote
// inside doubled.
std::string sqlQuotedIdentifier(std::string_view name);
std::string sqlStringLiteral(std::string_view text);

// An engine open failure (detail 2201) names the file; outside the debugger only its last part.
void addPathToOpenDetails(SqlOutcome& outcome, std::string_view path, bool debuggerAttached);

} // namespace api
