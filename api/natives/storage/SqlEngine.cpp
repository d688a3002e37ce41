#include "api/natives/storage/SqlEngine.h"

#include "storage/sql/DatabaseCodec.h"
#include "storage/sql/EngineConnection.h"
#include "storage/sql/PageCodecVfs.h"

#include <sqlite3.h>

namespace api {

namespace {

bool readPragma(sqlite3* db, const std::string& name, int64_t* value)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, ("PRAGMA " + name).c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return false;
    }
    bool ok = sqlite3_step(statement) == SQLITE_ROW;
    if (ok) {
        *value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return ok;
}

int writePragma(sqlite3* db, const std::string& name, int64_t value)
{
    return sqlite3_exec(db, ("PRAGMA " + name + " = " + std::to_string(value)).c_str(), nullptr, nullptr, nullptr);
}

bool onlySpaceAndSemicolons(const char* text)
{
    for (; *text; ++text) {
        if (*text != ';' && *text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') {
            return false;
        }
    }
    return true;
}

} // namespace

bool sqlPageSizeValid(int32_t pageSize, int openFlags)
{
    if (pageSize % 8 != 0 || pageSize < 512 || pageSize > 32768) {
        return false;
    }
    return openFlags != sqlOpenRead || pageSize == 1024;
}

SqlOutcome sqlOpen(const SqlOpenRequest& request, sqlite3** db)
{
    SqlOutcome outcome;
    *db = nullptr;
    sqlite3* handle = nullptr;
    auto failAndClose = [&](int code, int32_t detailId, std::string details) {
        outcome.fail(code, detailId, std::move(details));
        sqlite3_close_v2(handle);
        return outcome;
    };
    storage::sql::PageCodecVfs::installDefault();
    if (sqlite3_open_v2(request.path.c_str(), &handle, request.openFlags, nullptr) != SQLITE_OK) {
        return failAndClose(SQLITE_CANTOPEN, sqlDetailConnectionClosed, sqlDetailText(sqlDetailConnectionClosed));
    }
    storage::sql::setCompatibilityVersion(handle, 0);
    if (request.hasKey) {
        if (request.fileExisted && !storage::sql::codecRoomCheck(handle)) {
            return failAndClose(SQLITE_CANTOPEN, sqlDetailNotEncrypted, sqlDetailText(sqlDetailNotEncrypted));
        }
        if (storage::sql::codecKey(handle, request.key.data(), static_cast<int>(request.key.size())) != SQLITE_OK) {
            return failAndClose(SQLITE_CANTOPEN, -1, {});
        }
    }
    if (sqlite3_exec(handle, "PRAGMA encoding = 'UTF-16'", nullptr, nullptr, nullptr) != SQLITE_OK) {
        outcome.takeEngineDetails(handle);
        return failAndClose(SQLITE_CANTOPEN, outcome.detailId, outcome.details);
    }
    if (request.autoCompact && writePragma(handle, "auto_vacuum", 1) != SQLITE_OK) {
        return failAndClose(SQLITE_CANTOPEN, sqlDetailAutoCompact, sqlDetailText(sqlDetailAutoCompact));
    }
    // Written at 1024 too: the engine's own default differs, and a new file must get the size asked for.
    if (writePragma(handle, "page_size", request.pageSize) != SQLITE_OK) {
        return failAndClose(SQLITE_CANTOPEN, sqlDetailPageSize, sqlDetailText(sqlDetailPageSize));
    }
    // Reading the schema proves the file and the key.
    sqlite3_stmt* probe = nullptr;
    int code = sqlite3_prepare_v2(handle, "select * from sqlite_master;", 28, &probe, nullptr);
    sqlite3_finalize(probe);
    if (code != SQLITE_OK) {
        outcome.code = code;
        outcome.takeEngineDetails(handle);
        sqlite3_close_v2(handle);
        return outcome;
    }
    int64_t version = kSqlStampedVersion;
    if (request.fileExisted && !readPragma(handle, "user_version", &version)) {
        version = kSqlStampedVersion;
    }
    storage::sql::setCompatibilityVersion(handle, static_cast<int32_t>(version));
    if (!request.fileExisted) {
        writePragma(handle, "main.user_version", kSqlStampedVersion);
    }
    *db = handle;
    return outcome;
}

SqlOutcome sqlClose(sqlite3* db, int32_t contentVersion)
{
    SqlOutcome outcome;
    if (!db) {
        return outcome;
    }
    sqlite3_update_hook(db, nullptr, nullptr);
    if (storage::sql::inTransaction(db)) {
        sqlite3_exec(db, contentVersion > 9 ? "rollback;" : "commit;", nullptr, nullptr, nullptr);
    }
    outcome.code = sqlite3_close(db);
    if (outcome.code != SQLITE_OK) {
        outcome.takeEngineDetails(db);
    }
    return outcome;
}

SqlOutcome sqlRunText(sqlite3* db, const std::string& sql, bool takeEngineDetails)
{
    SqlOutcome outcome;
    if (!db) {
        outcome.fail(SQLITE_ERROR, sqlDetailMustBeOpen, sqlDetailText(sqlDetailMustBeOpen));
        return outcome;
    }
    outcome.code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (outcome.code != SQLITE_OK && takeEngineDetails) {
        outcome.takeEngineDetails(db);
    }
    return outcome;
}

SqlOutcome sqlRunSingleStatement(sqlite3* db, const std::string& sql)
{
    SqlOutcome outcome;
    if (!db) {
        outcome.fail(SQLITE_ERROR, sqlDetailMustBeOpen, sqlDetailText(sqlDetailMustBeOpen));
        return outcome;
    }
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    outcome.code = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail);
    if (outcome.code != SQLITE_OK) {
        outcome.takeEngineDetails(db);
        return outcome;
    }
    if (!statement || (tail && !onlySpaceAndSemicolons(tail))) {
        sqlite3_finalize(statement);
        outcome.code = SQLITE_ERROR;
        return outcome;
    }
    int stepped = sqlite3_step(statement);
    if (stepped != SQLITE_DONE && stepped != SQLITE_ROW) {
        outcome.code = sqlite3_finalize(statement);
        outcome.takeEngineDetails(db);
        return outcome;
    }
    sqlite3_finalize(statement);
    return outcome;
}

SqlOutcome sqlAttach(sqlite3* db, const std::string& path, bool fileExisted, const std::string& schemaName,
                     bool hasKey, const std::vector<uint8_t>& key)
{
    SqlOutcome outcome;
    if (!db) {
        outcome.fail(SQLITE_ERROR, sqlDetailMustBeOpen, sqlDetailText(sqlDetailMustBeOpen));
        return outcome;
    }
    const int keyLength = hasKey ? static_cast<int>(key.size()) : 0;
    if (keyLength > 0 && fileExisted && !storage::sql::codecFileHasRoom(path)) {
        outcome.fail(SQLITE_CANTOPEN, sqlDetailNotEncrypted, sqlDetailText(sqlDetailNotEncrypted));
        return outcome;
    }
    // The linked engine would attach inside a transaction; the connection's rule refuses it, as
    // script checks only the state it can see and a queued begin may already have run.
    if (storage::sql::inTransaction(db)) {
        outcome.fail(SQLITE_CANTOPEN, -1, "cannot ATTACH database within transaction");
        return outcome;
    }
    std::string uri = path == ":memory:" ? path : storage::sql::codecAttachUri(path, key.data(), keyLength);
    sqlite3_stmt* attach = nullptr;
    outcome.code = sqlite3_prepare_v2(db, "ATTACH ?1 AS ?2", -1, &attach, nullptr);
    if (outcome.code == SQLITE_OK) {
        sqlite3_bind_text(attach, 1, uri.c_str(), static_cast<int>(uri.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(attach, 2, schemaName.c_str(), static_cast<int>(schemaName.size()), SQLITE_TRANSIENT);
        outcome.code = sqlite3_step(attach) == SQLITE_DONE ? SQLITE_OK : sqlite3_finalize(attach);
        if (outcome.code == SQLITE_OK) {
            sqlite3_finalize(attach);
        }
    }
    if (outcome.code != SQLITE_OK) {
        outcome.takeEngineDetails(db);
        if (outcome.code == SQLITE_ERROR) {
            outcome.code = SQLITE_CANTOPEN;
        }
        return outcome;
    }
    int index = 0;
    for (const char* name; (name = sqlite3_db_name(db, index)) != nullptr; ++index) {
        if (sqlite3_stricmp(name, schemaName.c_str()) == 0) {
            break;
        }
    }
    outcome.code = storage::sql::codecAttach(db, index, key.data(), keyLength);
    if (outcome.code != SQLITE_OK) {
        outcome.takeEngineDetails(db);
        return outcome;
    }
    if (!fileExisted) {
        writePragma(db, sqlQuotedIdentifier(schemaName) + ".user_version", kSqlStampedVersion);
    }
    return outcome;
}

std::string sqlAnalyzeText(const std::string* name)
{
    return name ? "analyze " + sqlQuotedIdentifier(*name) + ";" : std::string("analyze;");
}

std::string sqlDetachText(const std::string& name) { return "detach " + sqlStringLiteral(name) + ";"; }

SqlSchemaQuery sqlSchemaQuery(const std::string* type, const std::string* name, const std::string& database)
{
    SqlSchemaQuery query;
    query.sql = "select name, sql, tbl_name, type from ";
    query.sql += database == "temp" ? std::string("sqlite_temp_master")
                                    : sqlQuotedIdentifier(database) + ".sqlite_master";
    const std::string notOwn = " not like '%sqlite_%'";
    std::vector<std::string> arguments;
    int32_t detailId;
    if (name && type) {
        query.sql += " where (name = " + sqlStringLiteral(*name) + " or (tbl_name = " + sqlStringLiteral(*name) +
                     " and tbl_name" + notOwn + ")) and type = " + sqlStringLiteral(*type);
        detailId = sqlDetailNamedTypeMissing;
        arguments = {*name, *type, database};
    } else if (name) {
        query.sql += " where (name = " + sqlStringLiteral(*name) + " or tbl_name = " + sqlStringLiteral(*name) +
                     ") and tbl_name" + notOwn + " and name" + notOwn;
        detailId = sqlDetailNamedMissing;
        arguments = {*name, database};
    } else if (type) {
        query.sql += " where type = " + sqlStringLiteral(*type) + " and tbl_name" + notOwn + " and name" + notOwn;
        detailId = sqlDetailTypeMissing;
        arguments = {*type, database};
    } else {
        query.sql += " where tbl_name" + notOwn + " and name" + notOwn;
        detailId = sqlDetailNothing;
        arguments = {database};
    }
    query.sql += ";";
    std::string details = sqlDetailText(detailId, arguments);
    query.notFound.fail(SQLITE_ERROR, detailId, std::move(details), std::move(arguments));
    return query;
}

} // namespace api
