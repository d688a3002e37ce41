#include <gtest/gtest.h>

#include <sqlite3.h>

#include "storage/sql/EngineConnection.h"
#include "storage/sql/EngineDates.h"
#include "storage/sql/EngineErrorInfo.h"
#include "storage/sql/TypeClass.h"
#include "tests/storage/sql/SqlTestSupport.h"

namespace storage::sql::testing {
namespace {

std::u16string utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class EngineAdaptationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.exec("CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT NOT NULL, c UNIQUE)"), SQLITE_OK);
        ASSERT_EQ(db.exec("CREATE TABLE k(x TEXT PRIMARY KEY)"), SQLITE_OK);
    }

    std::optional<EngineErrorInfo> errorOf(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db.db(), sql.c_str(), -1, &statement, nullptr);
        if (rc == SQLITE_OK)
            sqlite3_step(statement);
        sqlite3_finalize(statement);
        return lastErrorInfo(db.db());
    }

    TemporaryFolder folder;
    Connection db{folder.file("engine.db")};
};

TEST_F(EngineAdaptationsTest, RestrictedModeRefusesTheConnectionsOwnStatements)
{
    struct Case {
        const char* sql;
        int32_t detailId;
        const char* message;
    } cases[] = {
        {"PRAGMA user_version", 2005, "PRAGMA is not allowed in SQL."},
        {"  -- why\n /* not */ vacuum", 2037, "VACUUM is not allowed from SQL."},
        {"CREATE VIRTUAL TABLE v USING fts5(x)", 2038, "CREATE VIRTUAL TABLE is not allowed in SQL."},
        {"ANALYZE", 2051, "ANALYZE is not allowed in SQL."},
        {"ATTACH 'other.db' AS other", 2053, "ATTACH is not allowed from SQL."},
        {"DETACH other", 2053, "ATTACH is not allowed from SQL."},
        {"BEGIN", 2083, "BEGIN is not allowed in SQL."},
        {"COMMIT", 2084, "COMMIT is not allowed in SQL."},
        {"END TRANSACTION", 2084, "COMMIT is not allowed in SQL."},
        {"ROLLBACK", 2085, "ROLLBACK is not allowed in SQL."},
        {"ROLLBACK TO s", 2085, "ROLLBACK is not allowed in SQL."},
        {"SAVEPOINT s", 2506, "SAVEPOINT is not allowed in SQL."},
        {"RELEASE s", 2507, "RELEASE is not allowed in SQL."},
    };
    for (const Case& c : cases) {
        sqlite3_stmt* statement = reinterpret_cast<sqlite3_stmt*>(1);
        EXPECT_EQ(prepareRestricted(db.db(), utf16(c.sql), &statement), SQLITE_ERROR) << c.sql;
        EXPECT_EQ(statement, nullptr);
        EXPECT_EQ(sqlite3_errcode(db.db()), SQLITE_ERROR) << c.sql;
        auto info = lastErrorInfo(db.db());
        ASSERT_TRUE(info) << c.sql;
        EXPECT_EQ(info->detailId, c.detailId) << c.sql;
        EXPECT_EQ(info->message, c.message);

        // The same text prepares unrestricted.
        statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db.db(), c.sql, -1, &statement, nullptr), SQLITE_OK) << c.sql;
        sqlite3_finalize(statement);
    }
    EXPECT_EQ(errorInfoForMessage("SAVEPOINT is not allowed in SQL.", 1).arguments, std::vector<std::string>{"SAVEPOINT"});

    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(prepareRestricted(db.db(), u"SELECT vacuumed FROM (SELECT 1 AS vacuumed)", &statement), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    sqlite3_finalize(statement);
    EXPECT_FALSE(lastErrorInfo(db.db()));
}

TEST_F(EngineAdaptationsTest, DeclaredTypesGiveTypeClasses)
{
    EXPECT_EQ(typeClassOfDeclaredType("String"), TypeClass::text);
    EXPECT_EQ(typeClassOfDeclaredType("CHARINT"), TypeClass::integer);
    ASSERT_EQ(db.exec("CREATE TABLE types(i INTEGER, v VARCHAR(20), d DATE, g BOOLEAN, l XMLList, x XML, o OBJECT,"
                      " r DOUBLE PRECISION, bi BLOBINT, fb FLOATBLOB, n, ba ByteArray)"),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.db(), "SELECT i, v, d, g, l, x, o, r, bi, fb, n, ba, i + 1 FROM types", -1, &statement, nullptr),
              SQLITE_OK);
    std::string classes;
    for (int column = 0; column < sqlite3_column_count(statement); ++column)
        classes += char(columnTypeClass(statement, column));
    sqlite3_finalize(statement);
    EXPECT_EQ(classes, "dafgBAhedbcib");
}

TEST_F(EngineAdaptationsTest, DatesAreJulianDaysWithTheirMilliseconds)
{
    ASSERT_EQ(db.exec("CREATE TABLE dates(d DATE)"), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.db(), "INSERT INTO dates VALUES (?1)", -1, &insert, nullptr), SQLITE_OK);
    DateParts parts{2014, 6, 2, 12, 30, 15, 5};
    ASSERT_EQ(bindDate(insert, 1, parts), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);

    EXPECT_EQ(db.value("SELECT d = julianday('2014-06-02 12:30:15.005'), typeof(d) FROM dates"), "1|real");
    sqlite3_stmt* select = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.db(), "SELECT d FROM dates", -1, &select, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    DateParts back = dateParts(sqlite3_column_double(select, 0));
    sqlite3_finalize(select);
    EXPECT_EQ(back.year, 2014);
    EXPECT_EQ(back.month, 6);
    EXPECT_EQ(back.day, 2);
    EXPECT_EQ(back.hours, 12);
    EXPECT_EQ(back.minutes, 30);
    EXPECT_EQ(back.seconds, 15);
    EXPECT_EQ(back.milliseconds, 5);

    DateParts early = dateParts(julianDayOf({1600, 2, 29, 23, 59, 59, 999}));
    EXPECT_EQ(early.year * 10000 + early.month * 100 + early.day, 16000229);
    EXPECT_EQ(early.milliseconds, 999);
}

TEST_F(EngineAdaptationsTest, EngineMessagesCarryDetailIds)
{
    ASSERT_EQ(db.exec("INSERT INTO t VALUES (1, 'one', 'u'); INSERT INTO k VALUES ('p')"), SQLITE_OK);
    struct Case {
        const char* sql;
        int32_t detailId;
        std::vector<std::string> arguments;
    } cases[] = {
        {"selec 1", 2003, {"selec"}},
        {"SELECT * FROM missing", 2013, {"missing"}},
        {"INSERT INTO t VALUES (1, 'again', 'v')", 2410, {"t.a"}},
        {"INSERT INTO k VALUES ('p')", 2410, {"k.x"}},
        {"INSERT INTO t VALUES (2, 'two', 'u')", 2413, {"t.c"}},
        {"INSERT INTO t (a, c) VALUES (3, 'w')", 2411, {"t", "b"}},
        {"SELECT nosuch FROM t", 2036, {"nosuch"}},
        {"SELECT abs()", -1, {}},
    };
    for (const Case& c : cases) {
        auto info = errorOf(c.sql);
        ASSERT_TRUE(info) << c.sql;
        EXPECT_EQ(info->detailId, c.detailId) << c.sql << ": " << info->message;
        EXPECT_EQ(info->arguments, c.arguments) << c.sql;
    }
    ASSERT_EQ(db.exec("BEGIN"), SQLITE_OK);
    EXPECT_TRUE(inTransaction(db.db()));
    auto nested = errorOf("BEGIN");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->detailId, 2509);
    ASSERT_EQ(db.exec("ROLLBACK"), SQLITE_OK);
    EXPECT_FALSE(inTransaction(db.db()));
    EXPECT_FALSE(errorOf("SELECT 1"));

    setCompatibilityVersion(db.db(), 1900000);
    EXPECT_EQ(compatibilityVersion(db.db()), 1900000);
}

} // namespace
} // namespace storage::sql::testing
