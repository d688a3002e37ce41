#include "storage/sql/EngineErrorInfo.h"

#include <sqlite3.h>

namespace storage::sql {

namespace {

struct MessagePattern {
    const char* pattern; // "%s" stands for one argument
    int32_t detailId;
    int extendedCode = 0; // 0: any
    const char* firstArgument = nullptr; // when set, the first argument must be this text
};

// The engine's messages that carry detail ids, as the linked engine words them. More specific
// patterns come first.
const MessagePattern messagePatterns[] = {
    {"PRAGMA is not allowed in SQL.", 2005},
    {"VACUUM is not allowed from SQL.", 2037},
    {"CREATE VIRTUAL TABLE is not allowed in SQL.", 2038},
    {"ANALYZE is not allowed in SQL.", 2051},
    {"ATTACH is not allowed from SQL.", 2053},
    {"BEGIN is not allowed in SQL.", 2083},
    {"COMMIT is not allowed in SQL.", 2084},
    {"ROLLBACK is not allowed in SQL.", 2085},
    {"%s is not allowed in SQL.", 2506, 0, "SAVEPOINT"},
    {"%s is not allowed in SQL.", 2507, 0, "RELEASE"},
    {"parser stack overflow", 2001},
    {"too many arguments on function %s", 2002},
    {"near \"%s\": syntax error", 2003},
    {"unknown or unsupported join type: %s", 2007},
    {"cannot join using column %s - column not present in both tables", 2011},
    {"no such table: %s", 2013},
    {"no tables specified", 2014},
    {"too many columns in result set", 2015},
    {"too many columns on %s", 2015},
    {"too many columns in %s", 2015},
    {"%s %s BY term out of range - should be between 1 and %s", 2016},
    {"ORDER BY clause should come after %s not before", 2020},
    {"LIMIT clause should come after %s not before", 2021},
    {"SELECTs to the left and right of %s do not have the same number of result columns", 2022},
    {"DISTINCT aggregates must have exactly one argument", 2025},
    {"too many terms in %s BY clause", 2027},
    {"temporary trigger may not have qualified name", 2028},
    {"cannot create triggers on virtual tables", 2029},
    {"trigger %s already exists", 2030},
    {"cannot create trigger on system table", 2031},
    {"no such trigger: %s", 2034},
    {"no such column: %s", 2036},
    {"at most %s tables in a join", 2044},
    {"table %s may not be altered", 2045},
    {"Cannot add a column with non-constant default", 2049},
    {"Cannot add a column to a view", 2050},
    {"%s %s cannot reference objects in database %s", 2054},
    {"access to %s.%s is prohibited", 2055},
    {"not authorized", 2056},
    {"temporary table name must be unqualified", 2060},
    {"table %s already exists", 2061},
    {"index %s already exists", 2062},
    {"duplicate column name: %s", 2064},
    {"table \"%s\" has more than one primary key", 2065},
    {"AUTOINCREMENT is only allowed on an INTEGER PRIMARY KEY", 2066},
    {"no such collation sequence: %s", 2067},
    {"parameters are not allowed in views", 2068},
    {"view %s is circularly defined", 2069},
    {"foreign key on %s should reference only one column of table %s", 2073},
    {"unknown column \"%s\" in foreign key definition", 2075},
    {"conflicting ON CONFLICT clauses specified", 2080},
    {"no such index: %s", 2081},
    {"index associated with UNIQUE or PRIMARY KEY constraint cannot be dropped", 2082},
    {"unable to open a temporary database file for storing temporary tables", 2086},
    {"unable to identify the object to be reindexed", 2087},
    {"variable number must be between ?1 and ?%s", 2090},
    {"too many SQL variables", 2091},
    {"misuse of aliased aggregate %s", 2092},
    {"ambiguous column name: %s", 2093},
    {"subqueries prohibited in CHECK constraints", 2096},
    {"parameters prohibited in CHECK constraints", 2097},
    {"RAISE() may only be used within a trigger-program", 2099},
    {"table %s has %s columns but %s values were supplied", 2100},
    {"%s values for %s columns", 2100},
    {"database schema is locked: %s", 2101},
    {"statement too long", 2102},
    {"unable to delete/modify collation sequence due to active statements", 2103},
    {"cannot ATTACH database within transaction", 2105},
    {"database schema has changed", 2107},
    {"attached databases must use the same text encoding as main database", 2108},
    {"malformed database schema (%s)", 2207},
    {"unsupported file format", 2208},
    {"unrecognized token: \"%s\"", 2209},
    {"database table is locked: %s", 2305},
    {"string or blob too big", 2307},
    {"object name reserved for internal use: %s", 2402},
    {"view %s may not be altered", 2403},
    {"default value of column [%s] is not constant", 2404},
    {"not authorized to use function: %s", 2405},
    {"misuse of aggregate function %s()", 2406},
    {"misuse of aggregate: %s", 2407},
    {"no such database: %s", 2408},
    {"table %s has no column named %s", 2409},
    {"UNIQUE constraint failed: %s", 2410, SQLITE_CONSTRAINT_PRIMARYKEY},
    {"UNIQUE constraint failed: %s", 2413, SQLITE_CONSTRAINT_UNIQUE},
    {"NOT NULL constraint failed: %s.%s", 2411},
    {"no such module: %s", 2501},
    {"virtual tables may not be altered", 2503},
    {"vtable constructor failed: %s", 2504},
    {"vtable constructor did not declare schema: %s", 2505},
    {"no such savepoint: %s", 2508},
    {"cannot start a transaction within a transaction", 2509},
    {"cannot rollback - no transaction is active", 2510},
    {"cannot commit - no transaction is active", 2511},
    {"a JOIN clause is required before %s", 2515},
};

// Matches text against pattern, each "%s" taking the shortest text that lets the rest match.
bool matches(std::string_view pattern, std::string_view text, std::vector<std::string>& arguments)
{
    size_t hole = pattern.find("%s");
    if (hole == std::string_view::npos)
        return pattern == text;
    if (text.substr(0, hole) != pattern.substr(0, hole))
        return false;
    std::string_view rest = pattern.substr(hole + 2);
    std::string_view remaining = text.substr(hole);
    size_t nextHole = rest.find("%s");
    std::string_view literal = rest.substr(0, nextHole);
    for (size_t length = 1; length <= remaining.size(); ++length) {
        if (!literal.empty() && remaining.substr(length, literal.size()) != literal)
            continue;
        if (literal.empty() && nextHole == std::string_view::npos && length != remaining.size())
            continue;
        arguments.emplace_back(remaining.substr(0, length));
        if (matches(rest, remaining.substr(length), arguments))
            return true;
        arguments.pop_back();
    }
    return false;
}

} // namespace

EngineErrorInfo errorInfoForMessage(std::string_view message, int extendedCode)
{
    EngineErrorInfo info;
    info.message = std::string(message);
    for (const MessagePattern& entry : messagePatterns) {
        if (entry.extendedCode && entry.extendedCode != extendedCode)
            continue;
        std::vector<std::string> arguments;
        if (!matches(entry.pattern, message, arguments))
            continue;
        if (entry.firstArgument && (arguments.empty() || arguments[0] != entry.firstArgument))
            continue;
        info.detailId = entry.detailId;
        info.arguments = std::move(arguments);
        break;
    }
    return info;
}

std::optional<EngineErrorInfo> lastErrorInfo(sqlite3* db)
{
    int code = sqlite3_errcode(db);
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE)
        return std::nullopt;
    if (code == SQLITE_NOMEM)
        return EngineErrorInfo{-1, "out of memory", {}};
    if (code == SQLITE_MISUSE)
        return EngineErrorInfo{-1, "library routine called out of sequence", {}};
    return errorInfoForMessage(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

} // namespace storage::sql
