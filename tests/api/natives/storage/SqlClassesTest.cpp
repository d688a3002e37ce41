// SQLConnection and SQLStatement from script: the order of asynchronous outcomes behind a held
// worker, the ways an outcome comes back, the texts the connection sends, statements with their
// parameters and paged rows, schema loading from a file the sqlite3 program made, update events
// and cancellation.
#include "tests/api/natives/storage/FileStreamFixture.h"

#include "api/natives/storage/SQLConnectionObject.h"
#include "api/natives/storage/SqlWorker.h"

#include "gc/HeldObject.h"
#include "platform/ios/base/AsyncJob.h"

#include "vm/objects/ArrayObject.h"

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdio>

namespace api::testing {
namespace {

// Holds the worker's thread until released, so that work queued behind it waits.
class LatchJob final : public platform::AsyncJob {
public:
    explicit LatchJob(std::atomic<bool>& open) : open_(open) {}
    void run(platform::JobContext&) override
    {
        while (!open_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void complete(player::CorePlayer*) override {}
    void cancel() override { open_.store(true); }

private:
    std::atomic<bool>& open_;
};

std::string sqliteProgram(const std::string& path, const std::string& sql)
{
    std::string command = "sqlite3 '" + path + "' \"" + sql + "\" 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 256> buffer {};
    while (pipe && fgets(buffer.data(), buffer.size(), pipe))
        out += buffer.data();
    if (pipe)
        pclose(pipe);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

class SqlClassesTest : public FileStreamTest {
protected:
    void TearDown() override
    {
        latchOpen.store(true);
        FileStreamTest::TearDown();
    }

    vm::Atom newConnection() { return construct(Block::ClassId::SQLConnection, {}); }
    SQLConnectionObject* native(vm::Atom connection) { return static_cast<SQLConnectionObject*>(vm::atomPointer(connection)); }
    vm::Atom statement(vm::Atom connection, const std::string& sql)
    {
        const vm::Atom made = construct(Block::ClassId::SQLStatement, {});
        set(made, "sqlConnection", connection);
        set(made, "text", str(sql.c_str()));
        return made;
    }
    // Runs a text at once on a synchronous connection.
    void run(vm::Atom connection, const std::string& sql) { invoke(statement(connection, sql), "execute"); }
    // An asynchronous connection whose worker is held before any work reaches it.
    SqlWorker* heldWorker(vm::Atom connection)
    {
        SQLConnectionObject* object = native(connection);
        object->synchronous = false;
        SqlWorker* worker = object->workerFor(true);
        worker->enqueue(new LatchJob(latchOpen));
        return worker;
    }
    void listen(vm::Atom target, const char* type, const std::string& label)
    {
        vm::VMObject* listener = scriptFunction([this, label](int32_t, vm::Atom* argv) {
            const vm::Atom event = argv[1];
            std::string line = label + textOf(get(event, "type"));
            if (line.find("error") != std::string::npos) {
                const vm::Atom error = get(event, "error");
                line += " " + textOf(get(error, "errorID")) + " " + textOf(get(error, "detailID"));
            }
            if (textOf(get(event, "type")) == "insert" || textOf(get(event, "type")) == "update" || textOf(get(event, "type")) == "delete")
                line += " " + textOf(get(event, "table")) + " " + textOf(get(event, "rowID"));
            heard.push_back(line);
        });
        invoke(target, "addEventListener", {str(type), listener->toAtom()});
    }
    // Results of statements are described by their rows, anything else by its event type.
    vm::Atom responder(const std::string& label, bool rows = false)
    {
        vm::VMObject* result = scriptFunction([this, label, rows](int32_t, vm::Atom* argv) {
            heard.push_back(label + " result " + (rows ? describeRows(argv[1]) : "event " + textOf(get(argv[1], "type"))));
        });
        vm::VMObject* status = scriptFunction([this, label](int32_t, vm::Atom* argv) {
            heard.push_back(label + " status " + textOf(get(argv[1], "errorID")) + " " + textOf(get(argv[1], "detailID")));
        });
        return construct(Block::ClassId::Responder, {result->toAtom(), status->toAtom()});
    }
    std::string describeRows(vm::Atom value)
    {
        const vm::Atom data = get(value, "data");
        return "rows " + (vm::atomIsNull(data) ? std::string("none") : std::to_string(toplevel->asArray(data)->getLength())) +
               " complete " + textOf(get(value, "complete"));
    }
    uint32_t rowsOf(vm::Atom result)
    {
        const vm::Atom data = get(result, "data");
        return vm::atomIsNull(data) ? 0 : toplevel->asArray(data)->getLength();
    }
    vm::Atom row(vm::Atom result, uint32_t index) { return toplevel->asArray(get(result, "data"))->getUintProperty(index); }
    // The SQL texts the connection hands the engine from now on.
    void traceTexts(vm::Atom connection)
    {
        sqlite3_trace_v2(native(connection)->db.load(), SQLITE_TRACE_STMT,
                         [](unsigned, void* context, void* statement, void*) {
                             char* text = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
                             static_cast<std::vector<std::string>*>(context)->push_back(text ? text : "");
                             sqlite3_free(text);
                             return 0;
                         },
                         &texts);
    }

    std::atomic<bool> latchOpen {false};
    std::vector<std::string> texts;
};

TEST_F(SqlClassesTest, AsyncOutcomesWaitForTheWorkerAndArriveInCallOrder)
{
    const vm::Atom connection = newConnection();
    SqlWorker* worker = heldWorker(connection);
    listen(connection, "open", "");
    invoke(connection, "openAsync");
    std::vector<std::string> expected {"open"};
    std::vector<std::string> sql {"create table t (a INTEGER)"};
    for (int i = 1; i <= 18; ++i)
        sql.push_back("insert into t values (" + std::to_string(i) + ")");
    sql.push_back("select a from t order by a");
    vm::Atom last = vm::kNullObjectAtom;
    for (size_t i = 0; i < sql.size(); ++i) {
        last = statement(connection, sql[i]);
        listen(last, "result", std::to_string(i) + " ");
        invoke(last, "execute");
        expected.push_back(std::to_string(i) + " result");
    }
    ASSERT_EQ(expected.size(), 21u);
    settle();
    EXPECT_TRUE(heard.empty());
    latchOpen.store(true);
    ASSERT_TRUE(drainUntil([&] { return heard.size() == expected.size(); }));
    EXPECT_EQ(heard, expected);
    const vm::Atom selected = invoke(last, "getResult");
    ASSERT_EQ(rowsOf(selected), 18u);
    EXPECT_EQ(textOf(get(row(selected, 17), "a")), "18");

    // Idle long enough, the thread ends; the next call is served by a new one.
    const int64_t firstId = worker->id;
    ASSERT_TRUE(drainUntil([&] {
        advanceMs(platform::AsyncJobWorker::kIdleTimeoutMs);
        return native(connection)->workerFor(false) == nullptr;
    }));
    heard.clear();
    const vm::Atom again = statement(connection, "select count(*) as n from t");
    listen(again, "result", "");
    invoke(again, "execute");
    EXPECT_NE(native(connection)->workerId, firstId);
    ASSERT_TRUE(drainUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(textOf(get(row(invoke(again, "getResult"), 0), "n")), "18");

    // Synchronously the event comes before the call returns.
    const vm::Atom direct = newConnection();
    heard.clear();
    listen(direct, "open", "");
    invoke(direct, "open");
    EXPECT_EQ(heard, std::vector<std::string>{"open"});
}

TEST_F(SqlClassesTest, OutcomesGoToTheResponderTheThrowTheListenerOrTheTrace)
{
    const vm::Atom connection = newConnection();
    listen(connection, "open", "event ");
    invoke(connection, "open", {vm::kNullObjectAtom, str("create"), vm::kFalseAtom, number(1024), vm::kNullObjectAtom});
    EXPECT_EQ(heard, std::vector<std::string>{"event open"});
    EXPECT_EQ(textOf(get(connection, "inTransaction")), "false");

    heard.clear();
    listen(connection, "begin", "event ");
    invoke(connection, "begin", {vm::kNullObjectAtom, responder("begin")});
    const vm::Atom selecting = statement(connection, "select 1 as one");
    listen(selecting, "result", "event ");
    invoke(selecting, "execute", {number(-1), responder("select", true)});
    EXPECT_EQ(heard, (std::vector<std::string>{"begin result event begin", "select result rows 1 complete true"}));
    EXPECT_EQ(textOf(invoke(selecting, "getResult")), "null");

    heard.clear();
    const vm::Atom failing = statement(connection, "select * from missing");
    listen(failing, "error", "event ");
    invoke(failing, "execute", {number(-1), responder("failing")});
    EXPECT_EQ(heard, std::vector<std::string>{"failing status 3115 2013"});
    EXPECT_EQ(failure([&] { invoke(failing, "execute"); }).substr(0, 10), "Error 3115");

    // Asynchronously, with nobody listening, one trace line.
    const vm::Atom async = newConnection();
    invoke(async, "openAsync");
    const vm::Atom unheard = statement(async, "select * from missing");
    invoke(unheard, "execute");
    traces.clear();
    ASSERT_TRUE(drainUntil([&] { return !traces.empty(); }));
    EXPECT_EQ(traces[0].rfind("Error #2044", 0), 0u) << traces[0];
    EXPECT_NE(traces[0].find(" errorID=3115, operation=execute , message=Error #3115"), std::string::npos) << traces[0];
    EXPECT_NE(traces[0].find(" , details=no such table: missing"), std::string::npos) << traces[0];
}

TEST_F(SqlClassesTest, ConnectionChecksAndTheTextsItSends)
{
    const vm::Atom connection = newConnection();
    auto keyOf = [&](size_t length) {
        vm::ClassClosure* bytesClass = toplevel->getClass(vm::kClassByteArray);
        vm::Atom receiver[1] = {bytesClass->toAtom()};
        const vm::Atom bytes = bytesClass->construct(0, receiver);
        for (size_t i = 0; i < length; ++i)
            invoke(bytes, "writeByte", {number(5)});
        return bytes;
    };
    EXPECT_EQ(failure([&] { invoke(connection, "open", {vm::kNullObjectAtom, str("create"), vm::kFalseAtom, number(1024), keyOf(15)}); }),
              "ArgumentError 3140");
    EXPECT_EQ(failure([&] { invoke(connection, "open", {vm::kNullObjectAtom, str("create"), vm::kFalseAtom, number(1024), keyOf(16)}); }),
              "ArgumentError 3141");
    EXPECT_EQ(failure([&] { invoke(connection, "open", {file(at("a.db")), str("read"), vm::kFalseAtom, number(4096)}); }),
              "ArgumentError 3139");
    EXPECT_EQ(failure([&] { invoke(connection, "open", {file(at("a.db")), str("write")}); }), "ArgumentError 3114");
    EXPECT_EQ(failure([&] { invoke(connection, "attach", {str("")}); }), "ArgumentError 3102");
    EXPECT_EQ(failure([&] { invoke(connection, "begin"); }), "IllegalOperationError 3104");
    EXPECT_EQ(textOf(get(connection, "columnNameStyle")), "default");
    EXPECT_EQ(textOf(get(connection, "lastInsertRowID")), "0");

    invoke(connection, "open", {file(at("a.db")), str("create"), vm::kFalseAtom, number(4096)});
    EXPECT_EQ(textOf(get(connection, "pageSize")), "4096");
    traceTexts(connection);
    invoke(connection, "begin");
    EXPECT_EQ(failure([&] { invoke(connection, "begin", {str("eager")}); }), "");
    invoke(connection, "setSavepoint");
    invoke(connection, "setSavepoint");
    invoke(connection, "rollbackToSavepoint");
    invoke(connection, "releaseSavepoint");
    invoke(connection, "releaseSavepoint", {vm::kNullObjectAtom, responder("release")});
    EXPECT_EQ(failure([&] { invoke(connection, "setSavepoint", {str("")}); }), "ArgumentError 3141");
    EXPECT_EQ(failure([&] { invoke(connection, "detach", {str("x")}); }), "IllegalOperationError 3103");
    EXPECT_EQ(failure([&] { invoke(connection, "reencrypt", {vm::kNullObjectAtom}); }), "IllegalOperationError 3103");
    invoke(connection, "commit");
    EXPECT_EQ(failure([&] { invoke(connection, "reencrypt", {vm::kNullObjectAtom}); }), "ArgumentError 2007");
    EXPECT_EQ(failure([&] { invoke(connection, "reencrypt", {keyOf(16)}); }).substr(0, 10), "Error 3143");
    EXPECT_EQ(failure([&] { invoke(connection, "commit"); }), "IllegalOperationError 3105");
    EXPECT_EQ(texts, (std::vector<std::string>{"begin ;", "savepoint \"$tarnyx_sp$0\";", "savepoint \"$tarnyx_sp$1\";",
                                               "rollback to \"$tarnyx_sp$1\";", "release savepoint \"$tarnyx_sp$0\";",
                                               "release savepoint \"\";", "commit;"}));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].rfind("release status 3115 ", 0), 0u) << heard[0];
    EXPECT_EQ(failure([&] { invoke(connection, "loadSchema", {toplevel->getClass(vm::kClassObject)->toAtom()}); }), "ArgumentError 3111");

    // Closing inside a transaction rolls back for current content, as the sqlite3 program sees.
    run(connection, "create table t (a)");
    invoke(connection, "begin");
    run(connection, "insert into t values (1)");
    invoke(connection, "close");
    EXPECT_EQ(textOf(get(connection, "connected")), "false");
    EXPECT_EQ(sqliteProgram(at("a.db"), "select count(*) from t; pragma page_size; pragma user_version;"), "0\n4096\n1900000");
}

TEST_F(SqlClassesTest, KeysPageSizesAndTheFilesTheyMake)
{
    auto key = [&](int first) {
        vm::ClassClosure* bytesClass = toplevel->getClass(vm::kClassByteArray);
        vm::Atom receiver[1] = {bytesClass->toAtom()};
        const vm::Atom bytes = bytesClass->construct(0, receiver);
        for (int i = 0; i < 16; ++i)
            invoke(bytes, "writeByte", {number(first + i)});
        return bytes;
    };
    const std::string plain = at("plain.db");
    sqliteProgram(plain, "create table t (a); insert into t values (1);");
    const std::string secret = at("secret.db");
    const vm::Atom writer = newConnection();
    invoke(writer, "open", {file(secret), str("create"), vm::kFalseAtom, number(1024), key(5)});
    run(writer, "create table t (a)");
    invoke(writer, "close");
    const vm::Atom byDefault = newConnection();
    invoke(byDefault, "open", {file(at("default.db"))});
    EXPECT_EQ(textOf(get(byDefault, "pageSize")), "1024");
    invoke(byDefault, "close");
    EXPECT_EQ(sqliteProgram(at("default.db"), "pragma page_size;"), "1024");

    const struct {
        std::string path;
        int keyStart;
        std::string error;
    } cases[] = {
        {plain, 5, "3125 1011"},
        {secret, 6, "3138 "},
        {secret, 5, ""},
    };
    for (const auto& c : cases) {
        heard.clear();
        const vm::Atom connection = newConnection();
        invoke(connection, "openAsync", {file(c.path), str("update"), responder("open"), vm::kFalseAtom, number(1024), key(c.keyStart)});
        ASSERT_TRUE(drainUntil([&] { return !heard.empty(); })) << c.path;
        const std::string expected = c.error.empty() ? "open result event open" : "open status " + c.error;
        EXPECT_EQ(heard.back().substr(0, expected.size()), expected) << c.path << " " << c.keyStart;
        invoke(connection, "close");
    }
}

TEST_F(SqlClassesTest, StatementsBindPageConvertAndQueueResults)
{
    const vm::Atom connection = newConnection();
    invoke(connection, "open");
    run(connection, "create table t (a, b REAL, flag BOOLEAN, thing OBJECT, raw OBJECT)");
    const vm::Atom insert = statement(connection, "insert into t (a, b) values (:a, :b)");
    const vm::Atom parameters = get(insert, "parameters");
    set(parameters, ":a", number(1));
    set(parameters, ":b", number(2.5));
    invoke(insert, "execute");
    const vm::Atom inserted = invoke(insert, "getResult");
    EXPECT_EQ(textOf(get(inserted, "rowsAffected")), "1");
    EXPECT_EQ(textOf(get(inserted, "lastInsertRowID")), "1");
    const vm::Atom kinds = statement(connection, "select typeof(a) as ta, typeof(b) as tb from t");
    invoke(kinds, "execute");
    const vm::Atom kindRow = row(invoke(kinds, "getResult"), 0);
    EXPECT_EQ(textOf(get(kindRow, "ta")) + " " + textOf(get(kindRow, "tb")), "integer real");

    const vm::Atom positional = statement(connection, "select ?1 + 1 as n");
    static_cast<vm::VMObject*>(vm::atomPointer(get(positional, "parameters")))->setUintProperty(0, number(41));
    invoke(positional, "execute");
    EXPECT_EQ(textOf(get(row(invoke(positional, "getResult"), 0), "n")), "42");

    heard.clear();
    const vm::Atom mismatch = statement(connection, "select :x, :y, :z");
    set(get(mismatch, "parameters"), ":x", number(1));
    set(get(mismatch, "parameters"), ":y", number(2));
    const vm::Atom unknown = statement(connection, "select :a");
    set(get(unknown, "parameters"), ":zz", number(1));
    for (const vm::Atom failing : {mismatch, unknown}) {
        vm::VMObject* status = scriptFunction([this](int32_t, vm::Atom* argv) {
            heard.push_back(textOf(get(argv[1], "errorID")) + " " + textOf(get(argv[1], "detailID")) + " [" +
                            textOf(get(argv[1], "detailArguments")) + "] " + textOf(get(argv[1], "details")));
        });
        invoke(failing, "execute", {number(-1), construct(Block::ClassId::Responder, {vm::kNullObjectAtom, status->toAtom()})});
    }
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].rfind("3115 1004 [3,2,:x,:y,:z] Mismatch in parameter count. Found 3 in SQL specified and 2 value(s) set", 0), 0u)
        << heard[0];
    EXPECT_EQ(heard[1], "3115 1003 [:zz] ':zz' parameter name(s) found in parameters property but not in the SQL specified.");

    // Pages of ten on 25 rows; getResult gives the newest first.
    run(connection, "create table n (i)");
    run(connection, "with recursive r(i) as (select 1 union all select i + 1 from r where i < 25) insert into n select i from r");
    const vm::Atom paged = statement(connection, "select i from n");
    invoke(paged, "execute", {number(10)});
    EXPECT_EQ(textOf(get(paged, "executing")), "true");
    invoke(paged, "next", {number(10)});
    invoke(paged, "next", {number(10)});
    EXPECT_EQ(textOf(get(paged, "executing")), "false");
    EXPECT_EQ(failure([&] { invoke(paged, "next"); }), "IllegalOperationError 3107");
    std::vector<std::string> pages;
    for (vm::Atom result; !vm::atomIsNull(result = invoke(paged, "getResult"));)
        pages.push_back(std::to_string(rowsOf(result)) + " " + textOf(get(result, "complete")));
    EXPECT_EQ(pages, (std::vector<std::string>{"5 true", "10 false", "10 false"}));

    // Declared types decide the conversion; a blob that is no AMF3 leaves its property unset.
    const vm::Atom store = statement(connection, "update t set flag = 'false', thing = :thing, raw = x'ff01'");
    vm::Atom objectReceiver[1] = {toplevel->getClass(vm::kClassObject)->toAtom()};
    const vm::Atom plain = toplevel->getClass(vm::kClassObject)->construct(0, objectReceiver);
    set(plain, "word", str("hello"));
    set(get(store, "parameters"), ":thing", plain);
    invoke(store, "execute");
    const vm::Atom read = statement(connection, "select a, flag, thing, raw from t");
    traces.clear();
    invoke(read, "execute");
    ASSERT_EQ(traces.size(), 1u) << "the blob's decode error, reported as uncaught";
    EXPECT_NE(traces[0].find("Error"), std::string::npos) << traces[0];
    const vm::Atom stored = row(invoke(read, "getResult"), 0);
    EXPECT_EQ(textOf(get(stored, "flag")), "true");
    EXPECT_EQ(textOf(get(get(stored, "thing"), "word")), "hello");
    EXPECT_EQ(textOf(get(stored, "a")), "1");
    EXPECT_EQ(get(stored, "raw"), vm::kUndefinedAtom);

    const vm::Atom lines = construct(Block::ClassId::SQLStatement, {});
    set(lines, "text", str("select 1\r\nfrom t"));
    EXPECT_EQ(textOf(get(lines, "text")), "select 1\n\nfrom t");
    EXPECT_EQ(failure([&] { invoke(construct(Block::ClassId::SQLStatement, {}), "execute"); }), "IllegalOperationError 3108");
    EXPECT_EQ(failure([&] { invoke(lines, "execute"); }), "IllegalOperationError 3109");
}

// The engine reads bound values where the statement keeps them: a page read later by next still
// compares with its text, texts of every width go in as written, and a slot two values name
// leaves the other one null rather than reading an earlier execution's value.
TEST_F(SqlClassesTest, BoundValuesLastAsLongAsTheStatementReadsThem)
{
    const vm::Atom connection = newConnection();
    invoke(connection, "open");
    run(connection, "create table s (a, b)");
    const vm::Atom insert = statement(connection, "insert into s values (:a, ?2)");
    auto slots = [&] { return static_cast<vm::VMObject*>(vm::atomPointer(get(insert, "parameters"))); };
    const char16_t wide[] = u"\u6c34 water";
    set(get(insert, "parameters"), ":a", str("caf\xe9"));
    slots()->setUintProperty(1, core->newStringUTF16(wide, 7)->toAtom());
    invoke(insert, "execute");
    set(get(insert, "parameters"), ":a", str("plain"));
    slots()->setUintProperty(1, str("text"));
    invoke(insert, "execute");
    invoke(insert, "clearParameters");
    set(get(insert, "parameters"), ":a", str("one"));
    slots()->setUintProperty(0, str("two"));
    invoke(insert, "execute");
    const vm::Atom check = statement(connection, "select a || '|' || ifnull(b, 'null') as v from s order by rowid");
    invoke(check, "execute");
    const vm::Atom rows = invoke(check, "getResult");
    ASSERT_EQ(rowsOf(rows), 3u);
    vm::String* first = core->atomToString(get(row(rows, 0), "v"));
    EXPECT_TRUE(first->equalsUTF16(u"caf\u00e9|\u6c34 water", 12));
    EXPECT_EQ(textOf(get(row(rows, 1), "v")), "plain|text");
    EXPECT_EQ(textOf(get(row(rows, 2), "v")).substr(3), "|null");

    run(connection, "create table n (i, label)");
    run(connection, "with recursive r(i) as (select 1 union all select i + 1 from r where i < 6) insert into n select i, 'row' || i from r");
    const vm::Atom paged = statement(connection, "select i from n where label <> :skip");
    set(get(paged, "parameters"), ":skip", str("row5"));
    invoke(paged, "execute", {number(2)});
    invoke(paged, "next", {number(2)});
    invoke(paged, "next", {number(2)});
    std::vector<uint32_t> pages;
    for (vm::Atom result; !vm::atomIsNull(result = invoke(paged, "getResult"));)
        pages.push_back(rowsOf(result));
    EXPECT_EQ(pages, (std::vector<uint32_t>{1, 2, 2}));
}

TEST_F(SqlClassesTest, RowsAreObjectsOfTheItemClass)
{
    // Script may hold only the statement: its connection stays with it.
    gc::HeldObject held;
    [&] {
        const vm::Atom connection = newConnection();
        invoke(connection, "open");
        held.hold(static_cast<vm::VMObject*>(vm::atomPointer(statement(connection, "select 1 as x, '2.5' as y, 3 as z"))));
    }();
    collector->collect(false);
    collector->collect(false);
    const vm::Atom select = static_cast<vm::VMObject*>(held.get())->toAtom();
    const vm::Atom kept = get(select, "sqlConnection");
    ASSERT_FALSE(vm::atomIsNull(kept));
    EXPECT_EQ(textOf(get(kept, "connected")), "true");
    // A sealed class: its typed variables take the values, the column it has no room for fails
    // alone and is reported.
    set(select, "itemClass", toplevel->playerClass(int32_t(Block::ClassId::Point))->toAtom());
    for (int pass = 0; pass < 2; ++pass) {
        traces.clear();
        invoke(select, "execute");
        const vm::Atom point = row(invoke(select, "getResult"), 0);
        EXPECT_EQ(textOf(get(point, "x")) + " " + textOf(get(point, "y")), "1 2.5") << pass;
        EXPECT_EQ(textOf(get(point, "length")).substr(0, 4), "2.69") << pass;
        ASSERT_EQ(traces.size(), 1u) << pass;
        EXPECT_NE(traces[0].find("ReferenceError"), std::string::npos) << traces[0];
    }
    // Back to plain objects: every column lands.
    set(select, "itemClass", vm::kNullObjectAtom);
    traces.clear();
    invoke(select, "execute");
    const vm::Atom plain = row(invoke(select, "getResult"), 0);
    EXPECT_EQ(textOf(get(plain, "x")) + " " + textOf(get(plain, "y")) + " " + textOf(get(plain, "z")), "1 2.5 3");
    EXPECT_TRUE(traces.empty());
}

TEST_F(SqlClassesTest, SchemasOfAFileTheSqlite3ProgramMade)
{
    const std::string path = at("s.db");
    sqliteProgram(path, "create table t (a INTEGER PRIMARY KEY, b TEXT NOT NULL COLLATE NOCASE); create table my_sqlite_x (c);"
              " create index ti on t (b);");
    const vm::Atom connection = newConnection();
    invoke(connection, "open", {file(path)});
    invoke(connection, "loadSchema");
    const vm::Atom schema = invoke(connection, "getSchemaResult");
    const vm::Atom tables = get(schema, "tables");
    ASSERT_EQ(toplevel->asArray(tables)->getLength(), 1u);
    EXPECT_EQ(toplevel->asArray(get(schema, "indices"))->getLength(), 1u);
    const vm::Atom table = toplevel->asArray(tables)->getUintProperty(0);
    EXPECT_EQ(textOf(get(table, "name")), "t");
    std::vector<std::string> columns;
    vm::ArrayObject* list = toplevel->asArray(get(table, "columns"));
    for (uint32_t i = 0; i < list->getLength(); ++i) {
        const vm::Atom column = list->getUintProperty(i);
        columns.push_back(textOf(get(column, "name")) + " " + textOf(get(column, "primaryKey")) + " " + textOf(get(column, "allowNull")) +
                          " " + textOf(get(column, "autoIncrement")) + " " + textOf(get(column, "dataType")) + " " +
                          textOf(get(column, "defaultCollationType")));
    }
    EXPECT_EQ(columns, (std::vector<std::string>{"a true true false INTEGER binary", "b false false false TEXT noCase"}));

    heard.clear();
    invoke(connection, "loadSchema", {vm::kNullObjectAtom, str("missing"), str("main"), vm::kTrueAtom, responder("missing")});
    EXPECT_EQ(heard, std::vector<std::string>{"missing status 3115 1008"});
    heard.clear();
    vm::VMObject* named = scriptFunction([this](int32_t, vm::Atom* argv) { heard.push_back(textOf(get(argv[1], "detailArguments"))); });
    invoke(connection, "loadSchema", {vm::kNullObjectAtom, str("missing"), str("main"), vm::kTrueAtom,
                                      construct(Block::ClassId::Responder, {vm::kNullObjectAtom, named->toAtom()})});
    EXPECT_EQ(heard, std::vector<std::string>{"missing,main"});
    const vm::Atom empty = newConnection();
    invoke(empty, "open");
    EXPECT_EQ(failure([&] { invoke(empty, "loadSchema"); }).substr(0, 10), "Error 3115");
    EXPECT_EQ(textOf(get(lastThrown, "detailID")), "1010");
}

TEST_F(SqlClassesTest, UpdateEventsFollowListenersAndCancelEndsWork)
{
    const vm::Atom connection = newConnection();
    invoke(connection, "open");
    run(connection, "create table t (a)");
    for (const char* type : {"insert", "update", "delete"})
        listen(connection, type, "");
    run(connection, "insert into t values (1)");
    run(connection, "update t set a = 2");
    run(connection, "delete from t where a = 2");
    EXPECT_EQ(heard, (std::vector<std::string>{"insert t 1", "update t 1", "delete t 1"}));

    // Synchronously, cancel rolls the open transaction back and sends no "cancel".
    heard.clear();
    listen(connection, "cancel", "");
    listen(connection, "rollback", "");
    invoke(connection, "begin");
    run(connection, "insert into t values (3)");
    heard.clear();
    invoke(connection, "cancel");
    EXPECT_EQ(heard, std::vector<std::string>{"rollback"});
    EXPECT_EQ(textOf(get(connection, "inTransaction")), "false");

    // A listener added after the execute began hears nothing of it.
    const vm::Atom async = newConnection();
    heldWorker(async);
    invoke(async, "openAsync");
    const vm::Atom create = statement(async, "create table t (a)");
    invoke(create, "execute");
    const vm::Atom insert = statement(async, "insert into t values (1)");
    invoke(insert, "execute");
    heard.clear();
    listen(async, "insert", "");
    listen(insert, "result", "");
    latchOpen.store(true);
    ASSERT_TRUE(drainUntil([&] { return !heard.empty(); }));
    settle();
    EXPECT_EQ(heard, std::vector<std::string>{"result"});

    // A long select on the worker ends as aborted, then the connection hears "cancel".
    heard.clear();
    const vm::Atom endless = statement(async, "with recursive r(x) as (select 1 union all select x + 1 from r where x < 1000000000) "
                                              "select count(*) from r");
    listen(endless, "error", "");
    listen(async, "cancel", "");
    invoke(endless, "execute");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    invoke(async, "cancel");
    ASSERT_TRUE(drainUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"error 3118 -1", "cancel"}));
}

TEST_F(SqlClassesTest, AttachMeetsTransactionsAndAForgottenConnectionRollsBack)
{
    // Queued behind an asynchronous begin the attach passes the call's check and meets the open
    // transaction in the engine; once the begin is known, the call itself refuses.
    const vm::Atom async = newConnection();
    heldWorker(async);
    invoke(async, "openAsync");
    listen(async, "begin", "");
    listen(async, "error", "");
    invoke(async, "begin");
    invoke(async, "attach", {str("aux"), file(at("aux.db"))});
    latchOpen.store(true);
    ASSERT_TRUE(drainUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[0], "begin");
    EXPECT_EQ(heard[1].rfind("error 3125 ", 0), 0u) << heard[1];
    EXPECT_EQ(failure([&] { invoke(async, "attach", {str("aux"), file(at("aux.db"))}); }), "IllegalOperationError 3103");

    // A synchronous connection nobody closed: its finalizer rolls the open transaction back and
    // lets go of the file.
    const std::string path = at("forgotten.db");
    [&] {
        const vm::Atom forgotten = newConnection();
        invoke(forgotten, "open", {file(path)});
        run(forgotten, "create table t (a)");
        invoke(forgotten, "begin");
        run(forgotten, "insert into t values (1)");
    }();
    collector->collect(false);
    collector->collect(false);
    EXPECT_EQ(sqliteProgram(path, "insert into t values (2); select count(*) from t;"), "1");
}

// Work still queued, running or undelivered when the player goes: the worker drops what it holds,
// the player deletes the undelivered outcomes, and only then does the collector finalize the
// connection and the statement, which must not reach for work already deleted.
TEST_F(SqlClassesTest, WorkInFlightWhenThePlayerGoesIsLetGoByBothSides)
{
    for (bool ran : {true, false}) {
        const vm::Atom connection = newConnection();
        SqlWorker* worker = heldWorker(connection);
        listen(connection, "close", "");
        invoke(connection, "openAsync");
        invoke(statement(connection, "select 1"), "execute");
        invoke(connection, "close");
        if (ran) {
            // Run everything but deliver nothing.
            latchOpen.store(true);
            const uint64_t deadline = platform::host::SystemClock::realMonotonicNanoseconds() + 5'000'000'000u;
            while (!worker->isQueueEmpty() && platform::host::SystemClock::realMonotonicNanoseconds() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_TRUE(worker->isQueueEmpty());
            latchOpen.store(false);
        }
    }
    EXPECT_TRUE(heard.empty());
}

} // namespace
} // namespace api::testing
