// Keyed database files with arbitrary damage, opened with their key: every read ends as rows, as
// "not a database" (26) or as corruption (11); nothing else, and no bad memory access.

#include <sqlite3.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "storage/sql/DatabaseCodec.h"
#include "storage/sql/PageCodecVfs.h"
#include "tests/support/TemporaryFolder.h"

namespace {

// The key the seeds were written with.
const char key[] = "fuzzing page key";

const std::string& scratchPath()
{
    static const std::string path = [] {
        std::string pattern = tests::temporaryPattern("page-codec-fuzz");
        int fd = mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        close(fd);
        return pattern;
    }();
    return path;
}

bool expected(int rc)
{
    return rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW || rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    storage::sql::PageCodecVfs::installDefault();
    const std::string& path = scratchPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    unlink((path + "-journal").c_str());

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || storage::sql::codecKey(db, key, int(sizeof key - 1)) != SQLITE_OK)
        std::abort();
    for (const char* sql : {"SELECT count(*) FROM sqlite_master", "SELECT * FROM t", "SELECT b FROM t ORDER BY b"}) {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        sqlite3_finalize(statement);
        // A file shorter than the smallest page is an empty database, without the table.
        if (!expected(rc & 0xff) && !(size < 512 && rc == SQLITE_ERROR))
            std::abort();
    }
    sqlite3_close(db);
    return 0;
}
