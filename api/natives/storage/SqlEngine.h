#pragma once

#include "api/natives/storage/SqlOutcome.h"

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace api {

// The bodies of the connection's operations on the engine handle. They touch no script object, so
// they run on the connection's worker or at once on the player thread alike.

inline constexpr int32_t kSqlStampedVersion = 1900000;

enum SqlOpenFlags : int { sqlOpenRead = 1, sqlOpenUpdate = 2, sqlOpenCreate = 6 };

struct SqlOpenRequest {
    std::string path; // ":memory:" for a private in-memory database
    int openFlags = sqlOpenCreate;
    bool fileExisted = false;
    bool autoCompact = false;
    int32_t pageSize = 1024;
    bool hasKey = false;
    std::vector<uint8_t> key;
};

// The page size script may ask for: a multiple of 8 from 512 to 32768, and 1024 when read-only.
bool sqlPageSizeValid(int32_t pageSize, int openFlags);

// On success *db holds the new handle; on failure it is null and nothing stays open.
SqlOutcome sqlOpen(const SqlOpenRequest& request, sqlite3** db);

// An open transaction is rolled back for content above version 9 and committed for older content,
// whose databases were closed that way.
SqlOutcome sqlClose(sqlite3* db, int32_t contentVersion);

// Fixed texts (commit, rollback, analyze, vacuum...) run as the engine's one-shot execute.
SqlOutcome sqlRunText(sqlite3* db, const std::string& sql, bool takeEngineDetails);

// Transaction and savepoint texts come from script and must be exactly one statement: anything after
// it fails with code 1 and nothing runs.
SqlOutcome sqlRunSingleStatement(sqlite3* db, const std::string& sql);

// Attaches path as schemaName. Path and name travel as bound values and the key reaches the codec
// only, never the SQL text. Code 1 from the engine is reported as 14.
SqlOutcome sqlAttach(sqlite3* db, const std::string& path, bool fileExisted, const std::string& schemaName,
                     bool hasKey, const std::vector<uint8_t>& key);

std::string sqlAnalyzeText(const std::string* name);
std::string sqlDetachText(const std::string& name);

// The catalogue query of one database and the details it fails with when it finds no row.
struct SqlSchemaQuery {
    std::string sql;
    SqlOutcome notFound;
};
SqlSchemaQuery sqlSchemaQuery(const std::string* type, const std::string* name, const std::string& database);

} // namespace api
