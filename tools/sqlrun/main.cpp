// sqlrun DATABASE "SQL" [--key-file FILE]
// Runs every statement of SQL on DATABASE and prints each result row, columns separated by '|'.
// A failure prints "error CODE DETAIL: MESSAGE" with the message's arguments and exits with 1.
// The key is read from a file so that it never shows on a command line.

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/security/Aes128.h"
#include "storage/sql/DatabaseCodec.h"
#include "storage/sql/EngineErrorInfo.h"
#include "storage/sql/PageCodecVfs.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: sqlrun DATABASE \"SQL\" [--key-file FILE]\n");
    return 2;
}

int fail(sqlite3* db, int code)
{
    auto info = storage::sql::lastErrorInfo(db);
    std::printf("error %d %d: %s\n", code, info ? int(info->detailId) : -1, info ? info->message.c_str() : sqlite3_errstr(code));
    if (info) {
        for (const std::string& argument : info->arguments)
            std::printf("argument %s\n", argument.c_str());
    }
    sqlite3_close(db);
    return 1;
}

void printRow(sqlite3_stmt* statement)
{
    int columns = sqlite3_column_count(statement);
    for (int i = 0; i < columns; ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        std::printf("%s%s", i ? "|" : "", text ? reinterpret_cast<const char*>(text) : "");
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5)
        return usage();
    std::vector<char> key;
    if (argc == 5) {
        if (std::string(argv[3]) != "--key-file")
            return usage();
        std::ifstream file(argv[4], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "sqlrun: cannot read %s\n", argv[4]);
            return 2;
        }
        key.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    storage::sql::PageCodecVfs::installDefault();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK && !key.empty())
        rc = storage::sql::codecKey(db, key.data(), int(key.size()));
    if (!key.empty())
        platform::sec::cleanse(key.data(), key.size());
    if (rc != SQLITE_OK)
        return fail(db, rc);
    const char* sql = argv[2];
    while (sql && *sql) {
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(db, sql, -1, &statement, &sql);
        if (rc != SQLITE_OK)
            return fail(db, rc);
        if (!statement)
            continue;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            printRow(statement);
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            return fail(db, sqlite3_errcode(db));
    }
    return sqlite3_close(db) == SQLITE_OK ? 0 : 1;
}
