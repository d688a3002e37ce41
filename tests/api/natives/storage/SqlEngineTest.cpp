// The SQL operations' engine side: opening, closing, the texts the connection runs, attaching and
// the catalogue query, checked against files read back by the sqlite3 command-line program.
#include "api/natives/storage/SqlEngine.h"
#include "api/natives/storage/SqlStatementEngine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace api::testing {
namespace {

std::string cli(const std::string& path, const std::string& sql)
{
    std::string command = "sqlite3 '" + path + "' \"" + sql + "\" 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 256> buffer{};
    while (pipe && fgets(buffer.data(), buffer.size(), pipe)) {
        out += buffer.data();
    }
    if (pipe) {
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

int64_t scalar(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return value;
}

class SqlEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("sqlengine-" + std::to_string(getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        for (sqlite3* db : open) {
            sqlite3_close_v2(db);
        }
        std::filesystem::remove_all(dir);
    }
    std::string file(const char* name) const { return (dir / name).string(); }
    SqlOutcome openDb(SqlOpenRequest request, sqlite3** db)
    {
        SqlOutcome outcome = sqlOpen(request, db);
        if (*db) {
            open.push_back(*db);
        }
        return outcome;
    }
    sqlite3* openOk(SqlOpenRequest request)
    {
        sqlite3* db = nullptr;
        SqlOutcome outcome = openDb(std::move(request), &db);
        EXPECT_EQ(outcome.code, 0) << outcome.details;
        return db;
    }
    void forget(sqlite3* db) { std::erase(open, db); }

    std::filesystem::path dir;
    std::vector<sqlite3*> open;
};

TEST(SqlOutcomeTest, ResultCodesMapToScriptErrorIds)
{
    struct Case {
        int code;
        int32_t id;
        const char* text;
    } cases[] = {
        {1, 3115, "SQL Error."}, {4, 3118, "Operation aborted."}, {8, 3122, "Attempt to write a readonly database."},
        {10, 3128, "Disk I/O error occurred."}, {11, 3123, "Database disk image is malformed."},
        {14, 3125, "Unable to open the database file."}, {17, 3129, "The database schema changed."},
        {26, 3138, "File opened is not a database file."}, {102, 3143, "Unencrypted databases may not be reencrypted."},
        {9, -1, ""}, {12, -1, ""}, {0, -1, ""}, {27, -1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sqlErrorId(c.code), c.id) << c.code;
        EXPECT_EQ(sqlErrorText(c.id), c.text) << c.code;
    }
}

TEST(SqlOutcomeTest, DetailTextsQuotingAndOpenPaths)
{
    EXPECT_EQ(sqlDetailText(1008, {"50%s'", "main"}), "The schema object with name '50%s'' in database 'main' was not found.");
    EXPECT_EQ(sqlQuotedIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(sqlStringLiteral("it's"), "'it''s'");
    EXPECT_EQ(sqlDetachText("o'k"), "detach 'o''k';");
    EXPECT_EQ(sqlAnalyzeText(nullptr), "analyze;");

    struct Case {
        const char* path;
        bool debugger;
        const char* details;
    } cases[] = {
        {"/var/data/game.db", false, "cannot open: 'game.db'"},
        {"app-storage:saves.db", false, "cannot open: 'saves.db'"},
        {"plain", false, "cannot open: ''"},
        {"/var/data/game.db", true, "cannot open: '/var/data/game.db'"},
    };
    for (const Case& c : cases) {
        SqlOutcome outcome;
        outcome.fail(14, sqlDetailEngineOpen, "cannot open", {"x"});
        addPathToOpenDetails(outcome, c.path, c.debugger);
        EXPECT_EQ(outcome.details, c.details);
        ASSERT_EQ(outcome.detailArguments.size(), 2u);
    }
}

TEST_F(SqlEngineTest, InMemoryOpenIsStampedAndPageSizesReachNewFiles)
{
    sqlite3* memory = openOk({});
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(scalar(memory, "PRAGMA user_version"), kSqlStampedVersion);

    SqlOpenRequest large;
    large.path = file("large.db");
    large.pageSize = 4096;
    sqlite3* db = openOk(large);
    ASSERT_EQ(sqlite3_exec(db, "create table t(a)", nullptr, nullptr, nullptr), SQLITE_OK);
    SqlOpenRequest plain;
    plain.path = file("default.db");
    sqlite3* other = openOk(plain);
    ASSERT_EQ(sqlite3_exec(other, "create table t(a)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(cli(large.path, "PRAGMA page_size; PRAGMA user_version;"), "4096\n1900000");
    EXPECT_EQ(cli(plain.path, "PRAGMA page_size;"), "1024");

    EXPECT_FALSE(sqlPageSizeValid(4096, sqlOpenRead));
    EXPECT_TRUE(sqlPageSizeValid(1024, sqlOpenRead));
    EXPECT_TRUE(sqlPageSizeValid(1000, sqlOpenCreate));
    EXPECT_FALSE(sqlPageSizeValid(1004, sqlOpenCreate));
    EXPECT_FALSE(sqlPageSizeValid(65536, sqlOpenCreate));
}

TEST_F(SqlEngineTest, KeysMeetPlainFilesAndWrongKeys)
{
    const std::string plain = file("plain.db");
    ASSERT_EQ(cli(plain, "create table t(a); insert into t values (1);"), "");
    SqlOpenRequest keyed;
    keyed.path = plain;
    keyed.fileExisted = true;
    keyed.hasKey = true;
    keyed.key.assign(16, 7);
    sqlite3* db = nullptr;
    SqlOutcome refused = openDb(keyed, &db);
    EXPECT_EQ(sqlErrorId(refused.code), 3125);
    EXPECT_EQ(refused.detailId, sqlDetailNotEncrypted);
    EXPECT_EQ(db, nullptr);

    SqlOpenRequest secret;
    secret.path = file("secret.db");
    secret.hasKey = true;
    secret.key.assign(16, 1);
    sqlite3* made = openOk(secret);
    ASSERT_EQ(sqlite3_exec(made, "create table t(a); insert into t values ('hidden')", nullptr, nullptr, nullptr), SQLITE_OK);
    forget(made);
    EXPECT_EQ(sqlClose(made, 10).code, 0);

    secret.fileExisted = true;
    secret.key.assign(16, 2);
    SqlOutcome wrong = openDb(secret, &db);
    EXPECT_EQ(sqlErrorId(wrong.code), 3138);
    EXPECT_EQ(db, nullptr);
    secret.key.assign(16, 1);
    sqlite3* again = openOk(secret);
    EXPECT_EQ(scalar(again, "select count(*) from t"), 1);
}

TEST_F(SqlEngineTest, CloseInATransactionCommitsForOldContentAndRollsBackForNew)
{
    for (int32_t version : {9, 10}) {
        SqlOpenRequest request;
        request.path = file(version == 9 ? "old.db" : "new.db");
        sqlite3* db = openOk(request);
        ASSERT_EQ(sqlRunText(db, "create table t(a);", true).code, 0);
        ASSERT_EQ(sqlRunSingleStatement(db, "begin ;").code, 0);
        ASSERT_EQ(sqlite3_exec(db, "insert into t values (1)", nullptr, nullptr, nullptr), SQLITE_OK);
        forget(db);
        EXPECT_EQ(sqlClose(db, version).code, 0);
        EXPECT_EQ(cli(request.path, "select count(*) from t;"), version == 9 ? "1" : "0") << version;
    }
}

TEST_F(SqlEngineTest, TransactionTextsRunOneStatementOnly)
{
    sqlite3* db = openOk({});
    ASSERT_EQ(sqlRunText(db, "create table t(a);", true).code, 0);
    SqlOutcome smuggled = sqlRunSingleStatement(db, "begin ; insert into t values (1);");
    EXPECT_EQ(sqlErrorId(smuggled.code), 3115);
    EXPECT_FALSE(sqlite3_get_autocommit(db) == 0);
    EXPECT_EQ(scalar(db, "select count(*) from t"), 0);

    EXPECT_EQ(sqlRunSingleStatement(db, "savepoint \"$tarnyx_sp$0\";").code, 0);
    EXPECT_EQ(sqlRunSingleStatement(db, "savepoint \"$tarnyx_sp$1\";").code, 0);
    EXPECT_EQ(sqlRunSingleStatement(db, "rollback to \"$tarnyx_sp$1\";").code, 0);
    SqlOutcome none = sqlRunSingleStatement(db, "release savepoint \"nope\";");
    EXPECT_EQ(sqlErrorId(none.code), 3115);
    EXPECT_NE(none.details.find("nope"), std::string::npos);

    SqlOutcome nested = sqlRunSingleStatement(db, "commit;");
    EXPECT_EQ(nested.code, 0);
    SqlOutcome twice = sqlRunSingleStatement(db, "commit;");
    EXPECT_EQ(sqlErrorId(twice.code), 3115);
    EXPECT_FALSE(twice.details.empty());

    SqlOutcome closed = sqlRunSingleStatement(nullptr, "begin ;");
    EXPECT_EQ(closed.detailId, sqlDetailMustBeOpen);
    EXPECT_EQ(sqlRunText(db, "delete from sqlite_stat1;", true).code, SQLITE_ERROR);
}

TEST_F(SqlEngineTest, AttachBindsNamesAndStampsNewFiles)
{
    sqlite3* db = openOk({});
    const std::string path = file("aux db.db");
    SqlOutcome attached = sqlAttach(db, path, false, "a\"u'x", false, {});
    ASSERT_EQ(attached.code, 0) << attached.details;
    EXPECT_EQ(sqlRunText(db, "create table \"a\"\"u'x\".t(x);", true).code, 0);
    EXPECT_EQ(cli(path, "PRAGMA user_version;"), "1900000");
    EXPECT_EQ(sqlRunText(db, sqlDetachText("a\"u'x"), true).code, 0);

    ASSERT_EQ(sqlRunSingleStatement(db, "begin ;").code, 0);
    ASSERT_EQ(sqlite3_exec(db, "create table m(a)", nullptr, nullptr, nullptr), SQLITE_OK);
    SqlOutcome inTransaction = sqlAttach(db, file("other.db"), false, "other", false, {});
    EXPECT_EQ(sqlErrorId(inTransaction.code), 3125);
    EXPECT_FALSE(inTransaction.details.empty());
    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);

    const std::string plain = file("plain.db");
    ASSERT_EQ(cli(plain, "create table t(a);"), "");
    SqlOutcome keyed = sqlAttach(db, plain, true, "p", true, std::vector<uint8_t>(16, 3));
    EXPECT_EQ(keyed.detailId, sqlDetailNotEncrypted);
}

TEST_F(SqlEngineTest, SchemaQueryFindsOnlyScriptObjects)
{
    SqlOpenRequest request;
    request.path = file("schema.db");
    ASSERT_EQ(cli(request.path, "create table t(a integer primary key autoincrement, b); create table my_sqlite_x(c);"
                                "insert into t(b) values (1); create index ti on t(b);"),
              "");
    request.fileExisted = true;
    sqlite3* db = openOk(request);
    auto names = [&](const SqlSchemaQuery& query) {
        sqlite3_stmt* statement = nullptr;
        std::string out;
        EXPECT_EQ(sqlite3_prepare_v2(db, query.sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << query.sql;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) + " ";
        }
        sqlite3_finalize(statement);
        return out;
    };
    const std::string table = "table", t = "t", missing = "missing";
    EXPECT_EQ(names(sqlSchemaQuery(nullptr, nullptr, "main")), "t ti ");
    EXPECT_EQ(names(sqlSchemaQuery(&table, nullptr, "main")), "t ");
    EXPECT_EQ(names(sqlSchemaQuery(nullptr, &t, "main")), "t ti ");
    EXPECT_EQ(names(sqlSchemaQuery(nullptr, nullptr, "temp")), "");
    SqlSchemaQuery none = sqlSchemaQuery(nullptr, &missing, "main");
    EXPECT_EQ(names(none), "");
    EXPECT_EQ(sqlErrorId(none.notFound.code), 3115);
    EXPECT_EQ(none.notFound.detailId, 1008);
    EXPECT_EQ(none.notFound.detailArguments, (std::vector<std::string>{"missing", "main"}));
    EXPECT_EQ(sqlSchemaQuery(nullptr, nullptr, "main").notFound.detailId, 1010);
}

SqlParameter named(const char* name, SqlParameter::Kind kind, double value)
{
    SqlParameter p;
    p.name = std::string(name);
    p.kind = kind;
    p.integer = static_cast<int32_t>(value);
    p.number = value;
    return p;
}

TEST_F(SqlEngineTest, ParametersBindByNameOrPositionAndMismatchesNameTheirParts)
{
    sqlite3* db = openOk({});
    ASSERT_EQ(sqlRunText(db, "create table t(a, b, c);", true).code, 0);
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK);
        return statement;
    };

    sqlite3_stmt* insert = prepare("insert into t(a, b) values (:a, :b)");
    std::vector<SqlParameter> values {named(":a", SqlParameter::Kind::integer, 1), named(":b", SqlParameter::Kind::real, 2.5)};
    ASSERT_EQ(sqlBindParameters(db, insert, values).code, 0);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    EXPECT_EQ(sqlite3_changes(db), 1);
    EXPECT_EQ(scalar(db, "select typeof(a) = 'integer' and typeof(b) = 'real' from t"), 1);

    sqlite3_stmt* positional = prepare("insert into t(c) values (?)");
    SqlParameter first;
    first.index = 0;
    first.kind = SqlParameter::Kind::string;
    first.text = u"x\u00e9";
    std::vector<SqlParameter> one {first};
    ASSERT_EQ(sqlBindParameters(db, positional, one).code, 0);
    EXPECT_EQ(sqlite3_step(positional), SQLITE_DONE);
    sqlite3_finalize(positional);
    EXPECT_EQ(scalar(db, "select count(*) from t where c = 'x\u00e9'"), 1);

    sqlite3_stmt* three = prepare("insert into t values (:a, :b, ?)");
    std::vector<SqlParameter> two {named(":a", SqlParameter::Kind::null, 0), named(":b", SqlParameter::Kind::null, 0)};
    SqlOutcome mismatch = sqlBindParameters(db, three, two);
    EXPECT_EQ(sqlErrorId(mismatch.code), 3115);
    EXPECT_EQ(mismatch.detailId, 1004);
    EXPECT_EQ(mismatch.detailArguments, (std::vector<std::string>{"3", "2", ":a", ":b"}));
    EXPECT_EQ(mismatch.details, "Mismatch in parameter count. Found 3 in SQL specified and 2 value(s) set in parameters property.\n"
                                "Expecting values for ':a' and ':b'");
    sqlite3_finalize(three);

    sqlite3_stmt* single = prepare("insert into t(a) values (:a)");
    std::vector<SqlParameter> stray {named(":zz", SqlParameter::Kind::integer, 1)};
    SqlOutcome unknown = sqlBindParameters(db, single, stray);
    EXPECT_EQ(unknown.detailId, 1003);
    EXPECT_EQ(unknown.details, "':zz' parameter name(s) found in parameters property but not in the SQL specified.");
    EXPECT_EQ(unknown.detailArguments, (std::vector<std::string>{":zz"}));
    sqlite3_finalize(single);
}

TEST_F(SqlEngineTest, ColumnNamesAndRowSnapshots)
{
    sqlite3* db = openOk({});
    ASSERT_EQ(sqlRunText(db, "create table t(n INTEGER, flag BOOLEAN, body TEXT, data BLOB);"
                             "insert into t values (7, 'false', 'ab', x'0102'); insert into t values (8, 'true', null, 'zz');",
                         true).code, 0);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select n as \"x.y.z\", flag, body, data, null from t", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    SqlColumnTable rows = sqlColumnTable(statement, SqlColumnNaming::statement);
    SqlColumnTable schema = sqlColumnTable(statement, SqlColumnNaming::schema);
    ASSERT_EQ(rows.columns.size(), 5u);
    EXPECT_EQ(rows.columns[0].name, "x_y_z");
    EXPECT_EQ(schema.columns[0].name, "x");
    EXPECT_EQ(rows.columns[1].typeClass, storage::sql::TypeClass::boolean);
    SqlRowBatch batch;
    sqlSnapshotRow(statement, batch);
    EXPECT_EQ(batch.at(0, 0).number, 7);
    EXPECT_EQ(batch.text(batch.at(0, 1)), u"false");
    EXPECT_EQ(std::vector<uint8_t>(batch.blob(batch.at(0, 3)), batch.blob(batch.at(0, 3)) + batch.at(0, 3).length), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(batch.at(0, 4).storageType, SQLITE_NULL);
    const size_t first = 12u * 5 + 8 + 2 * 6 + 2 * 3 + 2;
    EXPECT_EQ(batch.size, first);
    // The next row follows in the same batch; emptied, the batch keeps nothing of either.
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    sqlSnapshotRow(statement, batch);
    ASSERT_EQ(batch.rows.size(), 2u);
    EXPECT_EQ(batch.rows[1].size, 12u * 5 + 8 + 2 * 5 + 2 * 3);
    EXPECT_EQ(batch.at(1, 2).storageType, SQLITE_NULL);
    EXPECT_TRUE(batch.text(batch.at(1, 2)).empty());
    EXPECT_EQ(batch.text(batch.at(1, 3)), u"zz");
    EXPECT_EQ(batch.text(batch.at(0, 1)), u"false");
    EXPECT_EQ(batch.size, first + 12u * 5 + 8 + 2 * 5 + 2 * 3);
    sqlite3_reset(statement);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    batch.clear();
    sqlSnapshotRow(statement, batch);
    EXPECT_EQ(batch.rows.size(), 1u);
    EXPECT_EQ(batch.text(batch.at(0, 2)), u"ab");
    EXPECT_EQ(batch.size, first);
    sqlite3_finalize(statement);
}

} // namespace
} // namespace api::testing
