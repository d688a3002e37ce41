// Script SQL in restricted mode on arbitrary text: whatever prepares and runs may change tables, but
// never the connection's transaction state, its attached databases or its pragmas.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "storage/sql/EngineConnection.h"
#include "storage/sql/PageCodecVfs.h"

namespace {

const char* const watchedPragmas[] = {
    "user_version", "foreign_keys", "journal_mode", "synchronous", "cache_size", "query_only",
    "writable_schema", "recursive_triggers", "secure_delete", "temp_store", "auto_vacuum",
};

std::string settings(sqlite3* db)
{
    std::string all;
    for (const char* pragma : watchedPragmas) {
        sqlite3_stmt* statement = nullptr;
        std::string sql = std::string("PRAGMA ") + pragma;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            all += std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) + ";";
        sqlite3_finalize(statement);
    }
    for (int i = 0; const char* name = sqlite3_db_name(db, i); ++i)
        all += std::string(name) + ",";
    return all;
}

int stopLongRuns(void* steps)
{
    return ++*static_cast<int*>(steps) > 2000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    storage::sql::PageCodecVfs::installDefault();
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        std::abort();
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000000);
    sqlite3_exec(db, "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT, c DATE); INSERT INTO t VALUES (1, 'x', 2456811.0);"
                     "PRAGMA user_version = 7;", nullptr, nullptr, nullptr);
    std::string before = settings(db);
    int steps = 0;
    sqlite3_progress_handler(db, 1000, stopLongRuns, &steps);

    std::u16string sql(size / 2, u'\0');
    for (size_t i = 0; i < sql.size(); ++i)
        sql[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    sqlite3_stmt* statement = nullptr;
    if (storage::sql::prepareRestricted(db, sql, &statement) == SQLITE_OK && statement) {
        for (int row = 0; row < 1000 && sqlite3_step(statement) == SQLITE_ROW; ++row) {
        }
        sqlite3_finalize(statement);
    }
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    if (!sqlite3_get_autocommit(db) || settings(db) != before)
        std::abort();
    sqlite3_close(db);
    return 0;
}
