#include "storage/sql/DatabaseCodec.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "storage/sql/EngineConnection.h"
#include "storage/sql/PageCodec.h"
#include "storage/sql/PageCodecVfs.h"

namespace storage::sql {

namespace {

// A re-key whose main database cannot hold the codec's data.
constexpr int notEncryptable = 102;

int control(sqlite3* db, const char* name, CodecFileControl& request)
{
    return sqlite3_file_control(db, name, codecFileControl, &request);
}

int control(sqlite3* db, CodecFileControl::Command command, const void* key = nullptr, int keyLength = 0)
{
    CodecFileControl request;
    request.command = command;
    request.key = key;
    request.keyLength = keyLength;
    return control(db, "main", request);
}

bool hasFile(sqlite3* db, const char* name)
{
    sqlite3_file* file = nullptr;
    return sqlite3_file_control(db, name, SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file && file->pMethods;
}

// Copies every page of source's main database over destination's, in one write transaction of
// the destination.
int copyDatabase(sqlite3* destination, sqlite3* source)
{
    sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
    if (!backup)
        return sqlite3_errcode(destination);
    int rc = sqlite3_backup_step(backup, -1);
    int finished = sqlite3_backup_finish(backup);
    return rc == SQLITE_DONE ? finished : rc;
}

bool hasKey(const void* key, int keyLength) { return key && keyLength > 0; }

std::string uriEscaped(const std::string& path)
{
    static const char hex[] = "0123456789abcdef";
    std::string escaped;
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        } else {
            escaped += char(c);
        }
    }
    return escaped;
}

} // namespace

int codecAttach(sqlite3* db, int databaseIndex, const void* key, int keyLength)
{
    PageCodecVfs::installDefault();
    ConnectionLock lock(db);
    const char* name = sqlite3_db_name(db, databaseIndex);
    // An in-memory database never reaches a file, so it has nothing to encrypt.
    if (!name || !hasFile(db, name))
        return SQLITE_OK;
    int reserve = int(PageCodec::codecRoom);
    sqlite3_file_control(db, name, SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    CodecFileControl request;
    request.command = CodecFileControl::Command::attach;
    request.key = key;
    request.keyLength = keyLength;
    int rc = control(db, name, request);
    // A file opened past the shim would keep its pages in clear.
    if (rc == SQLITE_NOTFOUND)
        return hasKey(key, keyLength) ? SQLITE_CANTOPEN : SQLITE_OK;
    return rc;
}

int codecKey(sqlite3* db, const void* key, int keyLength)
{
    ConnectionLock lock(db);
    if (sqlite3_txn_state(db, "main") != SQLITE_TXN_NONE)
        return SQLITE_BUSY;
    return codecAttach(db, 0, key, keyLength);
}

bool codecRoomCheck(sqlite3* db)
{
    CodecFileControl request;
    request.command = CodecFileControl::Command::roomCheck;
    return control(db, "main", request) == SQLITE_OK && request.answer;
}

bool codecFileHasRoom(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    uint8_t header[24];
    ssize_t got = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    if (got == 0)
        return true;
    auto geometry = PageGeometry::fromHeader(header, got < 0 ? 0 : size_t(got));
    return geometry && geometry->hasCodecRoom();
}

int codecRekey(sqlite3* db, const void* key, int keyLength)
{
    ConnectionLock lock(db);
    if (sqlite3_txn_state(db, "main") != SQLITE_TXN_NONE)
        return SQLITE_BUSY;
    if (!codecRoomCheck(db))
        return notEncryptable;
    if (sqlite3_db_readonly(db, "main") == 1)
        return SQLITE_READONLY;
    CodecFileControl query;
    query.command = CodecFileControl::Command::hasCodec;
    if (control(db, "main", query) != SQLITE_OK)
        return notEncryptable;
    if (!query.answer && codecAttach(db, 0, nullptr, 0) != SQLITE_OK)
        return SQLITE_NOMEM;

    // The old pages are read once into memory; copying them back through the pager under the new
    // write key journals every page under the old key, so a crash rolls back to the old key.
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(":memory:", &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = copyDatabase(copy, db);
    if (rc == SQLITE_OK) {
        rc = control(db, CodecFileControl::Command::setWriteKey, key, keyLength);
        if (rc == SQLITE_OK)
            rc = copyDatabase(db, copy);
        control(db, rc == SQLITE_OK ? CodecFileControl::Command::commitWriteKey : CodecFileControl::Command::restoreWriteKey);
    }
    sqlite3_close(copy);
    return rc;
}

std::string codecAttachUri(const std::string& path, const void* key, int keyLength)
{
    if (path.empty() || path == ":memory:")
        return path;
    // An empty token (no random bytes) names no key, so the open fails instead of going clear.
    std::string token = registerKeyToken(key, keyLength);
    std::string location = path[0] == '/' ? "file://" + uriEscaped(path) : "file:" + uriEscaped(path);
    return location + "?" + keyTokenParameter + "=" + token;
}

} // namespace storage::sql
