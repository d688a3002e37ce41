#pragma once

#include "api/natives/storage/SqlOutcome.h"
#include "storage/sql/EngineDates.h"
#include "storage/sql/TypeClass.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace api {

// One parameter value as captured from script on the player thread; the worker binds it.
struct SqlParameter {
    enum class Kind : uint8_t { integer, real, string, objectBytes, null, boolean, date, xml, xmlList };

    std::optional<std::string> name; // named parameters, UTF-8; positional ones use index
    int32_t index = -1;
    Kind kind = Kind::null;
    int32_t integer = 0;
    double number = 0;
    std::vector<uint8_t> bytes;
    std::u16string text;
    // A date's local-time fields, broken out on the player thread where the time zone is known.
    storage::sql::DateParts date;
    int boundIndex = 0;
};

// Matches the captured parameters to the statement's and binds them in capture order; code 1 with
// detail 1003 or 1004 when they do not fit. The engine reads the values where they are: they must
// stay until the statement is bound again or finalized.
SqlOutcome sqlBindParameters(sqlite3* db, sqlite3_stmt* statement, std::vector<SqlParameter>& parameters);

// Names and conversion classes of a result's columns. Statement columns replace "." by "_";
// schema columns keep what precedes the first ".".
struct SqlColumnTable {
    struct Column {
        std::string name;
        storage::sql::TypeClass typeClass = storage::sql::TypeClass::none;
    };
    std::vector<Column> columns;
};
enum class SqlColumnNaming { statement, schema };
SqlColumnTable sqlColumnTable(sqlite3_stmt* statement, SqlColumnNaming naming);

// A row copied off the engine for the player thread.
struct SqlRowSnapshot {
    struct Value {
        int storageType = 5; // 1 integer, 2 float, 3 text, 4 blob, 5 null
        double number = 0;
        std::u16string text;
        std::vector<uint8_t> bytes;
    };
    std::vector<Value> values;
    size_t size = 0;
};
// Copies the statement's current row into row, whose storage serves again (a synchronous run
// copies every row into the same one).
void sqlSnapshotRow(sqlite3_stmt* statement, SqlRowSnapshot& row);

} // namespace api
