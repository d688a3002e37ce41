#pragma once

#include <string>

struct sqlite3;

namespace storage::sql {

// The engine's codec calls, over the PageCodecVfs shim. Results are engine result codes.

// Keys database databaseIndex of db (empty key: pages pass through) and asks for the codec's
// reserved bytes, which a database takes only while it is empty. 0 also when that database has no
// file (in memory).
int codecAttach(sqlite3* db, int databaseIndex, const void* key, int keyLength);
// Keys the main database: 5 while it has a transaction open.
int codecKey(sqlite3* db, const void* key, int keyLength);
// Rewrites every page of the main database under a new key, crash-safe through the journal: 5 in a
// transaction, 102 without the codec's room, 8 when read-only.
int codecRekey(sqlite3* db, const void* key, int keyLength);
// Whether the main database's pages have room for the codec (an empty file has).
bool codecRoomCheck(sqlite3* db);
// The same rule for a file not yet opened, read from its header.
bool codecFileHasRoom(const std::string& path);
// The name under which an attach opens path with the key (empty key: none): a URI carrying a
// one-time token, so that the key never appears in SQL text.
std::string codecAttachUri(const std::string& path, const void* key, int keyLength);

} // namespace storage::sql
