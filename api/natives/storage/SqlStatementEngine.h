#pragma once

#include "api/natives/storage/SqlOutcome.h"
#include "storage/sql/EngineDates.h"
#include "storage/sql/TypeClass.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// A row copied off the engine for the player thread: per column the engine storage type and a
// copy of the value, kept in the batch it belongs to.
struct SqlRowSnapshot {
    struct Value {
        int storageType = 5; // 1 integer, 2 float, 3 text, 4 blob, 5 null
        double number = 0;
        // Into the batch's texts (units) or blobs (bytes).
        size_t offset = 0;
        size_t length = 0;
    };
    // Where its values start in the batch's list.
    size_t firstValue = 0;
    // 12 bytes a column, 8 a number, 2 a unit of text and its terminator, the blob bytes.
    size_t size = 0;
};

// Rows of one statement: every row's values sit in one list and their texts and blobs in one
// buffer each, so a batch costs a few allocations however many rows it holds.
struct SqlRowBatch {
    size_t columns = 0;
    std::vector<SqlRowSnapshot> rows;
    std::vector<SqlRowSnapshot::Value> values;
    std::u16string texts;
    std::vector<uint8_t> blobs;
    // The rows' sizes added up.
    size_t size = 0;

    const SqlRowSnapshot::Value& at(size_t row, size_t column) const { return values[rows[row].firstValue + column]; }
    std::u16string_view text(const SqlRowSnapshot::Value& value) const
    {
        return std::u16string_view(texts).substr(value.offset, value.length);
    }
    const uint8_t* blob(const SqlRowSnapshot::Value& value) const { return blobs.data() + value.offset; }
    // Empties the batch, keeping its storage for the next rows.
    void clear();
};
// Appends the statement's current row to batch.
void sqlSnapshotRow(sqlite3_stmt* statement, SqlRowBatch& batch);

} // namespace api
