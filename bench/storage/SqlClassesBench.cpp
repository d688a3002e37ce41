// SQLConnection and SQLStatement from script against the same SQL on the bare engine, in one
// binary: 10^5 inserts in one transaction through one reused statement, and a select of 10^5
// rows, each synchronously and on the connection's worker; the goal is within 1.5 of bare. Then
// the player thread's share of a row batch (about 51,200 copied bytes) against the 16.7 ms frame.
#include "bench/api/ScriptBenchSession.h"
#include "bench/storage/ApplicationServices.h"

#include "api/natives/storage/SQLConnectionObject.h"
#include "api/natives/storage/SQLStatementObject.h"
#include "api/natives/storage/SqlStatementEngine.h"
#include "api/natives/storage/SqlWorker.h"

#include "platform/host/darwin/SpinLock.h"

#include "vm/abc/AtomHashtable.h"
#include "vm/abc/Multiname.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int kRows = 100000;

class SqlSession {
public:
    explicit SqlSession(bool synchronous)
    {
        session.core->systemServices = &services;
        connection = construct("skellan.data.SQLConnection");
        call(connection, synchronous ? "open" : "openAsync", {});
        native()->synchronous = synchronous;
        insert = statement("insert into t values (:a, :b)");
        run("create table t (a INTEGER, b TEXT)");
    }
    ~SqlSession()
    {
        call(connection, "close", {});
        drain();
        if (api::SqlWorker* worker = native()->workerFor(false)) {
            worker->beginShutdown();
            worker->waitForShutdown(0, 0);
        }
    }

    vm::Atom construct(const char* name)
    {
        auto* type = static_cast<vm::ClassClosure*>(vm::atomPointer(session.definition(name)));
        vm::Atom argv[1] = {type->toAtom()};
        return type->construct(0, argv);
    }
    vm::Atom get(vm::Atom object, const char* name)
    {
        return session.toplevel->getPublicProperty(object, session.core->internStringLatin1(name));
    }
    void set(vm::Atom object, const char* name, vm::Atom value)
    {
        session.toplevel->setPublicProperty(object, session.core->internStringLatin1(name), value);
    }
    vm::Atom call(vm::Atom object, const char* method, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return session.toplevel->callValue(get(object, method), int32_t(arguments.size()), argv.data());
    }
    vm::Atom statement(const char* sql)
    {
        const vm::Atom made = construct("skellan.data.SQLStatement");
        set(made, "sqlConnection", connection);
        set(made, "text", session.core->newStringLatin1(sql)->toAtom());
        return made;
    }
    api::SQLConnectionObject* native() { return static_cast<api::SQLConnectionObject*>(vm::atomPointer(connection)); }
    void drain() { session.player->processAsyncMessages(1000); }
    // Executes and, on the worker, waits for the result's delivery. The methods are read once,
    // as compiled script binds them.
    vm::Atom execute(vm::Atom statement)
    {
        if (statement != boundTo) {
            boundTo = statement;
            executeMethod = get(statement, "execute");
            getResultMethod = get(statement, "getResult");
        }
        vm::Atom receiver[1] = {statement};
        session.toplevel->callValue(executeMethod, 0, receiver);
        auto* object = static_cast<api::SQLStatementObject*>(vm::atomPointer(statement));
        // As the run loop: it drains, then sleeps until the player wakes it for a message that
        // found the queue empty.
        while (object->isExecuting()) {
            const uint32_t wakeUps = session.player->wakeUps.load(std::memory_order_acquire);
            drain();
            for (int looks = 0; object->isExecuting() && session.player->wakeUps.load(std::memory_order_acquire) == wakeUps; ++looks) {
                if (looks > 4096)
                    std::this_thread::yield();
                else
                    platform::darwin::spinPause();
            }
        }
        return session.toplevel->callValue(getResultMethod, 0, receiver);
    }
    vm::Atom boundTo = vm::kNullObjectAtom;
    vm::Atom executeMethod = vm::kUndefinedAtom;
    vm::Atom getResultMethod = vm::kUndefinedAtom;
    void run(const char* sql) { execute(statement(sql)); }

    bench::Session session;
    bench::ApplicationServices services;
    vm::Atom connection = vm::kNullObjectAtom;
    vm::Atom insert = vm::kNullObjectAtom;
};

void BM_ScriptInserts(benchmark::State& state)
{
    SqlSession sql(state.range(0) == 1);
    vm::VMCore* core = sql.session.core.get();
    vm::Toplevel* toplevel = sql.session.toplevel;
    const vm::Atom parameters = sql.get(sql.insert, "parameters");
    // The names as compiled script holds them: interned multinames of its constant pool.
    vm::Multiname a;
    a.name = core->internStringLatin1(":a");
    a.ns = core->currentPublicNamespace();
    a.flags = vm::Multiname::kQualified;
    vm::Multiname b = a;
    b.name = core->internStringLatin1(":b");
    vm::VTable* vtable = toplevel->vtableOfAtom(parameters);
    vm::Atom text = core->newStringLatin1("row text")->toAtom();
    for (auto _ : state) {
        sql.call(sql.connection, "begin", {});
        for (int i = 0; i < kRows; ++i) {
            toplevel->setProperty(parameters, &a, core->intToAtom(i), vtable);
            toplevel->setProperty(parameters, &b, text, vtable);
            sql.execute(sql.insert);
        }
        sql.call(sql.connection, "commit", {});
        sql.drain();
        state.PauseTiming();
        sql.run("delete from t");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ScriptInserts)->ArgName("synchronous")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ScriptSelect(benchmark::State& state)
{
    SqlSession sql(state.range(0) == 1);
    sql.run("with recursive r(i) as (select 1 union all select i + 1 from r where i < 100000) insert into t select i, 'row text' from r");
    const vm::Atom select = sql.statement("select a, b from t");
    uint32_t rows = 0;
    for (auto _ : state) {
        const vm::Atom result = sql.execute(select);
        rows = sql.session.toplevel->asArray(sql.get(result, "data"))->getLength();
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ScriptSelect)->ArgName("synchronous")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareInserts(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "create table t (a INTEGER, b TEXT)", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into t values (:a, :b)", -1, &insert, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        for (int i = 0; i < kRows; ++i) {
            sqlite3_reset(insert);
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_text(insert, 2, "row text", -1, SQLITE_STATIC);
            sqlite3_step(insert);
        }
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_exec(db, "delete from t", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BareInserts)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BareSelect(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "create table t (a INTEGER, b TEXT); with recursive r(i) as (select 1 union all select i + 1 from r where i < 100000) "
                     "insert into t select i, 'row text' from r",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "select a, b from t", -1, &select, nullptr);
    int64_t sum = 0;
    for (auto _ : state) {
        sqlite3_reset(select);
        while (sqlite3_step(select) == SQLITE_ROW) {
            sum += sqlite3_column_int(select, 0);
            benchmark::DoNotOptimize(sqlite3_column_text16(select, 1));
        }
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the select's result costs the VM alone, with no engine and no SQL layer: 10^5 plain
// objects of an integer and a new string, in one array. The floor under the script select.
void BM_ObjectsAlone(benchmark::State& state)
{
    SqlSession sql(true);
    vm::VMCore* core = sql.session.core.get();
    vm::Toplevel* toplevel = sql.session.toplevel;
    vm::ClassClosure* objects = toplevel->objectClass();
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    vm::Multiname a;
    a.name = core->internStringLatin1("a");
    a.ns = core->currentPublicNamespace();
    a.flags = vm::Multiname::kQualified;
    vm::Multiname b = a;
    b.name = core->internStringLatin1("b");
    const std::u16string text = u"row text";
    for (auto _ : state) {
        vm::ArrayObject* rows = arrays->newArray();
        for (int i = 0; i < kRows; ++i) {
            const vm::Atom row = vm::VMObject::create(objects->instanceVTable(), objects->prototype(), vm::AtomHashtable::sizeFor(2))->toAtom();
            vm::VTable* vtable = toplevel->vtableOfAtom(row);
            toplevel->setProperty(row, &a, core->intToAtom(i), vtable);
            toplevel->setProperty(row, &b, core->newStringUTF16(text.data(), int32_t(text.size()))->toAtom(), vtable);
            rows->setUintProperty(rows->getLengthProperty(), row);
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ObjectsAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// What an asynchronous statement cannot go below: its work goes to the worker and its outcome comes
// back, so each execute waited for costs at least one round trip between two threads. Here the
// round trip alone, 10^5 times, over one shared word.
void BM_ThreadRoundTrip(benchmark::State& state)
{
    std::atomic<uint32_t> turn {0};
    std::atomic<bool> done {false};
    std::thread peer([&] {
        uint32_t seen = 0;
        while (!done.load(std::memory_order_acquire)) {
            const uint32_t now = turn.load(std::memory_order_acquire);
            if (now == seen || (now & 1) == 0) {
                platform::darwin::spinPause();
                continue;
            }
            seen = now + 1;
            turn.store(seen, std::memory_order_release);
        }
    });
    uint32_t at = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRows; ++i) {
            turn.store(++at, std::memory_order_release);
            ++at;
            while (turn.load(std::memory_order_acquire) != at)
                platform::darwin::spinPause();
        }
    }
    done.store(true, std::memory_order_release);
    peer.join();
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ThreadRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3);

// The player thread's work for one batch: about 51,200 bytes of two-column rows made into objects.
void BM_RowBatchOnPlayerThread(benchmark::State& state)
{
    SqlSession sql(true);
    const vm::Atom select = sql.statement("select 1");
    auto* statement = static_cast<api::SQLStatementObject*>(vm::atomPointer(select));
    api::SqlColumnTable columns;
    columns.columns = {{"a", storage::sql::TypeClass::integer}, {"b", storage::sql::TypeClass::text}};
    api::SqlRowBatch batch;
    batch.columns = 2;
    while (batch.size < 51200) {
        api::SqlRowSnapshot::Value number;
        number.storageType = SQLITE_INTEGER;
        number.number = double(batch.rows.size());
        api::SqlRowSnapshot::Value text;
        text.storageType = SQLITE_TEXT;
        text.offset = batch.texts.size();
        text.length = 8;
        batch.texts += u"row text";
        batch.rows.push_back({batch.values.size(), 24 + 8 + 2 * 9});
        batch.values.push_back(number);
        batch.values.push_back(text);
        batch.size += batch.rows.back().size;
    }
    for (auto _ : state) {
        statement->convertRows(columns, batch);
        state.PauseTiming();
        statement->finishExecution(*sql.native(), api::SqlOutcome(), false, 0, 0, nullptr);
        sql.call(select, "getResult", {});
        state.ResumeTiming();
    }
    state.counters["rows"] = double(batch.rows.size());
}
BENCHMARK(BM_RowBatchOnPlayerThread)->Unit(benchmark::kMicrosecond);

} // namespace
