// Script values onto the telemetry stream's AMF3 writer, each object converted once per value.

#include "platform/ios/app/TelemetryScriptValue.h"

#include "diagnostics/TelemetryAmfWriter.h"
#include "diagnostics/TelemetryNodeValue.h"
#include "player/HashTable.h"
#include "tests/player/core/script/ScriptCoreFixture.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;

class TelemetryScriptValueTest : public player::testing::ScriptCoreTest {
protected:
    void SetUp() override
    {
        ScriptCoreTest::SetUp();
        makeCore(true);
        toplevel = core->getToplevel(&movie);
    }

    Bytes written(vm::Atom value, player::HashTable** cell = nullptr)
    {
        diag::TelemetryAmfWriter writer(core);
        writeTelemetryScriptValue(writer, value, cell);
        return writer.bytes();
    }

    vm::VMObject* array(std::initializer_list<vm::Atom> items)
    {
        vm::VMObject* made = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
        uint32_t index = 0;
        for (vm::Atom item : items)
            made->setUintProperty(index++, item);
        return made;
    }

    vm::VMObject* objectWith(const char* name, vm::Atom value)
    {
        vm::VMObject* object = plainObject(toplevel);
        toplevel->setPublicProperty(object->toAtom(), core->internConstantString(name), value);
        return object;
    }

    player::PlayerToplevel* toplevel = nullptr;
};

TEST_F(TelemetryScriptValueTest, ScalarsTakeTheirAmf3Markers)
{
    const struct {
        vm::Atom value;
        Bytes bytes;
    } cases[] = {
        {vm::kUndefinedAtom, {0x01}},
        {vm::kNullObjectAtom, {0x01}},
        {vm::kFalseAtom, {0x02}},
        {vm::kTrueAtom, {0x03}},
        {vm::integerAtom(200), {0x04, 0x81, 0x48}},
        {vm::integerAtom(-1), {0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
        // Beyond 29 bits an integer travels as a double.
        {vm::integerAtom(1 << 28), {0x05, 0x41, 0xB0, 0, 0, 0, 0, 0, 0}},
        {core->doubleToAtom(0.5), {0x05, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0}},
        {core->internConstantString("ab")->toAtom(), {0x06, 0x05, 'a', 'b'}},
        // Vectors have no node in this stream.
        {static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId))->newVectorOf(toplevel->objectClass(), 0)->toAtom(),
         {0x01}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(written(cases[i].value), cases[i].bytes) << "case " << i;
}

TEST_F(TelemetryScriptValueTest, AnObjectMetTwiceIsConvertedOnceAndSentAsAReference)
{
    vm::VMObject* shared = objectWith("x", vm::integerAtom(1));
    vm::VMObject* pair = array({shared->toAtom(), shared->toAtom()});
    // The Array (object 0), two dense entries; the Object (object 1) with inline dynamic traits,
    // then the second entry as a reference to object 1.
    const Bytes expected {0x09, 0x05, 0x01, 0x0A, 0x0B, 0x01, 0x03, 'x', 0x04, 0x01, 0x01, 0x0A, 0x02};
    EXPECT_EQ(written(pair->toAtom()), expected);

    // With the caller's table the nodes stay in it: one for the Array, one for the Object.
    player::HashTable** cell = diag::newConversionTable();
    EXPECT_EQ(written(pair->toAtom(), cell), expected);
    EXPECT_EQ((*cell)->entryCount(), 2);
    // A later value through the same table finds the same node.
    diag::TelemetryAmfWriter writer(core);
    writeTelemetryScriptValue(writer, shared->toAtom(), cell);
    EXPECT_EQ((*cell)->entryCount(), 2);
    diag::releaseTelemetryNodes(**cell);
    EXPECT_EQ((*cell)->entryCount(), 0);
    diag::freeConversionTable(cell);
}

TEST_F(TelemetryScriptValueTest, AnObjectHoldingItselfEndsInAReference)
{
    vm::VMObject* loop = plainObject(toplevel);
    toplevel->setPublicProperty(loop->toAtom(), core->internConstantString("self"), loop->toAtom());
    EXPECT_EQ(written(loop->toAtom()), (Bytes {0x0A, 0x0B, 0x01, 0x09, 's', 'e', 'l', 'f', 0x0A, 0x00, 0x01}));

    // Two calls on one writer without a table share no node: the second writes the object again.
    vm::VMObject* leaf = objectWith("y", vm::kTrueAtom);
    diag::TelemetryAmfWriter writer(core);
    writeTelemetryScriptValue(writer, leaf->toAtom(), nullptr);
    writeTelemetryScriptValue(writer, leaf->toAtom(), nullptr);
    const Bytes once {0x0A, 0x0B, 0x01, 0x03, 'y', 0x03, 0x01};
    const Bytes again {0x0A, 0x0B, 0x01, 0x00, 0x03, 0x01};
    Bytes both = once;
    both.insert(both.end(), again.begin(), again.end());
    EXPECT_EQ(writer.bytes(), both) << "the writer's string table is kept, its objects are new";
}

} // namespace
} // namespace platform
