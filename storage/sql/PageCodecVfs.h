#pragma once

#include <string>

struct sqlite3_vfs;

namespace storage::sql {

// A file-system shim between the engine and a lower VFS (the unix one in the product). Files
// without a key pass through unchanged; a keyed database file and its rollback journal hold their
// pages encrypted by a PageCodec, changed at page boundaries. Keyed files have no memory map and
// no WAL. A write the lower VFS refuses with EFBIG is reported as a full disk.
class PageCodecVfs {
public:
    static constexpr const char* defaultName = "codec";

    // The shim over the unix VFS, registered as the default once; every later open goes through it.
    static sqlite3_vfs* installDefault();
    // Another shim over lower, under its own name (tests put a fault-injecting VFS beneath).
    static sqlite3_vfs* install(const char* name, sqlite3_vfs* lower, bool makeDefault);
};

// The private file control that keys a shim's database file and asks about it.
inline constexpr int codecFileControl = 0x52564d43;

struct CodecFileControl {
    enum class Command { attach, setWriteKey, restoreWriteKey, commitWriteKey, hasCodec, roomCheck };
    Command command = Command::hasCodec;
    const void* key = nullptr;
    int keyLength = 0;
    bool answer = false;
};

// The URI parameter by which an attach names its key: a one-time token, never the key itself.
inline constexpr const char* keyTokenParameter = "codec-token";

// Keeps a copy of the key until an open claims it through the token it returns.
std::string registerKeyToken(const void* key, int keyLength);

} // namespace storage::sql
