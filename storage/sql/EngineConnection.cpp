#include "storage/sql/EngineConnection.h"

#include <sqlite3.h>

#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace storage::sql {

namespace {

struct ConnectionState {
    int32_t compatibilityVersion = 0;
};

struct Refusal {
    const char* message = nullptr;
    // The first action the authorizer saw, which tells the statement's kind.
    int firstAction = -1;
};

// The prepare in progress on this thread that runs restricted; the authorizer is the connection's
// for good, and lets everything else through.
thread_local Refusal* restrictedPrepare = nullptr;

// Sets the connection's error to a refusal's message with code 1, as a failed prepare leaves it.
constexpr const char* refusalFunction = "__refused_statement";

struct States {
    std::mutex mutex;
    std::unordered_map<sqlite3*, ConnectionState*> byConnection;
};

States& states()
{
    static States* instance = new States;
    return *instance;
}

void refuse(sqlite3_context* context, int, sqlite3_value** values)
{
    sqlite3_result_error(context, reinterpret_cast<const char*>(sqlite3_value_text(values[0])), -1);
}

struct StateOwner {
    sqlite3* db;
    ConnectionState state;
};

void forgetState(void* data)
{
    auto* owner = static_cast<StateOwner*>(data);
    {
        std::lock_guard lock(states().mutex);
        states().byConnection.erase(owner->db);
    }
    delete owner;
}

const char* refusalMessage(int action, const char* argument)
{
    std::string_view kind = argument ? argument : "";
    switch (action) {
    case SQLITE_PRAGMA:
        return "PRAGMA is not allowed in SQL.";
    case SQLITE_CREATE_VTABLE:
        return "CREATE VIRTUAL TABLE is not allowed in SQL.";
    case SQLITE_ANALYZE:
        return "ANALYZE is not allowed in SQL.";
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return "ATTACH is not allowed from SQL.";
    case SQLITE_TRANSACTION:
        if (kind == "BEGIN")
            return "BEGIN is not allowed in SQL.";
        if (kind == "COMMIT")
            return "COMMIT is not allowed in SQL.";
        return "ROLLBACK is not allowed in SQL.";
    case SQLITE_SAVEPOINT:
        if (kind == "BEGIN")
            return "SAVEPOINT is not allowed in SQL.";
        if (kind == "RELEASE")
            return "RELEASE is not allowed in SQL.";
        return "ROLLBACK is not allowed in SQL.";
    default:
        return nullptr;
    }
}

int restrictedAuthorizer(void*, int action, const char* argument, const char*, const char*, const char*)
{
    Refusal* refusal = restrictedPrepare;
    if (!refusal)
        return SQLITE_OK;
    if (refusal->firstAction == -1)
        refusal->firstAction = action;
    const char* message = refusalMessage(action, argument);
    if (!message)
        return SQLITE_OK;
    if (!refusal->message)
        refusal->message = message;
    return SQLITE_DENY;
}

// The connection's state, made on first use together with its authorizer; it lives until the
// connection closes (the refusal function's destructor).
ConnectionState* findOrMakeState(sqlite3* db)
{
    {
        std::lock_guard lock(states().mutex);
        auto it = states().byConnection.find(db);
        if (it != states().byConnection.end())
            return it->second;
    }
    auto* owner = new (std::nothrow) StateOwner{db, {}};
    if (!owner)
        return nullptr;
    if (sqlite3_create_function_v2(db, refusalFunction, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, owner, refuse, nullptr,
                                   nullptr, forgetState)
        != SQLITE_OK)
        return nullptr;
    sqlite3_set_authorizer(db, restrictedAuthorizer, nullptr);
    std::lock_guard lock(states().mutex);
    states().byConnection[db] = &owner->state;
    return &owner->state;
}

ConnectionState* stateFor(sqlite3* db)
{
    ConnectionLock hold(db);
    return findOrMakeState(db);
}

bool isIdentifierPart(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c >= 0x80;
}

// The engine has no authorizer action for VACUUM: its keyword, past blanks and comments, starts
// the statement.
bool startsWithVacuum(std::u16string_view sql)
{
    size_t i = 0;
    while (i < sql.size()) {
        char16_t c = sql[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ';') {
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            size_t end = sql.find(u"*/", i + 2);
            i = end == std::u16string_view::npos ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    static constexpr std::u16string_view keyword = u"vacuum";
    if (sql.size() - i < keyword.size())
        return false;
    for (size_t k = 0; k < keyword.size(); ++k) {
        char16_t c = sql[i + k];
        if (c >= 'A' && c <= 'Z')
            c = char16_t(c - 'A' + 'a');
        if (c != keyword[k])
            return false;
    }
    return i + keyword.size() == sql.size() || !isIdentifierPart(sql[i + keyword.size()]);
}

void reportRefusal(sqlite3* db, const char* message)
{
    sqlite3_stmt* statement = nullptr;
    std::string text = std::string("SELECT ") + refusalFunction + "(?1)";
    if (sqlite3_prepare_v2(db, text.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return;
    sqlite3_bind_text(statement, 1, message, -1, SQLITE_STATIC);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
}

} // namespace

int prepareRestricted(sqlite3* db, std::u16string_view sql, sqlite3_stmt** statement, int* firstAction)
{
    *statement = nullptr;
    if (!stateFor(db))
        return SQLITE_NOMEM;
    Refusal refusal;
    if (startsWithVacuum(sql)) {
        refusal.message = "VACUUM is not allowed from SQL.";
    } else {
        restrictedPrepare = &refusal;
        int rc = sqlite3_prepare16_v2(db, sql.data(), int(sql.size() * sizeof(char16_t)), statement, nullptr);
        restrictedPrepare = nullptr;
        if (firstAction)
            *firstAction = refusal.firstAction;
        if (!refusal.message)
            return rc;
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    reportRefusal(db, refusal.message);
    return SQLITE_ERROR;
}

void setCompatibilityVersion(sqlite3* db, int32_t version)
{
    if (ConnectionState* state = stateFor(db))
        state->compatibilityVersion = version;
}

int32_t compatibilityVersion(sqlite3* db)
{
    ConnectionState* state = stateFor(db);
    return state ? state->compatibilityVersion : 0;
}

ConnectionLock::ConnectionLock(sqlite3* db) : mutex_(db ? sqlite3_db_mutex(db) : nullptr)
{
    lock();
}

ConnectionLock::~ConnectionLock()
{
    unlock();
}

void ConnectionLock::lock()
{
    if (!held_)
        sqlite3_mutex_enter(mutex_);
    held_ = true;
}

void ConnectionLock::unlock()
{
    if (held_)
        sqlite3_mutex_leave(mutex_);
    held_ = false;
}

bool inTransaction(sqlite3* db)
{
    // A BEGIN that has not touched a database yet counts: its commit or rollback is still owed.
    return !sqlite3_get_autocommit(db) || sqlite3_txn_state(db, nullptr) != SQLITE_TXN_NONE;
}

} // namespace storage::sql
