#include "storage/sql/TypeClass.h"

#include <sqlite3.h>

namespace storage::sql {

TypeClass typeClassOfDeclaredType(std::string_view declaredType)
{
    TypeClass result = TypeClass::numeric;
    char window[4] = {0, 0, 0, 0};
    for (char c : declaredType) {
        window[0] = window[1];
        window[1] = window[2];
        window[2] = window[3];
        window[3] = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        std::string_view last4(window, 4);
        std::string_view last3(window + 1, 3);
        if (last4 == "blob") {
            if (result == TypeClass::numeric || result == TypeClass::real)
                result = TypeClass::none;
        } else if (last4 == "bool") {
            if (result == TypeClass::numeric)
                result = TypeClass::boolean;
        } else if (last4 == "char" || last4 == "clob" || last4 == "text") {
            result = TypeClass::text;
        } else if (last4 == "date") {
            if (result == TypeClass::numeric)
                result = TypeClass::date;
        } else if (last4 == "doub" || last4 == "floa" || last4 == "real") {
            if (result == TypeClass::numeric)
                result = TypeClass::real;
        } else if (last3 == "xml") {
            result = TypeClass::xml;
        } else if (last4 == "byte") {
            result = TypeClass::byteArray;
        } else if (last4 == "none") {
            result = TypeClass::none;
        } else if (last4 == "obje") {
            result = TypeClass::object;
        } else if (last4 == "stri") {
            result = TypeClass::text;
        } else if (last4 == "xmll") {
            result = TypeClass::xmlList;
        } else if (last3 == "int") {
            return TypeClass::integer;
        }
    }
    return result;
}

TypeClass columnTypeClass(sqlite3_stmt* statement, int column)
{
    const char* database = sqlite3_column_database_name(statement, column);
    const char* table = sqlite3_column_table_name(statement, column);
    const char* origin = sqlite3_column_origin_name(statement, column);
    if (!database || !table || !origin)
        return TypeClass::none;
    const char* declaredType = nullptr;
    if (sqlite3_table_column_metadata(sqlite3_db_handle(statement), database, table, origin, &declaredType, nullptr,
                                      nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return TypeClass::none;
    return typeClassOfDeclaredType(declaredType ? declaredType : "");
}

} // namespace storage::sql
