#include <gtest/gtest.h>

#include <sqlite3.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "storage/sql/PageCodecVfs.h"
#include "tests/storage/sql/SqlTestSupport.h"

namespace storage::sql::testing {
namespace {

// A VFS over the unix one that stops the process for good at its n-th write or sync, after
// telling the test through a pipe: the moment a crash would strike.
struct PausingFile {
    sqlite3_file base;
    sqlite3_file* real;
};

int countdown = 0;
int signalFd = -1;

void pauseHere()
{
    if (countdown <= 0 || --countdown)
        return;
    char stopped = 'p';
    (void)!write(signalFd, &stopped, 1);
    for (;;)
        pause();
}

sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<PausingFile*>(file)->real; }

int pausingClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int pausingRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
int pausingWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    pauseHere();
    return real(f)->pMethods->xWrite(real(f), b, n, o);
}
int pausingTruncate(sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); }
int pausingSync(sqlite3_file* f, int flags)
{
    pauseHere();
    return real(f)->pMethods->xSync(real(f), flags);
}
int pausingFileSize(sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); }
int pausingLock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int pausingUnlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int pausingCheckReservedLock(sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
int pausingFileControl(sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); }
int pausingSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int pausingDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

const sqlite3_io_methods pausingMethods = {
    1, pausingClose, pausingRead, pausingWrite, pausingTruncate, pausingSync, pausingFileSize, pausingLock,
    pausingUnlock, pausingCheckReservedLock, pausingFileControl, pausingSectorSize, pausingDeviceCharacteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

sqlite3_vfs* unixVfs() { return sqlite3_vfs_find("unix"); }

int pausingOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* f = reinterpret_cast<PausingFile*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    int rc = unixVfs()->xOpen(unixVfs(), name, f->real, flags, outFlags);
    file->pMethods = rc == SQLITE_OK ? &pausingMethods : nullptr;
    return rc;
}

// The codec shim over the pausing VFS, registered once under "codec-pause".
const char* pausingShim()
{
    static bool installed = [] {
        PageCodecVfs::installDefault();
        static sqlite3_vfs pausing = *unixVfs();
        pausing.zName = "pause";
        pausing.szOsFile = int(sizeof(PausingFile)) + unixVfs()->szOsFile;
        pausing.xOpen = pausingOpen;
        pausing.iVersion = 1;
        pausing.pNext = nullptr;
        sqlite3_vfs_register(&pausing, 0);
        return PageCodecVfs::install("codec-pause", &pausing, false) != nullptr;
    }();
    return installed ? "codec-pause" : nullptr;
}

const char* const committedRows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                   "INSERT INTO t SELECT 'committed row ' || i FROM n";

struct CrashCase {
    bool keyed;
    int stopAt;
};

class CrashTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashTest, AKilledWriterLeavesTheLastCommit)
{
    const CrashCase& c = GetParam();
    ASSERT_TRUE(pausingShim());
    TemporaryFolder folder;
    std::string path = folder.file("crash.db");
    {
        Connection db(path);
        if (c.keyed) {
            ASSERT_EQ(db.key(exampleKey()), SQLITE_OK);
        }
        ASSERT_EQ(db.exec(std::string("CREATE TABLE t(x TEXT); ") + committedRows), SQLITE_OK);
    }
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        signalFd = pipeFds[1];
        Connection db(path, pausingShim());
        if (c.keyed && db.key(exampleKey()) != SQLITE_OK)
            _exit(2);
        countdown = c.stopAt;
        int rc = db.exec(std::string("BEGIN; UPDATE t SET x = x || ' changed'; ") + committedRows + "; COMMIT");
        char done = rc == SQLITE_OK ? 'd' : 'e';
        (void)!write(signalFd, &done, 1);
        _exit(0);
    }
    close(pipeFds[1]);
    pollfd wait{pipeFds[0], POLLIN, 0};
    char outcome = 0;
    if (poll(&wait, 1, 30000) == 1)
        (void)!read(pipeFds[0], &outcome, 1);
    close(pipeFds[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(outcome, c.stopAt < 1000 ? 'p' : 'd');

    if (c.keyed && outcome == 'p') {
        auto journal = readFile(path + "-journal");
        EXPECT_EQ(std::string(journal.begin(), journal.end()).find("committed row"), std::string::npos);
    }
    Connection db(path);
    if (c.keyed) {
        ASSERT_EQ(db.key(exampleKey()), SQLITE_OK);
    }
    EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(db.value("SELECT count(*), sum(x LIKE '% changed') FROM t"), outcome == 'd' ? "600|300" : "300|0");
}

INSTANTIATE_TEST_SUITE_P(StopPoints, CrashTest,
                         ::testing::Values(CrashCase{false, 1}, CrashCase{false, 4}, CrashCase{false, 9},
                                           CrashCase{false, 20}, CrashCase{true, 1}, CrashCase{true, 4},
                                           CrashCase{true, 9}, CrashCase{true, 20}, CrashCase{true, 10000}));

TEST(WriterLockTest, TheSecondWriterIsBusyAndNoRowIsLost)
{
    TemporaryFolder folder;
    std::string path = folder.file("shared.db");
    Connection db(path);
    ASSERT_EQ(db.exec("CREATE TABLE t(x)"), SQLITE_OK);

    ASSERT_EQ(db.exec("BEGIN IMMEDIATE; INSERT INTO t VALUES ('ours first')"), SQLITE_OK);
    CommandResult blocked = runCommand("sqlite3 " + path + " \"INSERT INTO t VALUES ('theirs refused')\"");
    EXPECT_NE(blocked.status, 0);
    EXPECT_NE(blocked.output.find("database is locked (5)"), std::string::npos) << blocked.output;
    ASSERT_EQ(db.exec("COMMIT"), SQLITE_OK);

    FILE* cli = popen(("sqlite3 " + path).c_str(), "w");
    ASSERT_TRUE(cli);
    // The command line waits out our own short writes and says when it holds the lock; ours
    // does not wait. A loaded machine may start the command line late: the bounds are generous.
    const std::string held = folder.file("held");
    fputs((".timeout 60000\nBEGIN IMMEDIATE; INSERT INTO t VALUES ('theirs');\n.system touch '" + held + "'\n").c_str(), cli);
    fflush(cli);
    for (int attempt = 0; attempt < 6000 && access(held.c_str(), F_OK) != 0; ++attempt) {
        // Busy once the command line holds the lock, before it says so, or while it reads
        // whether it may take it: then nothing of ours stays.
        const int rc = db.exec("BEGIN IMMEDIATE; INSERT INTO t VALUES ('ours between'); DELETE FROM t WHERE x = 'ours between'; COMMIT");
        ASSERT_TRUE(rc == SQLITE_OK || rc == SQLITE_BUSY) << rc;
        if (rc == SQLITE_BUSY)
            db.exec("ROLLBACK");
        usleep(10000);
    }
    ASSERT_EQ(access(held.c_str(), F_OK), 0);
    EXPECT_EQ(db.exec("INSERT INTO t VALUES ('ours refused')"), SQLITE_BUSY);
    fputs("COMMIT;\n", cli);
    pclose(cli);
    ASSERT_EQ(db.exec("INSERT INTO t VALUES ('ours second')"), SQLITE_OK);
    EXPECT_EQ(db.rows("SELECT x FROM t ORDER BY rowid"), (std::vector<std::string>{"ours first", "theirs", "ours second"}));
}

// The child's own exit status: the code of an insert past a file-size limit.
int insertPastSizeLimit(const std::string& path, const char* vfs)
{
    signal(SIGXFSZ, SIG_IGN);
    Connection db(path, vfs);
    sqlite3_int64 size = 0;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db.db(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file->pMethods->xFileSize(file, &size))
        return 1;
    rlimit limit{rlim_t(size + 8192), rlim_t(size + 8192)};
    setrlimit(RLIMIT_FSIZE, &limit);
    int rc = db.exec("INSERT INTO t VALUES (randomblob(100000))");
    return rc & 0xff ? (rc == SQLITE_FULL ? 13 : 100 + (rc & 0xff)) : 0;
}

TEST(FileLimitTest, ASizeLimitIsAFullDisk)
{
    TemporaryFolder folder;
    std::string path = folder.file("limited.db");
    {
        Connection db(path);
        ASSERT_EQ(db.exec(std::string("CREATE TABLE t(x TEXT); ") + committedRows), SQLITE_OK);
    }
    for (const char* vfs : {"codec", "unix"}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(insertPastSizeLimit(path, vfs));
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        // The bare library reports the same refusal as an I/O error.
        EXPECT_EQ(WEXITSTATUS(status), std::string(vfs) == "codec" ? 13 : 100 + SQLITE_IOERR) << vfs;
        Connection db(path);
        EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(db.value("SELECT count(*) FROM t"), "300");
    }
}

TEST(FileLimitTest, AFullDiskKeepsTheLastCommit)
{
    TemporaryFolder folder;
    std::string script = folder.file("fill.sh");
    writeFile(script, [] {
        std::string text = "dir=$1; run=$2\n"
                           "mount -t tmpfs -o size=2m tmpfs \"$dir\" || exit 77\n"
                           "\"$run\" \"$dir/full.db\" 'CREATE TABLE t(x)' || exit 1\n"
                           "n=0\n"
                           "while [ $n -lt 200 ]; do\n"
                           "  out=$(\"$run\" \"$dir/full.db\" 'INSERT INTO t VALUES (randomblob(60000))') || { echo \"refused $out\"; break; }\n"
                           "  n=$((n + 1))\n"
                           "done\n"
                           "echo \"committed $n\"\n"
                           "\"$run\" \"$dir/full.db\" 'PRAGMA integrity_check; SELECT count(*) FROM t'\n";
        return std::vector<unsigned char>(text.begin(), text.end());
    }());
    std::string mountPoint = folder.file("mount");
    std::filesystem::create_directory(mountPoint);
    CommandResult run = runCommand("unshare --user --map-root-user --mount sh " + script + " " + mountPoint + " " SQLRUN_PATH);
    if (run.status == 77 || run.output.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "no private mount namespace here: " << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("refused error 13 -1: database or disk is full"), std::string::npos) << run.output;
    size_t at = run.output.find("committed ");
    ASSERT_NE(at, std::string::npos);
    std::string committed = run.output.substr(at + 10, run.output.find('\n', at) - at - 10);
    EXPECT_GT(std::stoi(committed), 5);
    EXPECT_NE(run.output.find("ok\n" + committed + "\n"), std::string::npos) << run.output;
}

} // namespace
} // namespace storage::sql::testing
