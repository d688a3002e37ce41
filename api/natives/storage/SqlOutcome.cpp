#include "api/natives/storage/SqlOutcome.h"

#include "player/core/script/PlayerErrorTexts.h"
#include "storage/sql/EngineErrorInfo.h"

#include <cstdio>

namespace api {

void SqlOutcome::fail(int resultCode, int32_t id, std::string text, std::vector<std::string> arguments)
{
    code = resultCode;
    detailId = id;
    details = std::move(text);
    detailArguments = std::move(arguments);
}

void SqlOutcome::takeEngineDetails(sqlite3* db)
{
    std::optional<storage::sql::EngineErrorInfo> info = storage::sql::lastErrorInfo(db);
    if (!info) {
        return;
    }
    detailId = info->detailId;
    details = std::move(info->message);
    detailArguments = std::move(info->arguments);
}

namespace {

struct ErrorRow {
    int code;
    int32_t id;
};

constexpr ErrorRow kErrors[] = {
    {1, 3115},
    {2, 3116},
    {3, 3117},
    {4, 3118},
    {5, 3119},
    {6, 3120},
    {7, 3121},
    {8, 3122},
    {10, 3128},
    {11, 3123},
    {13, 3124},
    {14, 3125},
    {15, 3126},
    {16, 3127},
    {17, 3129},
    {18, 3130},
    {19, 3131},
    {20, 3132},
    {21, 3133},
    {22, 3134},
    {23, 3135},
    {24, 3136},
    {25, 3137},
    {26, 3138},
    {102, 3143},
};

// printf-style templates take script text, so they are filled by hand: a '%' in a name stays text.
std::string fillTemplate(std::string_view pattern, const std::vector<std::string>& arguments)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            if (next < arguments.size()) {
                out += arguments[next];
            }
            ++next;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace

int32_t sqlErrorId(int resultCode)
{
    for (const ErrorRow& row : kErrors) {
        if (row.code == resultCode) {
            return row.id;
        }
    }
    return -1;
}

std::string_view sqlErrorText(int32_t errorId)
{
    for (const ErrorRow& row : kErrors) {
        if (row.id == errorId) {
            return player::playerErrorText(errorId, 0);
        }
    }
    return {};
}

std::string sqlDetailText(int32_t detailId, const std::vector<std::string>& arguments)
{
    switch (detailId) {
    case sqlDetailConnectionClosed:
        return "Connection closed.";
    case sqlDetailMustBeOpen:
        return "Database must be open to perform this operation.";
    case sqlDetailAutoCompact:
        return "Auto compact could not be turned on.";
    case sqlDetailPageSize:
        return "The pageSize value could not be set.";
    case sqlDetailNamedTypeMissing:
        return fillTemplate("The schema object with name '%s' of type '%s' in database '%s' was not found.", arguments);
    case sqlDetailNamedMissing:
        return fillTemplate("The schema object with name '%s' in database '%s' was not found.", arguments);
    case sqlDetailTypeMissing:
        return fillTemplate("No schema objects with type '%s' in database '%s' were found.", arguments);
    case sqlDetailNothing:
        return fillTemplate("No schema objects in database '%s' were found.", arguments);
    case sqlDetailNotEncrypted:
        return "An encryption key cannot be specified when the database is not encrypted.";
    default:
        return {};
    }
}

namespace {

std::string quoted(std::string_view text, char quote)
{
    std::string out(1, quote);
    for (char c : text) {
        out += c;
        if (c == quote) {
            out += quote;
        }
    }
    out += quote;
    return out;
}

} // namespace

std::string sqlQuotedIdentifier(std::string_view name) { return quoted(name, '"'); }

std::string sqlStringLiteral(std::string_view text) { return quoted(text, '\''); }

void addPathToOpenDetails(SqlOutcome& outcome, std::string_view path, bool debuggerAttached)
{
    if (outcome.detailId != sqlDetailEngineOpen) {
        return;
    }
    std::string shown(path);
    if (!debuggerAttached) {
        size_t cut = path.find_last_of("/:");
        shown = cut == std::string_view::npos ? std::string() : std::string(path.substr(cut + 1));
    }
    outcome.details = outcome.details + ": '" + shown + "'";
    outcome.detailArguments.push_back(shown);
}

} // namespace api
