#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sstream>

#include "storage/sql/DatabaseCodec.h"
#include "storage/sql/PageCodecVfs.h"
#include "tests/storage/sql/SqlTestSupport.h"

namespace storage::sql::testing {
namespace {

const char* const fillStatements[] = {
    "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT, c BLOB)",
    "CREATE INDEX tb ON t(b)",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
    "INSERT INTO t SELECT i, 'row ' || i, zeroblob(i % 50) FROM n",
    "UPDATE t SET b = b || '!' WHERE a % 3 = 0",
    "DELETE FROM t WHERE a % 7 = 0",
};

TEST(PageCodecVfsTest, PlainFilesAreTheLibrarysOwn)
{
    TemporaryFolder folder;
    std::string ours = folder.file("ours.db");
    std::string bare = folder.file("bare.db");
    {
        Connection shimmed(ours);
        Connection unshimmed(bare, "unix");
        for (const char* statement : fillStatements) {
            ASSERT_EQ(shimmed.exec(statement), SQLITE_OK) << statement;
            ASSERT_EQ(unshimmed.exec(statement), SQLITE_OK) << statement;
        }
    }
    EXPECT_EQ(readFile(ours), readFile(bare));

    CommandResult cli = runCommand("sqlite3 " + ours + " 'PRAGMA integrity_check; SELECT count(*), sum(length(c)) FROM t;'");
    EXPECT_EQ(cli.status, 0) << cli.output;
    Connection check(bare, "unix");
    EXPECT_EQ(cli.output, "ok\n" + check.value("SELECT count(*), sum(length(c)) FROM t") + "\n");
}

TEST(PageCodecVfsTest, ReadsAFileTheCommandLineMade)
{
    TemporaryFolder folder;
    std::string path = folder.file("cli.db");
    CommandResult made = runCommand("sqlite3 " + path + " \"CREATE TABLE t(a, b BLOB); CREATE TABLE log(x);"
                                    " CREATE TRIGGER tl AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.a * 2); END;"
                                    " CREATE VIEW v AS SELECT a, hex(b) AS h FROM t;"
                                    " INSERT INTO t VALUES (1, x'00ff10'), (2, randomblob(3000));\"");
    ASSERT_EQ(made.status, 0) << made.output;
    Connection db(path);
    EXPECT_EQ(db.rows("SELECT a, length(h) FROM v ORDER BY a"), (std::vector<std::string>{"1|6", "2|6000"}));
    EXPECT_EQ(db.value("SELECT h FROM v WHERE a = 1"), "00FF10");
    ASSERT_EQ(db.exec("INSERT INTO t VALUES (3, x'01')"), SQLITE_OK);
    EXPECT_EQ(db.rows("SELECT x FROM log ORDER BY x"), (std::vector<std::string>{"2", "4", "6"}));
}

class KeyedFileTest : public ::testing::Test {
protected:
    void write(const std::string& key)
    {
        Connection db(path);
        ASSERT_EQ(db.key(key), SQLITE_OK);
        ASSERT_EQ(db.exec("CREATE TABLE a(x TEXT); CREATE TABLE b(y TEXT)"), SQLITE_OK);
        ASSERT_EQ(db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                          "INSERT INTO a SELECT 'alpha ' || i FROM n"),
                  SQLITE_OK);
        ASSERT_EQ(db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                          "INSERT INTO b SELECT 'beta ' || i FROM n"),
                  SQLITE_OK);
        rootOfB = std::stoi(db.value("SELECT rootpage FROM sqlite_master WHERE name = 'b'"));
    }

    // The count of a table, or the error code reading it gives.
    std::string countOf(const std::string& key, const std::string& table)
    {
        Connection db(path);
        if (db.key(key) != SQLITE_OK)
            return "key refused";
        int code = 0;
        auto rows = db.rows("SELECT count(*) FROM " + table, &code);
        return code ? "code " + std::to_string(code) : rows.at(0);
    }

    TemporaryFolder folder;
    std::string path = folder.file("keyed.db");
    int rootOfB = 0;
};

TEST_F(KeyedFileTest, LayoutAsAnIndependentCipherRecomputesIt)
{
    write(exampleKey());
    auto bytes = readFile(path);
    ASSERT_GT(bytes.size(), 4096u);
    EXPECT_EQ(bytes[20], 32);
    EXPECT_EQ(bytes[16] << 8 | bytes[17], 4096);
    EXPECT_NE(std::string(bytes.begin(), bytes.begin() + 16), std::string("SQLite format 3\0", 16));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("alpha 1"), std::string::npos);

    std::string plain = folder.file("decrypted.db");
    CommandResult oracle = runCommand("python3 " SQL_TEST_SOURCE_DIR "/page_codec_oracle.py " + path + " " + hex(exampleKey()) + " " + plain);
    ASSERT_EQ(oracle.status, 0) << oracle.output;
    std::istringstream lines(oracle.output);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "page_size 4096 reserve 32");
    size_t pages = 0;
    while (std::getline(lines, line)) {
        ++pages;
        EXPECT_NE(line.find(" ok "), std::string::npos) << line;
    }
    EXPECT_EQ(pages, bytes.size() / 4096);
    CommandResult cli = runCommand("sqlite3 " + plain + " 'SELECT count(*) FROM a; SELECT y FROM b LIMIT 1;'");
    EXPECT_EQ(cli.output, "300\nbeta 1\n");

    CommandResult refused = runCommand("sqlite3 " + path + " 'SELECT count(*) FROM a'");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find("file is not a database"), std::string::npos) << refused.output;
}

TEST_F(KeyedFileTest, EveryWriteTakesANewNonce)
{
    write(exampleKey());
    auto nonceOfPage1 = [&] {
        auto bytes = readFile(path);
        return std::string(bytes.begin() + 4096 - 16, bytes.begin() + 4096);
    };
    std::string before = nonceOfPage1();
    {
        Connection db(path);
        ASSERT_EQ(db.key(exampleKey()), SQLITE_OK);
        ASSERT_EQ(db.exec("INSERT INTO a VALUES ('one more')"), SQLITE_OK);
    }
    EXPECT_NE(nonceOfPage1(), before);
    EXPECT_EQ(countOf(exampleKey(), "a"), "301");
}

TEST_F(KeyedFileTest, ShortKeysRepeat)
{
    std::string eight = "8bytekey";
    write(eight + eight);
    EXPECT_EQ(countOf(eight, "a"), "300");
    EXPECT_EQ(countOf(eight + eight + "ignored past 16", "b"), "300");
}

TEST_F(KeyedFileTest, DamagedPagesReadAsNoDatabaseOrCorrupt)
{
    write(exampleKey());
    const size_t usable = 4096 - 32;
    struct Case {
        size_t page;
        size_t byte;
        const char* countOfA;
        const char* countOfB;
    } cases[] = {
        {1, 5, "code 26", "code 26"},
        {1, 18, "code 26", "code 26"},
        {1, usable + 15, "code 26", "code 26"},
        {0, 100, "300", "code 11"},
        {0, usable + 3, "300", "code 11"},
    };
    auto original = readFile(path);
    for (const Case& c : cases) {
        auto damaged = original;
        size_t page = c.page ? c.page : size_t(rootOfB);
        damaged.at((page - 1) * 4096 + c.byte) ^= 0x10;
        writeFile(path, damaged);
        EXPECT_EQ(countOf(exampleKey(), "a"), c.countOfA) << "page " << page << " byte " << c.byte;
        EXPECT_EQ(countOf(exampleKey(), "b"), c.countOfB) << "page " << page << " byte " << c.byte;
    }
    writeFile(path, original);
    EXPECT_EQ(countOf(exampleKey(), "b"), "300");
    EXPECT_EQ(countOf("another key", "a"), "code 26");
    EXPECT_EQ(countOf("", "a"), "code 26");
}

TEST_F(KeyedFileTest, RekeyRewritesEveryPageUnderTheNewKey)
{
    write(exampleKey());
    {
        Connection db(path);
        ASSERT_EQ(db.key(exampleKey()), SQLITE_OK);
        ASSERT_EQ(codecRekey(db.db(), "new key", 7), SQLITE_OK);
        EXPECT_EQ(db.value("SELECT count(*) FROM b"), "300");
    }
    EXPECT_EQ(countOf(exampleKey(), "a"), "code 26");
    EXPECT_EQ(countOf("new key", "a"), "300");
    {
        Connection db(path);
        ASSERT_EQ(db.key("new key"), SQLITE_OK);
        ASSERT_EQ(codecRekey(db.db(), nullptr, 0), SQLITE_OK);
    }
    CommandResult cli = runCommand("sqlite3 " + path + " 'PRAGMA integrity_check; SELECT count(*) FROM a'");
    EXPECT_EQ(cli.output, "ok\n300\n");
}

TEST(PageCodecVfsTest, AFailedStatementInATransactionRollsBackAlone)
{
    TemporaryFolder folder;
    for (bool keyed : {false, true}) {
        Connection db(folder.file(keyed ? "keyed.db" : "plain.db"));
        if (keyed) {
            ASSERT_EQ(db.key(exampleKey()), SQLITE_OK);
        }
        ASSERT_EQ(db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, x TEXT NOT NULL);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                          "INSERT INTO t SELECT i, printf('%0200d', i) FROM n"),
                  SQLITE_OK);
        std::string before = db.value("SELECT sum(length(x)), max(x) FROM t");
        ASSERT_EQ(db.exec("BEGIN; INSERT INTO t VALUES (0, 'kept')"), SQLITE_OK);
        EXPECT_EQ(db.exec("UPDATE t SET x = CASE WHEN id = 1990 THEN NULL ELSE x || 'changed' END"), SQLITE_CONSTRAINT);
        ASSERT_EQ(db.exec("COMMIT"), SQLITE_OK);
        EXPECT_EQ(db.value("SELECT sum(length(x)), max(x) FROM t WHERE id > 0"), before) << keyed;
        EXPECT_EQ(db.value("SELECT x FROM t WHERE id = 0"), "kept");
        EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok");
    }
}

TEST(PageCodecVfsTest, StatementJournalsOfAKeyedProcessAreEncrypted)
{
    TemporaryFolder folder;
    sqlite3_vfs* vfs = PageCodecVfs::installDefault();
    auto writeAndReadBack = [&](const std::string& name) {
        std::vector<char> storage(size_t(vfs->szOsFile));
        auto* file = reinterpret_cast<sqlite3_file*>(storage.data());
        std::string path = folder.file(name);
        int flags = SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        EXPECT_EQ(vfs->xOpen(vfs, path.c_str(), file, flags, nullptr), SQLITE_OK);
        // The engine spills statement journals in chunks of any length and offset.
        std::string record = "page number and a plain page image";
        EXPECT_EQ(file->pMethods->xWrite(file, record.data(), 7, 0), SQLITE_OK);
        EXPECT_EQ(file->pMethods->xWrite(file, record.data() + 7, int(record.size()) - 7, 7), SQLITE_OK);
        std::string back(record.size(), '\0');
        EXPECT_EQ(file->pMethods->xRead(file, back.data(), int(back.size()) - 3, 3), SQLITE_OK);
        EXPECT_EQ(back.substr(0, back.size() - 3), record.substr(3));
        file->pMethods->xClose(file);
        auto stored = readFile(path);
        return std::string(stored.begin(), stored.end()).find("plain page") != std::string::npos;
    };
    EXPECT_TRUE(writeAndReadBack("without-keys"));
    Connection keyed(folder.file("keyed.db"));
    ASSERT_EQ(keyed.key(exampleKey()), SQLITE_OK);
    EXPECT_FALSE(writeAndReadBack("with-a-key-open"));
}

TEST(PageCodecVfsTest, RekeyNeedsRoomAndNoTransaction)
{
    TemporaryFolder folder;
    Connection db(folder.file("plain.db"));
    ASSERT_EQ(db.exec("CREATE TABLE t(x); INSERT INTO t VALUES (1)"), SQLITE_OK);
    EXPECT_FALSE(codecRoomCheck(db.db()));
    EXPECT_FALSE(codecFileHasRoom(folder.file("plain.db")));
    EXPECT_EQ(codecRekey(db.db(), "key", 3), 102);

    Connection keyed(folder.file("keyed.db"));
    ASSERT_EQ(keyed.key("key"), SQLITE_OK);
    ASSERT_EQ(keyed.exec("CREATE TABLE t(x); BEGIN; INSERT INTO t VALUES (1)"), SQLITE_OK);
    EXPECT_TRUE(codecRoomCheck(keyed.db()));
    EXPECT_EQ(codecRekey(keyed.db(), "other", 5), SQLITE_BUSY);
    EXPECT_EQ(keyed.key("other"), SQLITE_BUSY);
    EXPECT_EQ(keyed.exec("COMMIT"), SQLITE_OK);
    EXPECT_TRUE(codecFileHasRoom(folder.file("keyed.db")));

    Connection readOnly("file:" + folder.file("keyed.db") + "?mode=ro");
    ASSERT_EQ(readOnly.key("key"), SQLITE_OK);
    EXPECT_EQ(codecRekey(readOnly.db(), "other", 5), SQLITE_READONLY);
}

TEST(PageCodecVfsTest, AKeyNeverTurnsAPlainFileIntoAClearKeyedOne)
{
    TemporaryFolder folder;
    std::string path = folder.file("plain.db");
    {
        Connection db(path);
        ASSERT_EQ(db.exec("CREATE TABLE t(x); INSERT INTO t VALUES ('plain row')"), SQLITE_OK);
    }
    auto before = readFile(path);
    {
        Connection db(path);
        ASSERT_EQ(db.key("a key"), SQLITE_OK);
        int code = 0;
        db.rows("SELECT count(*) FROM t", &code);
        EXPECT_EQ(code, SQLITE_NOTADB);
        EXPECT_NE(db.exec("INSERT INTO t VALUES ('would be clear')"), SQLITE_OK);
    }
    Connection main(folder.file("main.db"));
    std::string uri = codecAttachUri(path, "a key", 5);
    EXPECT_EQ(main.exec("ATTACH '" + uri + "' AS aux"), SQLITE_NOTADB);
    EXPECT_EQ(readFile(path), before);
}

TEST(PageCodecVfsTest, KeyedFilesNeverTakeAWriteAheadLog)
{
    TemporaryFolder folder;
    Connection db(folder.file("keyed.db"));
    ASSERT_EQ(db.key(exampleKey()), SQLITE_OK);
    ASSERT_EQ(db.exec("CREATE TABLE t(x)"), SQLITE_OK);
    EXPECT_EQ(db.value("PRAGMA journal_mode = WAL"), "delete");
    EXPECT_EQ(db.exec("INSERT INTO t VALUES (1)"), SQLITE_OK);
}

TEST(PageCodecVfsTest, AttachByTokenKeysTheAttachedFile)
{
    TemporaryFolder folder;
    std::string attached = folder.file("attached.db");
    std::string plain = folder.file("plain.db");
    Connection db(folder.file("main.db"));
    sqlite3_stmt* attach = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.db(), "ATTACH ?1 AS ?2", -1, &attach, nullptr), SQLITE_OK);
    auto attachAs = [&](const std::string& uri, const char* name) {
        sqlite3_reset(attach);
        sqlite3_bind_text(attach, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(attach, 2, name, -1, SQLITE_STATIC);
        return sqlite3_step(attach);
    };
    std::string uri = codecAttachUri(attached, "attach key", 10);
    EXPECT_EQ(uri.find("attach key"), std::string::npos);
    ASSERT_EQ(attachAs(uri, "aux"), SQLITE_DONE) << sqlite3_errmsg(db.db());
    ASSERT_EQ(codecAttach(db.db(), 2, "attach key", 10), SQLITE_OK);
    ASSERT_EQ(db.exec("CREATE TABLE aux.t(x); INSERT INTO aux.t VALUES ('secret row')"), SQLITE_OK);
    // A token opens once only.
    EXPECT_EQ(attachAs(uri, "again"), SQLITE_CANTOPEN);

    ASSERT_EQ(attachAs(codecAttachUri(plain, nullptr, 0), "clear"), SQLITE_DONE);
    ASSERT_EQ(codecAttach(db.db(), 3, nullptr, 0), SQLITE_OK);
    ASSERT_EQ(db.exec("CREATE TABLE clear.t(x); INSERT INTO clear.t VALUES ('open row')"), SQLITE_OK);
    sqlite3_finalize(attach);

    auto keyedBytes = readFile(attached);
    EXPECT_EQ(std::string(keyedBytes.begin(), keyedBytes.end()).find("secret row"), std::string::npos);
    EXPECT_EQ(keyedBytes.at(20), 32);
    auto plainBytes = readFile(plain);
    EXPECT_NE(std::string(plainBytes.begin(), plainBytes.end()).find("open row"), std::string::npos);
    EXPECT_EQ(plainBytes.at(20), 32);
    EXPECT_TRUE(codecFileHasRoom(plain));

    // With room for the codec, a plain file takes a key by re-keying.
    {
        Connection clear(plain);
        ASSERT_EQ(codecRekey(clear.db(), "later key", 9), SQLITE_OK);
        EXPECT_EQ(clear.value("SELECT x FROM t"), "open row");
    }
    Connection keyed(plain);
    ASSERT_EQ(keyed.key("later key"), SQLITE_OK);
    EXPECT_EQ(keyed.value("SELECT x FROM t"), "open row");
    auto rekeyed = readFile(plain);
    EXPECT_EQ(std::string(rekeyed.begin(), rekeyed.end()).find("open row"), std::string::npos);
}

} // namespace
} // namespace storage::sql::testing
