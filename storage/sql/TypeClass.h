#pragma once

#include <string_view>

struct sqlite3_stmt;

namespace storage::sql {

// How a result value is turned back into a script value, from the declared type of its column.
enum class TypeClass : char {
    text = 'a',
    none = 'b',
    numeric = 'c',
    integer = 'd',
    real = 'e',
    date = 'f',
    boolean = 'g',
    object = 'h',
    byteArray = 'i',
    xml = 'A',
    xmlList = 'B',
};

TypeClass typeClassOfDeclaredType(std::string_view declaredType);
// From the table column behind the result column; none for an expression or an unknown table.
TypeClass columnTypeClass(sqlite3_stmt* statement, int column);

} // namespace storage::sql
