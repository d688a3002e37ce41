#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class ConstantTablesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    vm::Atom constant(uint32_t classId, const char* name)
    {
        return toplevel->getPublicProperty(toplevel->playerClass(int32_t(classId))->toAtom(), text(name));
    }
};

TEST_F(ConstantTablesTest, GpuConstantTablesHoldTheirValues)
{
    EXPECT_EQ(core->atomToNumber(constant(Block::ClassId::Context3DClearMask, "ALL")), 7);
    EXPECT_EQ(textOf(constant(Block::ClassId::Context3DBlendFactor, "ONE_MINUS_DESTINATION_COLOR")), "oneMinusDestinationColor");
    EXPECT_EQ(textOf(constant(Block::ClassId::Context3DVertexBufferFormat, "BYTES_4")), "bytes4");
}

} // namespace
} // namespace api::testing
