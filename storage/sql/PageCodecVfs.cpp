#include "storage/sql/PageCodecVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/host/security/Aes128.h"
#include "platform/host/security/RandomCopyBytes.h"
#include "storage/sql/PageCodec.h"

namespace storage::sql {

namespace {

// What a database file and its journals share: the codec, when a key was ever applied.
struct DatabaseShare {
    std::unique_ptr<PageCodec> codec;
    // Read without the connection's lock when a statement journal opens elsewhere.
    std::atomic<bool> keyedFlag{false};

    bool transforms(int op) const { return codec && codec->transforms(op); }
    bool keyed() const { return keyedFlag.load(std::memory_order_relaxed); }
    void noteKeys() { keyedFlag.store(codec && codec->anyKey(), std::memory_order_relaxed); }
};

enum class FileKind { database, journal, wal, statementJournal, other };

// A statement journal has no name that leads to its database, so while keyed databases are open
// it is encrypted under a key of its own, made at random for this file (which is deleted on close
// and never read by another process): counter mode over the file's byte offsets.
struct StreamCipher {
    platform::sec::Aes128 cipher;
    uint8_t nonce[16];
};

struct ShimFile {
    sqlite3_file base; // first: the engine sees a plain sqlite3_file
    sqlite3_file* lower = nullptr;
    FileKind kind = FileKind::other;
    std::shared_ptr<DatabaseShare> share;
    const char* registeredName = nullptr;
    // The journal's last 4-byte write: the page number in front of a page image.
    sqlite3_int64 lastWordOffset = -1;
    uint32_t lastWord = 0;
    std::unique_ptr<uint8_t[]> pageBuffer;
    uint32_t pageBufferSize = 0;
    std::unique_ptr<StreamCipher> stream;
};

constexpr size_t lowerOffset = (sizeof(ShimFile) + 7) & ~size_t(7);

struct Registry {
    std::mutex mutex;
    // Keyed by the name pointer the engine opened the database with: its journals' names lead back
    // to the same pointer, which tells one connection's files from another's on the same path.
    std::unordered_map<const char*, std::shared_ptr<DatabaseShare>> databases;
    std::unordered_map<std::string, std::vector<uint8_t>> tokens;
};

Registry& registry()
{
    // Never destroyed: files may still close while the process exits.
    static Registry* instance = new Registry;
    return *instance;
}

sqlite3_vfs* lowerVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }
ShimFile* shim(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file); }

int lowerRead(ShimFile* f, void* buffer, int amount, sqlite3_int64 offset)
{
    return f->lower->pMethods->xRead(f->lower, buffer, amount, offset);
}

uint32_t readWord(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool validPageSize(int amount) { return amount >= 512 && amount <= 65536 && !(amount & (amount - 1)); }

uint32_t lockBytePage(uint32_t pageSize) { return 0x40000000u / pageSize + 1; }

bool reserveBuffer(ShimFile* f, uint32_t size)
{
    if (f->pageBufferSize >= size)
        return true;
    f->pageBuffer.reset(new (std::nothrow) uint8_t[size]);
    f->pageBufferSize = f->pageBuffer ? size : 0;
    return f->pageBuffer != nullptr;
}

// EFBIG (a file-size limit) reaches the engine as a full disk, like ENOSPC.
int mapWriteError(ShimFile* f, int rc)
{
    if (rc != SQLITE_IOERR_WRITE)
        return rc;
    int lastErrno = 0;
    if (f->lower->pMethods->xFileControl(f->lower, SQLITE_FCNTL_LAST_ERRNO, &lastErrno) == SQLITE_OK && lastErrno == EFBIG)
        return SQLITE_FULL;
    return rc;
}

int lowerWrite(ShimFile* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    return mapWriteError(f, f->lower->pMethods->xWrite(f->lower, buffer, amount, offset));
}

// The geometry of a keyed file: what the codec last saw, else the clear header bytes on disk.
bool knownGeometry(ShimFile* f, PageGeometry& geometry)
{
    PageCodec& codec = *f->share->codec;
    if (codec.geometry().pageSize) {
        geometry = codec.geometry();
        return true;
    }
    uint8_t header[24];
    if (lowerRead(f, header, sizeof header, 0) != SQLITE_OK)
        return false;
    auto found = PageGeometry::fromHeader(header, sizeof header);
    if (!found)
        return false;
    codec.setGeometry(*found);
    geometry = *found;
    return true;
}

int databaseRead(ShimFile* f, void* buffer, int amount, sqlite3_int64 offset)
{
    // Also without a read key: while a plain file is being keyed, rewritten pages are encrypted.
    if (!f->share->keyed())
        return lowerRead(f, buffer, amount, offset);
    PageCodec& codec = *f->share->codec;
    PageGeometry geometry;
    if (!knownGeometry(f, geometry)) {
        sqlite3_int64 size = 0;
        if (f->lower->pMethods->xFileSize(f->lower, &size) == SQLITE_OK && size == 0)
            return lowerRead(f, buffer, amount, offset);
        // A header that names no valid layout cannot be decrypted: the engine sees no database.
        std::memset(buffer, 0, size_t(amount));
        return SQLITE_OK;
    }
    uint32_t pageSize = geometry.pageSize;
    auto* out = static_cast<uint8_t*>(buffer);
    if (offset % pageSize == 0 && amount % pageSize == 0) {
        int rc = lowerRead(f, out, amount, offset);
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
            return rc;
        for (int done = 0; done < amount; done += int(pageSize)) {
            if (!codec.decode(out + done, uint32_t((offset + done) / pageSize) + 1, PageCodec::readPage))
                return SQLITE_IOERR_NOMEM;
        }
        return rc;
    }
    // A read inside a page (the header, the change counter) decrypts its whole page.
    if (!reserveBuffer(f, pageSize))
        return SQLITE_IOERR_NOMEM;
    int result = SQLITE_OK;
    sqlite3_int64 end = offset + amount;
    for (sqlite3_int64 pageStart = offset - offset % pageSize; pageStart < end; pageStart += pageSize) {
        int rc = lowerRead(f, f->pageBuffer.get(), int(pageSize), pageStart);
        if (rc == SQLITE_IOERR_SHORT_READ)
            result = rc;
        else if (rc != SQLITE_OK)
            return rc;
        if (!codec.decode(f->pageBuffer.get(), uint32_t(pageStart / pageSize) + 1, PageCodec::readPage))
            return SQLITE_IOERR_NOMEM;
        sqlite3_int64 from = offset > pageStart ? offset : pageStart;
        sqlite3_int64 to = end < pageStart + pageSize ? end : pageStart + pageSize;
        std::memcpy(out + (from - offset), f->pageBuffer.get() + (from - pageStart), size_t(to - from));
    }
    return result;
}

int databaseWrite(ShimFile* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    if (!f->share->transforms(PageCodec::writeDatabasePage))
        return lowerWrite(f, buffer, amount, offset);
    PageCodec& codec = *f->share->codec;
    // A keyed file is written in whole pages only, each with room for the codec; anything else
    // would put plaintext on disk.
    if (!validPageSize(amount) || offset % amount)
        return SQLITE_IOERR_WRITE;
    auto* page = static_cast<const uint8_t*>(buffer);
    PageGeometry geometry = codec.geometry();
    if (offset == 0) {
        auto header = PageGeometry::fromHeader(page, size_t(amount));
        if (!header || header->pageSize != uint32_t(amount))
            return SQLITE_IOERR_WRITE;
        geometry = *header;
    } else if (geometry.pageSize != uint32_t(amount)) {
        // A page ahead of page 1 in a new file: the reserve the key asked for.
        uint32_t reserve = geometry.pageSize ? geometry.reserve() : PageCodec::codecRoom;
        geometry = PageGeometry{uint32_t(amount), uint32_t(amount) - reserve};
    }
    if (!geometry.hasCodecRoom())
        return SQLITE_IOERR_WRITE;
    codec.setGeometry(geometry);
    const uint8_t* encoded = codec.encode(page, uint32_t(offset / amount) + 1, PageCodec::writeDatabasePage);
    if (!encoded)
        return SQLITE_IOERR_NOMEM;
    return lowerWrite(f, encoded, amount, offset);
}

// Page records of a rollback journal are a 4-byte page number, the page image and a 4-byte
// checksum; the image always starts 4 bytes past a multiple of 8 (headers are sector aligned, records
// 8 bytes longer than a page), so headers never look like one. Only images change.
bool journalImage(ShimFile* f, int amount, sqlite3_int64 offset, uint32_t pageNumber, PageGeometry& geometry)
{
    if (!f->share || !f->share->codec || offset % 8 != 4)
        return false;
    geometry = f->share->codec->geometry();
    if (!geometry.pageSize || uint32_t(amount) != geometry.pageSize)
        return false;
    // The super-journal name is filed under the lock-byte page's number.
    return pageNumber && pageNumber != lockBytePage(geometry.pageSize);
}

int journalRead(ShimFile* f, void* buffer, int amount, sqlite3_int64 offset)
{
    int rc = lowerRead(f, buffer, amount, offset);
    if (rc != SQLITE_OK || !f->share || !f->share->transforms(PageCodec::readPage) || offset < 4)
        return rc;
    uint8_t word[4];
    PageGeometry geometry;
    if (offset % 8 != 4 || lowerRead(f, word, 4, offset - 4) != SQLITE_OK
        || !journalImage(f, amount, offset, readWord(word), geometry))
        return rc;
    if (!f->share->codec->decode(static_cast<uint8_t*>(buffer), readWord(word), PageCodec::readPage))
        return SQLITE_IOERR_NOMEM;
    return rc;
}

int journalWrite(ShimFile* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    if (amount == 4) {
        f->lastWordOffset = offset;
        f->lastWord = readWord(static_cast<const uint8_t*>(buffer));
        return lowerWrite(f, buffer, amount, offset);
    }
    PageGeometry geometry;
    if (!f->share || !f->share->transforms(PageCodec::writeJournalPage) || f->lastWordOffset != offset - 4
        || !journalImage(f, amount, offset, f->lastWord, geometry))
        return lowerWrite(f, buffer, amount, offset);
    const uint8_t* encoded = f->share->codec->encode(static_cast<const uint8_t*>(buffer), f->lastWord, PageCodec::writeJournalPage);
    if (!encoded)
        return SQLITE_IOERR_NOMEM;
    return lowerWrite(f, encoded, amount, offset);
}

// XORs the keystream of the statement journal's bytes offset .. offset + length into data.
bool applyStream(ShimFile* f, const uint8_t* in, uint8_t* out, int length, sqlite3_int64 offset)
{
    constexpr int batchBlocks = 64;
    uint8_t keystream[batchBlocks * 16];
    int done = 0;
    while (done < length) {
        sqlite3_int64 position = offset + done;
        uint64_t firstBlock = uint64_t(position / 16);
        int skip = int(position % 16);
        int blocks = (skip + (length - done) + 15) / 16;
        if (blocks > batchBlocks)
            blocks = batchBlocks;
        for (int b = 0; b < blocks; ++b) {
            uint8_t* block = keystream + 16 * b;
            std::memcpy(block, f->stream->nonce, 8);
            uint64_t counter = firstBlock + uint64_t(b);
            for (int i = 0; i < 8; ++i)
                block[15 - i] = uint8_t(counter >> (8 * i));
        }
        if (!f->stream->cipher.encryptBlocks(keystream, keystream, size_t(blocks)))
            return false;
        int available = blocks * 16 - skip;
        int count = length - done < available ? length - done : available;
        for (int i = 0; i < count; ++i)
            out[done + i] = in[done + i] ^ keystream[skip + i];
        done += count;
    }
    return true;
}

int statementJournalRead(ShimFile* f, void* buffer, int amount, sqlite3_int64 offset)
{
    int rc = lowerRead(f, buffer, amount, offset);
    if (rc != SQLITE_OK || !f->stream)
        return rc;
    auto* bytes = static_cast<uint8_t*>(buffer);
    return applyStream(f, bytes, bytes, amount, offset) ? SQLITE_OK : SQLITE_IOERR_READ;
}

int statementJournalWrite(ShimFile* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    if (!f->stream)
        return lowerWrite(f, buffer, amount, offset);
    if (!reserveBuffer(f, uint32_t(amount)))
        return SQLITE_IOERR_NOMEM;
    if (!applyStream(f, static_cast<const uint8_t*>(buffer), f->pageBuffer.get(), amount, offset))
        return SQLITE_IOERR_WRITE;
    return lowerWrite(f, f->pageBuffer.get(), amount, offset);
}

int shimClose(sqlite3_file* file)
{
    ShimFile* f = shim(file);
    int rc = f->lower->pMethods ? f->lower->pMethods->xClose(f->lower) : SQLITE_OK;
    if (f->registeredName) {
        std::lock_guard lock(registry().mutex);
        registry().databases.erase(f->registeredName);
    }
    f->~ShimFile();
    return rc;
}

int shimRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    ShimFile* f = shim(file);
    switch (f->kind) {
    case FileKind::database:
        return databaseRead(f, buffer, amount, offset);
    case FileKind::journal:
        return journalRead(f, buffer, amount, offset);
    case FileKind::statementJournal:
        return statementJournalRead(f, buffer, amount, offset);
    default:
        return lowerRead(f, buffer, amount, offset);
    }
}

int shimWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    ShimFile* f = shim(file);
    switch (f->kind) {
    case FileKind::database:
        return databaseWrite(f, buffer, amount, offset);
    case FileKind::journal:
        return journalWrite(f, buffer, amount, offset);
    case FileKind::statementJournal:
        return statementJournalWrite(f, buffer, amount, offset);
    default:
        return lowerWrite(f, buffer, amount, offset);
    }
}

int shimTruncate(sqlite3_file* file, sqlite3_int64 size) { return shim(file)->lower->pMethods->xTruncate(shim(file)->lower, size); }
int shimSync(sqlite3_file* file, int flags) { return shim(file)->lower->pMethods->xSync(shim(file)->lower, flags); }
int shimFileSize(sqlite3_file* file, sqlite3_int64* size) { return shim(file)->lower->pMethods->xFileSize(shim(file)->lower, size); }
int shimLock(sqlite3_file* file, int level) { return shim(file)->lower->pMethods->xLock(shim(file)->lower, level); }
int shimUnlock(sqlite3_file* file, int level) { return shim(file)->lower->pMethods->xUnlock(shim(file)->lower, level); }

int shimCheckReservedLock(sqlite3_file* file, int* out)
{
    return shim(file)->lower->pMethods->xCheckReservedLock(shim(file)->lower, out);
}

int shimSectorSize(sqlite3_file* file) { return shim(file)->lower->pMethods->xSectorSize(shim(file)->lower); }

int shimDeviceCharacteristics(sqlite3_file* file)
{
    return shim(file)->lower->pMethods->xDeviceCharacteristics(shim(file)->lower);
}

int shimShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    return shim(file)->lower->pMethods->xShmMap(shim(file)->lower, region, size, extend, out);
}

int shimShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    return shim(file)->lower->pMethods->xShmLock(shim(file)->lower, offset, count, flags);
}

void shimShmBarrier(sqlite3_file* file) { shim(file)->lower->pMethods->xShmBarrier(shim(file)->lower); }

int shimShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return shim(file)->lower->pMethods->xShmUnmap(shim(file)->lower, deleteFlag);
}

int shimFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    ShimFile* f = shim(file);
    if (f->share && f->share->keyed()) {
        *out = nullptr;
        return SQLITE_OK;
    }
    return f->lower->pMethods->xFetch(f->lower, offset, amount, out);
}

int shimUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    return shim(file)->lower->pMethods->xUnfetch(shim(file)->lower, offset, page);
}

int shimFileControl(sqlite3_file* file, int op, void* argument);

// Keyed database files do without shared memory, so the engine never chooses WAL for them, and
// answer no mapped pages, so every page passes through xRead.
const sqlite3_io_methods plainMethods = {
    3, shimClose, shimRead, shimWrite, shimTruncate, shimSync, shimFileSize, shimLock, shimUnlock,
    shimCheckReservedLock, shimFileControl, shimSectorSize, shimDeviceCharacteristics, shimShmMap,
    shimShmLock, shimShmBarrier, shimShmUnmap, shimFetch, shimUnfetch,
};

const sqlite3_io_methods keyedMethods = {
    3, shimClose, shimRead, shimWrite, shimTruncate, shimSync, shimFileSize, shimLock, shimUnlock,
    shimCheckReservedLock, shimFileControl, shimSectorSize, shimDeviceCharacteristics, nullptr,
    nullptr, nullptr, nullptr, shimFetch, shimUnfetch,
};

int applyKey(ShimFile* f, const void* key, int keyLength)
{
    std::unique_ptr<PageCodec> codec(new (std::nothrow) PageCodec);
    if (!codec)
        return SQLITE_NOMEM;
    if (!codec->setKeys(key, keyLength))
        return SQLITE_ERROR;
    uint8_t header[24];
    if (lowerRead(f, header, sizeof header, 0) == SQLITE_OK) {
        if (auto geometry = PageGeometry::fromHeader(header, sizeof header))
            codec->setGeometry(*geometry);
    }
    f->share->codec = std::move(codec);
    f->share->noteKeys();
    f->base.pMethods = f->share->keyed() ? &keyedMethods : &plainMethods;
    return SQLITE_OK;
}

bool fileHasCodecRoom(ShimFile* f)
{
    sqlite3_int64 size = 0;
    if (f->lower->pMethods->xFileSize(f->lower, &size) != SQLITE_OK)
        return false;
    if (size == 0)
        return true;
    uint8_t header[24];
    if (lowerRead(f, header, sizeof header, 0) != SQLITE_OK)
        return false;
    auto geometry = PageGeometry::fromHeader(header, sizeof header);
    return geometry && geometry->hasCodecRoom();
}

int codecControl(ShimFile* f, CodecFileControl& control)
{
    PageCodec* codec = f->share->codec.get();
    bool ok = true;
    switch (control.command) {
    case CodecFileControl::Command::attach:
        return applyKey(f, control.key, control.keyLength);
    case CodecFileControl::Command::hasCodec:
        control.answer = codec != nullptr;
        return SQLITE_OK;
    case CodecFileControl::Command::roomCheck:
        control.answer = fileHasCodecRoom(f);
        return SQLITE_OK;
    case CodecFileControl::Command::setWriteKey:
        ok = codec && codec->setWriteKey(control.key, control.keyLength);
        break;
    case CodecFileControl::Command::restoreWriteKey:
        ok = codec && codec->restoreWriteKey();
        break;
    case CodecFileControl::Command::commitWriteKey:
        ok = codec && codec->commitWriteKey();
        break;
    }
    if (codec) {
        f->share->noteKeys();
        f->base.pMethods = f->share->keyed() ? &keyedMethods : &plainMethods;
    }
    return ok ? SQLITE_OK : SQLITE_ERROR;
}

int shimFileControl(sqlite3_file* file, int op, void* argument)
{
    ShimFile* f = shim(file);
    if (op == codecFileControl) {
        if (f->kind != FileKind::database)
            return SQLITE_NOTFOUND;
        return codecControl(f, *static_cast<CodecFileControl*>(argument));
    }
    return f->lower->pMethods->xFileControl(f->lower, op, argument);
}

std::vector<uint8_t> claimToken(const char* token, bool& found)
{
    std::lock_guard lock(registry().mutex);
    auto it = registry().tokens.find(token);
    found = it != registry().tokens.end();
    if (!found)
        return {};
    std::vector<uint8_t> key = std::move(it->second);
    registry().tokens.erase(it);
    return key;
}

int openDatabase(ShimFile* f, sqlite3_filename name)
{
    f->kind = FileKind::database;
    f->share = std::make_shared<DatabaseShare>();
    if (!name)
        return SQLITE_OK;
    if (const char* token = sqlite3_uri_parameter(name, keyTokenParameter)) {
        bool found = false;
        std::vector<uint8_t> key = claimToken(token, found);
        // A stale or forged token must not open the file in clear.
        if (!found)
            return SQLITE_CANTOPEN;
        int rc = applyKey(f, key.data(), int(key.size()));
        if (!key.empty())
            platform::sec::cleanse(key.data(), key.size());
        if (rc != SQLITE_OK)
            return rc;
    }
    std::lock_guard lock(registry().mutex);
    registry().databases[name] = f->share;
    f->registeredName = name;
    return SQLITE_OK;
}

int openCompanion(ShimFile* f, sqlite3_filename name, FileKind kind)
{
    f->kind = kind;
    if (!name)
        return SQLITE_OK;
    std::lock_guard lock(registry().mutex);
    auto it = registry().databases.find(sqlite3_filename_database(name));
    if (it != registry().databases.end())
        f->share = it->second;
    // The write-ahead log would hold pages in clear.
    if (kind == FileKind::wal && f->share && f->share->keyed())
        return SQLITE_CANTOPEN;
    return SQLITE_OK;
}

int openStatementJournal(ShimFile* f)
{
    f->kind = FileKind::statementJournal;
    bool keyedOpen = false;
    {
        std::lock_guard lock(registry().mutex);
        for (auto& entry : registry().databases)
            keyedOpen = keyedOpen || entry.second->keyed();
    }
    if (!keyedOpen)
        return SQLITE_OK;
    std::unique_ptr<StreamCipher> stream(new (std::nothrow) StreamCipher);
    if (!stream)
        return SQLITE_NOMEM;
    uint8_t key[16];
    bool made = platform::sec::SecRandomCopyBytes(platform::sec::kSecRandomDefault, sizeof key, key) == platform::sec::errSecSuccess
                && platform::sec::SecRandomCopyBytes(platform::sec::kSecRandomDefault, sizeof stream->nonce, stream->nonce)
                       == platform::sec::errSecSuccess
                && stream->cipher.setKey(key);
    platform::sec::cleanse(key, sizeof key);
    if (!made)
        return SQLITE_CANTOPEN;
    f->stream = std::move(stream);
    return SQLITE_OK;
}

int shimOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_vfs* lower = lowerVfs(vfs);
    auto* f = new (file) ShimFile;
    f->lower = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + lowerOffset);
    std::memset(f->lower, 0, size_t(lower->szOsFile));
    int rc = lower->xOpen(lower, name, f->lower, flags, outFlags);
    if (rc == SQLITE_OK) {
        if (flags & SQLITE_OPEN_MAIN_DB)
            rc = openDatabase(f, name);
        else if (flags & SQLITE_OPEN_MAIN_JOURNAL)
            rc = openCompanion(f, name, FileKind::journal);
        else if (flags & SQLITE_OPEN_WAL)
            rc = openCompanion(f, name, FileKind::wal);
        else if (flags & SQLITE_OPEN_SUBJOURNAL)
            rc = openStatementJournal(f);
    }
    if (rc != SQLITE_OK) {
        if (f->lower->pMethods)
            f->lower->pMethods->xClose(f->lower);
        f->lower->pMethods = nullptr;
        shimClose(file);
        file->pMethods = nullptr;
        return rc;
    }
    file->pMethods = f->share && f->share->keyed() ? &keyedMethods : &plainMethods;
    return SQLITE_OK;
}

int shimDelete(sqlite3_vfs* vfs, const char* name, int syncDir) { return lowerVfs(vfs)->xDelete(lowerVfs(vfs), name, syncDir); }
int shimAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) { return lowerVfs(vfs)->xAccess(lowerVfs(vfs), name, flags, out); }

int shimFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return lowerVfs(vfs)->xFullPathname(lowerVfs(vfs), name, size, out);
}

void* shimDlOpen(sqlite3_vfs* vfs, const char* name) { return lowerVfs(vfs)->xDlOpen(lowerVfs(vfs), name); }
void shimDlError(sqlite3_vfs* vfs, int size, char* out) { lowerVfs(vfs)->xDlError(lowerVfs(vfs), size, out); }

void (*shimDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void)
{
    return lowerVfs(vfs)->xDlSym(lowerVfs(vfs), handle, symbol);
}

void shimDlClose(sqlite3_vfs* vfs, void* handle) { lowerVfs(vfs)->xDlClose(lowerVfs(vfs), handle); }
int shimRandomness(sqlite3_vfs* vfs, int size, char* out) { return lowerVfs(vfs)->xRandomness(lowerVfs(vfs), size, out); }
int shimSleep(sqlite3_vfs* vfs, int microseconds) { return lowerVfs(vfs)->xSleep(lowerVfs(vfs), microseconds); }
int shimCurrentTime(sqlite3_vfs* vfs, double* out) { return lowerVfs(vfs)->xCurrentTime(lowerVfs(vfs), out); }
int shimGetLastError(sqlite3_vfs* vfs, int size, char* out) { return lowerVfs(vfs)->xGetLastError(lowerVfs(vfs), size, out); }

int shimCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    return lowerVfs(vfs)->xCurrentTimeInt64(lowerVfs(vfs), out);
}

int shimSetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call)
{
    return lowerVfs(vfs)->xSetSystemCall(lowerVfs(vfs), name, call);
}

sqlite3_syscall_ptr shimGetSystemCall(sqlite3_vfs* vfs, const char* name)
{
    return lowerVfs(vfs)->xGetSystemCall(lowerVfs(vfs), name);
}

const char* shimNextSystemCall(sqlite3_vfs* vfs, const char* name)
{
    return lowerVfs(vfs)->xNextSystemCall(lowerVfs(vfs), name);
}

} // namespace

sqlite3_vfs* PageCodecVfs::install(const char* name, sqlite3_vfs* lower, bool makeDefault)
{
    if (!lower)
        return nullptr;
    // Registered for the life of the process: open files keep pointing at it.
    auto* vfs = new sqlite3_vfs{};
    vfs->iVersion = lower->iVersion < 3 ? lower->iVersion : 3;
    vfs->szOsFile = int(lowerOffset) + lower->szOsFile;
    vfs->mxPathname = lower->mxPathname;
    vfs->zName = sqlite3_mprintf("%s", name);
    vfs->pAppData = lower;
    vfs->xOpen = shimOpen;
    vfs->xDelete = shimDelete;
    vfs->xAccess = shimAccess;
    vfs->xFullPathname = shimFullPathname;
    vfs->xDlOpen = lower->xDlOpen ? shimDlOpen : nullptr;
    vfs->xDlError = lower->xDlError ? shimDlError : nullptr;
    vfs->xDlSym = lower->xDlSym ? shimDlSym : nullptr;
    vfs->xDlClose = lower->xDlClose ? shimDlClose : nullptr;
    vfs->xRandomness = shimRandomness;
    vfs->xSleep = shimSleep;
    vfs->xCurrentTime = shimCurrentTime;
    vfs->xGetLastError = shimGetLastError;
    if (vfs->iVersion >= 2)
        vfs->xCurrentTimeInt64 = lower->xCurrentTimeInt64 ? shimCurrentTimeInt64 : nullptr;
    if (vfs->iVersion >= 3) {
        vfs->xSetSystemCall = lower->xSetSystemCall ? shimSetSystemCall : nullptr;
        vfs->xGetSystemCall = lower->xGetSystemCall ? shimGetSystemCall : nullptr;
        vfs->xNextSystemCall = lower->xNextSystemCall ? shimNextSystemCall : nullptr;
    }
    if (sqlite3_vfs_register(vfs, makeDefault ? 1 : 0) != SQLITE_OK)
        return nullptr;
    return vfs;
}

sqlite3_vfs* PageCodecVfs::installDefault()
{
    static sqlite3_vfs* vfs = [] {
        sqlite3_initialize();
        return install(defaultName, sqlite3_vfs_find("unix"), true);
    }();
    return vfs;
}

std::string registerKeyToken(const void* key, int keyLength)
{
    uint8_t random[16];
    if (platform::sec::SecRandomCopyBytes(platform::sec::kSecRandomDefault, sizeof random, random) != platform::sec::errSecSuccess)
        return {};
    char token[2 * sizeof random + 1];
    for (size_t i = 0; i < sizeof random; ++i)
        std::snprintf(token + 2 * i, 3, "%02x", random[i]);
    std::vector<uint8_t> copy;
    if (key && keyLength > 0)
        copy.assign(static_cast<const uint8_t*>(key), static_cast<const uint8_t*>(key) + keyLength);
    std::lock_guard lock(registry().mutex);
    registry().tokens[token] = std::move(copy);
    return token;
}

} // namespace storage::sql
