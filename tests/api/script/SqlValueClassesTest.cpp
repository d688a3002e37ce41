// The SQL value classes: defaults, null arguments standing for empty arrays, the uint row count,
// the error's text and the enumeration constants the natives read by name.
#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

namespace api::testing {
namespace {

using ClassId = PlayerApiFixtureBlock::ClassId;

class SqlValueClassesTest : public SystemNativesTest {
protected:
    vm::Atom string(const char* value) { return text(value)->toAtom(); }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    std::string print(vm::Atom object)
    {
        vm::Atom method = get(object, "toString");
        vm::Atom argv[1] = {object};
        return textOf(toplevel->callValue(method, 0, argv));
    }
    uint32_t length(vm::Atom array) { return toplevel->asArray(array)->getLength(); }
};

TEST_F(SqlValueClassesTest, ResultsAndSchemasFillTheirDefaults)
{
    const vm::Atom empty = construct(ClassId::SQLResult, {});
    EXPECT_EQ(get(empty, "data"), vm::kNullObjectAtom);
    EXPECT_EQ(core->atomToNumber(get(empty, "rowsAffected")), 0);
    EXPECT_EQ(get(empty, "complete"), vm::kTrueAtom);
    EXPECT_EQ(core->atomToNumber(get(empty, "lastInsertRowID")), 0);
    const vm::Atom wrapped = construct(ClassId::SQLResult, {vm::kNullObjectAtom, core->doubleToAtom(-1)});
    EXPECT_EQ(core->atomToNumber(get(wrapped, "rowsAffected")), 4294967295.0);

    const vm::Atom schemas = construct(ClassId::SQLSchemaResult, {vm::kNullObjectAtom, vm::kNullObjectAtom, vm::kNullObjectAtom, vm::kNullObjectAtom});
    const char* arrays[] = {"tables", "views", "indices", "triggers"};
    for (const char* name : arrays) {
        EXPECT_EQ(length(get(schemas, name)), 0u) << name;
    }
    EXPECT_NE(get(schemas, "tables"), get(schemas, "views"));

    const vm::Atom view = construct(ClassId::SQLViewSchema, {string("main"), string("v"), string("create view v"), vm::kNullObjectAtom});
    EXPECT_EQ(textOf(get(view, "database")), "main");
    EXPECT_EQ(textOf(get(view, "name")), "v");
    EXPECT_EQ(length(get(view, "columns")), 0u);
    const vm::Atom index = construct(ClassId::SQLIndexSchema, {string("main"), string("i"), string("s"), string("t")});
    EXPECT_EQ(textOf(get(index, "table")), "t");
    const vm::Atom column = construct(ClassId::SQLColumnSchema, {string("b"), vm::kFalseAtom, vm::kTrueAtom, vm::kFalseAtom,
                                                                 string("TEXT"), string("noCase")});
    EXPECT_EQ(get(column, "allowNull"), vm::kTrueAtom);
    EXPECT_EQ(textOf(get(column, "defaultCollationType")), "noCase");
}

TEST_F(SqlValueClassesTest, ErrorsPrintTheirPartsAndTheDetailIdOnlyWhenSet)
{
    const vm::Atom full = construct(ClassId::SQLError, {string("execute"), string("d"), string("m"), core->intToAtom(3115), core->intToAtom(7)});
    EXPECT_EQ(print(full), "SQLError: 'm', details:'d', operation:'execute', detailID:'7'");
    EXPECT_EQ(core->atomToNumber(get(full, "errorID")), 3115);

    const vm::Atom bare = construct(ClassId::SQLError, {string("open")});
    EXPECT_EQ(print(bare), "SQLError: '', details:'', operation:'open'");
    EXPECT_EQ(textOf(get(bare, "details")), "");
    EXPECT_EQ(core->atomToNumber(get(bare, "detailID")), -1);
    EXPECT_EQ(length(get(bare, "detailArguments")), 0u);
    EXPECT_EQ(core->atomToNumber(get(bare, "errorID")), 0);

    const vm::Atom unnamed = construct(ClassId::SQLError, {vm::kNullStringAtom, vm::kNullStringAtom});
    EXPECT_EQ(print(unnamed), "SQLError: '', details:'', operation:'null'");
}

TEST_F(SqlValueClassesTest, EnumerationsHoldTheValuesTheNativesLookUp)
{
    struct Case {
        uint32_t classId;
        const char* name;
        const char* value;
    } cases[] = {
        {ClassId::SQLMode, "CREATE", "create"}, {ClassId::SQLMode, "READ", "read"}, {ClassId::SQLMode, "UPDATE", "update"},
        {ClassId::SQLColumnNameStyle, "DEFAULT", "default"}, {ClassId::SQLColumnNameStyle, "SHORT", "short"},
        {ClassId::SQLTransactionLockType, "IMMEDIATE", "immediate"}, {ClassId::SQLCollationType, "NO_CASE", "noCase"},
        {ClassId::SQLErrorOperation, "SET_SAVEPOINT", "setSavepoint"},
        {ClassId::SQLErrorOperation, "ROLLBACK_TO_SAVEPOINT", "rollbackToSavepoint"},
        {ClassId::SQLErrorOperation, "EXECUTE", "execute"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textOf(readStatic(c.classId, c.name)), c.value) << c.name;
    }
}

} // namespace
} // namespace api::testing
