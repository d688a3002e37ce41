#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/sql/DatabaseCodec.h"
#include "storage/sql/PageCodecVfs.h"
#include "tests/support/TemporaryFolder.h"

namespace storage::sql::testing {

using tests::TemporaryFolder;

// One connection through the default shim (or the named VFS), closed on destruction.
class Connection {
public:
    explicit Connection(const std::string& path, const char* vfs = nullptr)
    {
        PageCodecVfs::installDefault();
        openCode_ = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, vfs);
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return db_; }
    int openCode() const { return openCode_; }
    int key(const std::string& key) { return codecKey(db_, key.data(), int(key.size())); }
    int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

    // Rows with columns joined by '|'; code gets the final result code.
    std::vector<std::string> rows(const std::string& sql, int* code = nullptr)
    {
        std::vector<std::string> result;
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            if ((rc = sqlite3_step(statement)) != SQLITE_ROW)
                break;
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const unsigned char* text = sqlite3_column_text(statement, i);
                row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
            }
            result.push_back(row);
        }
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
        sqlite3_finalize(statement);
        if (code)
            *code = rc ? sqlite3_errcode(db_) : SQLITE_OK;
        return result;
    }

    std::string value(const std::string& sql)
    {
        auto found = rows(sql);
        return found.empty() ? std::string() : found[0];
    }

private:
    sqlite3* db_ = nullptr;
    int openCode_ = SQLITE_OK;
};

// Runs a shell command; its standard output and error together, and its exit status.
struct CommandResult {
    int status = -1;
    std::string output;
};

inline CommandResult runCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The FIPS-197 example key 000102...0f.
inline std::string exampleKey()
{
    std::string key;
    for (int i = 0; i < 16; ++i)
        key += char(i);
    return key;
}

inline std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace storage::sql::testing
