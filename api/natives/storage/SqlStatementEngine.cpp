#include "api/natives/storage/SqlStatementEngine.h"

#include <sqlite3.h>

namespace api {

namespace {

// 'a', then ", 'b'", the last " and 'c'".
std::string joinNames(const std::vector<std::string>& names)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i == 0) {
            out += "'" + names[i] + "'";
        } else if (i + 1 == names.size()) {
            out += " and '" + names[i] + "'";
        } else {
            out += ", '" + names[i] + "'";
        }
    }
    return out;
}

} // namespace

SqlOutcome sqlBindParameters(sqlite3* db, sqlite3_stmt* statement, std::vector<SqlParameter>& parameters)
{
    SqlOutcome outcome;
    const int count = sqlite3_bind_parameter_count(statement);
    if (count == 0 && parameters.empty()) {
        return outcome;
    }
    if (static_cast<int>(parameters.size()) == count || count == 0) {
        std::vector<std::string> unknown;
        for (SqlParameter& parameter : parameters) {
            if (parameter.name) {
                parameter.boundIndex = sqlite3_bind_parameter_index(statement, parameter.name->c_str());
                if (parameter.boundIndex == 0) {
                    unknown.push_back(*parameter.name);
                }
            } else {
                parameter.boundIndex = parameter.index + 1;
            }
        }
        if (!unknown.empty()) {
            std::string details = joinNames(unknown) + " parameter name(s) found in parameters property but not in the SQL specified.";
            outcome.fail(SQLITE_ERROR, sqlDetailUnknownNames, std::move(details), std::move(unknown));
            return outcome;
        }
    } else {
        std::vector<std::string> named;
        for (int i = 1; i <= count; ++i) {
            if (const char* name = sqlite3_bind_parameter_name(statement, i); name && name[0] != '?') {
                named.push_back(name);
            }
        }
        std::string details = "Mismatch in parameter count. Found " + std::to_string(count) + " in SQL specified and " +
                              std::to_string(parameters.size()) + " value(s) set in parameters property.\n";
        if (!named.empty()) {
            details += "Expecting values for " + joinNames(named);
        }
        std::vector<std::string> arguments {std::to_string(count), std::to_string(parameters.size())};
        arguments.insert(arguments.end(), named.begin(), named.end());
        outcome.fail(SQLITE_ERROR, sqlDetailCountMismatch, std::move(details), std::move(arguments));
        return outcome;
    }
    for (const SqlParameter& p : parameters) {
        const int at = p.boundIndex;
        int code = SQLITE_OK;
        switch (p.kind) {
        case SqlParameter::Kind::integer:
        case SqlParameter::Kind::boolean:
            code = sqlite3_bind_int(statement, at, p.integer);
            break;
        case SqlParameter::Kind::real:
            code = sqlite3_bind_double(statement, at, p.number);
            break;
        case SqlParameter::Kind::objectBytes:
            code = sqlite3_bind_blob(statement, at, p.bytes.data(), static_cast<int>(p.bytes.size()), SQLITE_STATIC);
            break;
        case SqlParameter::Kind::null:
            code = sqlite3_bind_null(statement, at);
            break;
        case SqlParameter::Kind::string:
        case SqlParameter::Kind::xml:
        case SqlParameter::Kind::xmlList:
            code = sqlite3_bind_text16(statement, at, p.text.data(), static_cast<int>(p.text.size() * 2), SQLITE_STATIC);
            break;
        case SqlParameter::Kind::date:
            code = storage::sql::bindDate(statement, at, p.date);
            break;
        }
        if (code != SQLITE_OK) {
            outcome.code = code;
            break;
        }
    }
    if (outcome.code == SQLITE_OK && parameters.size() > 1) {
        // Two values for one slot leave another without: it would still read the storage of an
        // earlier execution, which is gone, so it reads null as on a first execution.
        uint64_t few = 0;
        std::vector<bool> many(count > 64 ? static_cast<size_t>(count) + 1 : 0);
        for (const SqlParameter& p : parameters) {
            if (p.boundIndex > 0 && p.boundIndex <= count) {
                if (count > 64) {
                    many[static_cast<size_t>(p.boundIndex)] = true;
                } else {
                    few |= uint64_t(1) << (p.boundIndex - 1);
                }
            }
        }
        for (int i = 1; i <= count; ++i) {
            if (!(count > 64 ? bool(many[static_cast<size_t>(i)]) : bool(few & (uint64_t(1) << (i - 1))))) {
                sqlite3_bind_null(statement, i);
            }
        }
    }
    if (outcome.code != SQLITE_OK) {
        outcome.takeEngineDetails(db);
    }
    return outcome;
}

SqlColumnTable sqlColumnTable(sqlite3_stmt* statement, SqlColumnNaming naming)
{
    SqlColumnTable table;
    const int count = sqlite3_column_count(statement);
    for (int i = 0; i < count; ++i) {
        const char* raw = sqlite3_column_name(statement, i);
        std::string name = raw ? raw : "";
        if (naming == SqlColumnNaming::statement) {
            for (char& c : name) {
                if (c == '.') {
                    c = '_';
                }
            }
        } else if (size_t dot = name.find('.'); dot != std::string::npos) {
            name.resize(dot);
        }
        table.columns.push_back({std::move(name), storage::sql::columnTypeClass(statement, i)});
    }
    return table;
}

void SqlRowBatch::clear()
{
    columns = 0;
    rows.clear();
    values.clear();
    texts.clear();
    blobs.clear();
    size = 0;
}

void sqlSnapshotRow(sqlite3_stmt* statement, SqlRowBatch& batch)
{
    const int count = sqlite3_column_count(statement);
    if (batch.rows.empty())
        batch.columns = static_cast<size_t>(count);
    const size_t first = batch.values.size();
    batch.values.resize(first + batch.columns);
    size_t size = 12 * batch.columns;
    for (size_t i = 0; i < batch.columns; ++i) {
        SqlRowSnapshot::Value& value = batch.values[first + i];
        const int column = static_cast<int>(i);
        value.storageType = sqlite3_column_type(statement, column);
        switch (value.storageType) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            value.number = sqlite3_column_double(statement, column);
            size += 8;
            break;
        case SQLITE_TEXT: {
            const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
            value.offset = batch.texts.size();
            value.length = static_cast<size_t>(sqlite3_column_bytes16(statement, column) / 2);
            if (text)
                batch.texts.append(text, value.length);
            else
                value.length = 0;
            size += 2 * (value.length + 1);
            break;
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
            value.offset = batch.blobs.size();
            value.length = static_cast<size_t>(sqlite3_column_bytes(statement, column));
            batch.blobs.insert(batch.blobs.end(), bytes, bytes + value.length);
            size += value.length;
            break;
        }
        default:
            break;
        }
    }
    batch.rows.push_back({first, size});
    batch.size += size;
}

} // namespace api
