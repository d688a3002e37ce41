#pragma once

#include "api/natives/storage/SqlEngine.h"
#include "api/natives/storage/SqlOperation.h"

#include <string>
#include <vector>

namespace api {

// Reads the catalogue of one database of the connection; the rows, with the column lists of
// tables and views, become the schema objects of one SQLSchemaResult on the player thread.
class SqlSchemaOperation final : public SqlOperation {
public:
    SqlSchemaOperation(SQLConnectionObject& connection, vm::VMObject* responder, const std::string* type, const std::string* name,
                       std::string database, bool includeColumns);
    Kind kind() const override { return Kind::schema; }
    void body() override;
    void report() override;

private:
    struct Column {
        std::string name;
        bool hasDataType = false;
        std::string dataType;
        bool noCase = false;
        bool primaryKey = false;
        bool allowNull = true;
        bool autoIncrement = false;
    };
    struct Row {
        std::string name, sql, table, type;
        bool hasColumns = false;
        std::vector<Column> columns;
    };
    std::vector<Column> columnsOf(sqlite3* db, const std::string& table, bool view);
    void buildResult();

    const SqlSchemaQuery query_;
    const std::string database_;
    const bool includeColumns_;
    std::vector<Row> rows_;
};

} // namespace api
