#include "api/natives/storage/SqlSchemaOperation.h"

#include "api/natives/net/NetText.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/storage/SQLConnectionObject.h"
#include "api/natives/system/ResponderObject.h"

#include "player/core/script/PlayerQvmCore.h"

#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"

#include <sqlite3.h>

namespace api {

namespace {

std::string columnText(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

bool typeIs(const std::string& type, const char* word, size_t length)
{
    return type.compare(0, length, word, length) == 0 && type.size() <= length;
}

} // namespace

SqlSchemaOperation::SqlSchemaOperation(SQLConnectionObject& connection, vm::VMObject* responder, const std::string* type,
                                       const std::string* name, std::string database, bool includeColumns)
    : SqlOperation(connection, responder, "SCHEMA"), query_(sqlSchemaQuery(type, name, database)),
      database_(std::move(database)), includeColumns_(includeColumns)
{
}

std::vector<SqlSchemaOperation::Column> SqlSchemaOperation::columnsOf(sqlite3* db, const std::string& table, bool view)
{
    std::vector<Column> columns;
    sqlite3_stmt* probe = nullptr;
    bool fullNames = false;
    if (sqlite3_prepare_v2(db, "PRAGMA full_column_names", -1, &probe, nullptr) == SQLITE_OK && sqlite3_step(probe) == SQLITE_ROW)
        fullNames = sqlite3_column_int(probe, 0) != 0;
    sqlite3_finalize(probe);
    if (fullNames)
        sqlite3_exec(db, "PRAGMA short_column_names = 1; PRAGMA full_column_names = 0", nullptr, nullptr, nullptr);
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, ("select * from " + sqlQuotedIdentifier(table) + ";").c_str(), -1, &select, nullptr) == SQLITE_OK) {
        for (int i = 0, count = sqlite3_column_count(select); i < count; ++i) {
            Column column;
            column.name = sqlite3_column_name(select, i);
            if (!view) {
                const char* dataType = nullptr;
                const char* collation = nullptr;
                int notNull = 0, primaryKey = 0, autoIncrement = 0;
                if (sqlite3_table_column_metadata(db, database_.c_str(), table.c_str(), column.name.c_str(), &dataType, &collation,
                                                  &notNull, &primaryKey, &autoIncrement)
                    != SQLITE_OK)
                    continue;
                column.hasDataType = dataType != nullptr;
                column.dataType = dataType ? dataType : "";
                column.noCase = collation && std::string(collation) == "NOCASE";
                column.primaryKey = primaryKey == 1;
                column.allowNull = !notNull;
                column.autoIncrement = autoIncrement == 1;
            }
            columns.push_back(std::move(column));
        }
    }
    sqlite3_finalize(select);
    if (fullNames)
        sqlite3_exec(db, "PRAGMA short_column_names = 0; PRAGMA full_column_names = 1", nullptr, nullptr, nullptr);
    return columns;
}

void SqlSchemaOperation::body()
{
    sqlite3* const db_ = bodyHandle();
    if (!db_) {
        outcome.fail(SQLITE_ERROR, sqlDetailMustBeOpen, sqlDetailText(sqlDetailMustBeOpen));
        return;
    }
    sqlite3_stmt* statement = nullptr;
    outcome.code = sqlite3_prepare_v2(db_, query_.sql.c_str(), -1, &statement, nullptr);
    if (outcome.code != SQLITE_OK) {
        outcome.takeEngineDetails(db_);
        return;
    }
    while (!isCancelled() && (outcome.code = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        row.name = columnText(statement, 0);
        row.sql = columnText(statement, 1);
        row.table = columnText(statement, 2);
        row.type = columnText(statement, 3);
        const bool view = typeIs(row.type, "view", 4);
        if (includeColumns_ && (view || typeIs(row.type, "table", 5))) {
            row.hasColumns = true;
            row.columns = columnsOf(db_, row.table, view);
        }
        rows_.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    if (isCancelled()) {
        outcome = SqlOutcome();
        outcome.code = SQLITE_ABORT;
        rows_.clear();
    } else if (outcome.code == SQLITE_DONE && rows_.empty()) {
        outcome = query_.notFound;
    } else if (outcome.code != SQLITE_DONE) {
        outcome.takeEngineDetails(db_);
    }
}

void SqlSchemaOperation::buildResult()
{
    SQLConnectionObject& owner = *connection();
    auto* core = static_cast<player::PlayerQvmCore*>(owner.core());
    auto text = [&](const std::string& value) { return NetText::stringOf(core, value)->toAtom(); };
    auto boolean = [](bool value) { return value ? vm::kTrueAtom : vm::kFalseAtom; };
    vm::VMObject* result = ScriptCalls::construct(&owner, "skellan.data.SQLSchemaResult",
                                                  {vm::kNullObjectAtom, vm::kNullObjectAtom, vm::kNullObjectAtom, vm::kNullObjectAtom});
    owner.setCurrentSchemaResult(result);
    vm::ArrayObject* results = owner.schemaResults();
    results->setUintProperty(results->getLengthProperty(), result->toAtom());
    auto arrayOf = [&](const char* name) {
        return static_cast<vm::ArrayObject*>(ScriptCalls::objectOf(owner.toplevel()->getPublicProperty(result->toAtom(), core->internStringLatin1(name))));
    };
    vm::ArrayObject* indices = arrayOf("indices");
    vm::ArrayObject* tables = arrayOf("tables");
    vm::ArrayObject* triggers = arrayOf("triggers");
    vm::ArrayObject* views = arrayOf("views");
    auto* arrays = static_cast<vm::ArrayClass*>(owner.toplevel()->getClass(vm::kClassArray));
    for (const Row& row : rows_) {
        vm::Atom columns = vm::kNullObjectAtom;
        if (row.hasColumns) {
            vm::ArrayObject* list = arrays->newArray();
            for (const Column& column : row.columns) {
                vm::VMObject* schema = ScriptCalls::construct(
                    &owner, "skellan.data.SQLColumnSchema",
                    {text(column.name), boolean(column.primaryKey), boolean(column.allowNull), boolean(column.autoIncrement),
                     column.hasDataType ? text(column.dataType) : vm::kNullStringAtom, text(column.noCase ? "noCase" : "binary")});
                list->setUintProperty(list->getLengthProperty(), schema->toAtom());
            }
            columns = list->toAtom();
        }
        const char* className = nullptr;
        vm::ArrayObject* into = nullptr;
        vm::Atom last = columns;
        if (typeIs(row.type, "table", 5)) {
            className = "skellan.data.SQLTableSchema";
            into = tables;
        } else if (typeIs(row.type, "trigger", 7)) {
            className = "skellan.data.SQLTriggerSchema";
            into = triggers;
            last = text(row.table);
        } else if (typeIs(row.type, "index", 5)) {
            className = "skellan.data.SQLIndexSchema";
            into = indices;
            last = text(row.table);
        } else if (typeIs(row.type, "view", 4)) {
            className = "skellan.data.SQLViewSchema";
            into = views;
        } else {
            continue;
        }
        vm::VMObject* schema = ScriptCalls::construct(&owner, className, {text(database_), text(row.name), text(row.sql), last});
        into->setUintProperty(into->getLengthProperty(), schema->toAtom());
    }
}

void SqlSchemaOperation::report()
{
    SQLConnectionObject& owner = *connection();
    owner.setCurrentSchemaResult(nullptr);
    if (outcome.code != SQLITE_DONE) {
        sqlReportError(owner, owner, outcome, name, owner.synchronous, responder());
        return;
    }
    {
        auto* core = static_cast<player::PlayerQvmCore*>(owner.core());
        vm::TryFrame region(core);
        region.catchAction = vm::TryFrame::kCatchHere;
        try {
            buildResult();
            region.leave();
        } catch (const vm::ScriptUnwind&) {
            region.beginCatch();
        }
    }
    owner.setCurrentSchemaResult(nullptr);
    if (auto* holder = static_cast<ResponderObject*>(responder())) {
        if (vm::VMObject* result = owner.getSchemaResult())
            ResponderObject::invoke(holder, holder->resultFunction(), result->toAtom());
        return;
    }
    sqlReportSuccess(owner, owner, name, nullptr, nullptr);
}

} // namespace api
