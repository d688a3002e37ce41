#pragma once

#include <cstdint>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_mutex;

namespace storage::sql {

// Prepares SQL text from script. Statements that only the connection's own methods may run
// (PRAGMA, VACUUM, CREATE VIRTUAL TABLE, ANALYZE, ATTACH, DETACH, BEGIN, COMMIT, ROLLBACK,
// SAVEPOINT, RELEASE) fail with code 1 and their own message; lastErrorInfo gives its detail id.
// The connection's authorizer belongs to this check; it also reports the first action code it saw
// (9 delete, 18 insert, 21 select, 23 update...), -1 when none.
int prepareRestricted(sqlite3* db, std::u16string_view sql, sqlite3_stmt** statement, int* firstAction = nullptr);

// Stored per connection; the linked engine applies its newest rules at every version.
void setCompatibilityVersion(sqlite3* db, int32_t version);
int32_t compatibilityVersion(sqlite3* db);

// Holds the connection's own mutex over a run of engine calls: each call takes it again, which
// costs the holder far less than taking it afresh. Released while script runs in between.
class ConnectionLock {
public:
    explicit ConnectionLock(sqlite3* db);
    ~ConnectionLock();
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;
    void lock();
    void unlock();

private:
    sqlite3_mutex* const mutex_;
    bool held_ = false;
};

// Any database of the connection (main, temp, attached) in a read or write transaction, or a
// BEGIN still open.
bool inTransaction(sqlite3* db);

} // namespace storage::sql
