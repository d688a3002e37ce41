// The page codec on 4 KiB pages (encrypted, then decrypted and checked) beside the same AES work
// done directly with OpenSSL (ECB over the counter blocks plus CBC over the page, both ways): the
// codec should reach 0.8 of it. Then 10^5 inserts in one transaction and a select of 10^5 rows on
// the bare unix VFS, through the shim (within 1.05 of bare) and keyed (within twice unkeyed).

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/sql/DatabaseCodec.h"
#include "storage/sql/PageCodec.h"
#include "storage/sql/PageCodecVfs.h"

namespace {

constexpr uint32_t pageSize = 4096;
constexpr uint32_t usable = pageSize - 32;
const unsigned char benchKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

void BM_PageCodecRoundTrip(benchmark::State& state)
{
    storage::sql::PageCodec codec;
    codec.setKeys(benchKey, 16);
    codec.setGeometry({pageSize, usable});
    std::vector<uint8_t> page(pageSize, 0x5a), stored(pageSize);
    for (auto _ : state) {
        const uint8_t* encoded = codec.encode(page.data(), 2, storage::sql::PageCodec::writeDatabasePage);
        std::copy(encoded, encoded + pageSize, stored.begin());
        codec.decode(stored.data(), 2, storage::sql::PageCodec::readPage);
        benchmark::DoNotOptimize(stored.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * pageSize);
}
BENCHMARK(BM_PageCodecRoundTrip);

void BM_EvpCounterBlocksAndChain(benchmark::State& state)
{
    EVP_CIPHER_CTX* ecb = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* cbc = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ecb, EVP_aes_128_ecb(), nullptr, benchKey, nullptr);
    EVP_EncryptInit_ex(cbc, EVP_aes_128_cbc(), nullptr, benchKey, nullptr);
    EVP_CIPHER_CTX_set_padding(ecb, 0);
    EVP_CIPHER_CTX_set_padding(cbc, 0);
    std::vector<uint8_t> counters(usable + 16, 0x11), keystream(usable + 16), page(usable, 0x5a), chained(usable);
    int written = 0;
    for (auto _ : state) {
        for (int direction = 0; direction < 2; ++direction) {
            EVP_EncryptUpdate(ecb, keystream.data(), &written, counters.data(), int(counters.size()));
            EVP_EncryptInit_ex(cbc, nullptr, nullptr, nullptr, keystream.data());
            EVP_EncryptUpdate(cbc, chained.data(), &written, page.data(), int(page.size()));
            benchmark::DoNotOptimize(chained.data());
        }
    }
    EVP_CIPHER_CTX_free(ecb);
    EVP_CIPHER_CTX_free(cbc);
    state.SetBytesProcessed(int64_t(state.iterations()) * pageSize);
}
BENCHMARK(BM_EvpCounterBlocksAndChain);

enum Mode { bare, shim, keyed };

struct Database {
    explicit Database(Mode mode)
    {
        storage::sql::PageCodecVfs::installDefault();
        path = (std::filesystem::temp_directory_path() / ("sql-bench-" + std::to_string(mode) + ".db")).string();
        std::filesystem::remove(path);
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, mode == bare ? "unix" : nullptr);
        if (mode == keyed)
            storage::sql::codecKey(db, benchKey, 16);
        sqlite3_exec(db, "CREATE TABLE t(a INTEGER, b TEXT)", nullptr, nullptr, nullptr);
    }
    ~Database()
    {
        sqlite3_close(db);
        std::filesystem::remove(path);
    }

    void insertRows(int count)
    {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?1, ?2)", -1, &insert, nullptr);
        for (int i = 0; i < count; ++i) {
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_text(insert, 2, "a row of the benchmark table", -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }

    std::string path;
    sqlite3* db = nullptr;
};

void BM_InsertRows(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Database database(Mode(state.range(0)));
        state.ResumeTiming();
        database.insertRows(100000);
    }
}
BENCHMARK(BM_InsertRows)->Arg(bare)->Arg(shim)->Arg(keyed)->Unit(benchmark::kMillisecond);

void BM_SelectRows(benchmark::State& state)
{
    Database database(Mode(state.range(0)));
    database.insertRows(100000);
    for (auto _ : state) {
        // A fresh cache each time, so every page comes through the file system (and the codec).
        sqlite3_exec(database.db, "PRAGMA cache_size = 0; PRAGMA cache_size = -2000", nullptr, nullptr, nullptr);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(database.db, "SELECT a, b FROM t", -1, &select, nullptr);
        int64_t sum = 0;
        while (sqlite3_step(select) == SQLITE_ROW)
            sum += sqlite3_column_int(select, 0);
        sqlite3_finalize(select);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SelectRows)->Arg(bare)->Arg(shim)->Arg(keyed)->Unit(benchmark::kMillisecond);

} // namespace
