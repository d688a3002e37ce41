#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/printing/PrintJobObject.h"
#include "api/natives/printing/PrintJobOptionsObject.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class PrintingTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    vm::Atom read(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
};

TEST_F(PrintingTest, EveryPrintOperationFailsAndTheStubPropertiesAreOnlyStored)
{
    const vm::Atom jobClass = toplevel->playerClass(Block::ClassId::PrintJob)->toAtom();
    EXPECT_EQ(read(jobClass, "isSupported"), vm::kFalseAtom);
    EXPECT_EQ(read(jobClass, "active"), vm::kFalseAtom);
    EXPECT_TRUE(vm::atomIsNull(read(jobClass, "printers")));

    auto* job = static_cast<PrintJobObject*>(vm::atomPointer(construct(Block::ClassId::PrintJob, {})));
    EXPECT_EQ(job->get_jobName(), nullptr);
    EXPECT_EQ(job->get_orientation(), nullptr);
    job->set_jobName(text("Map"));
    EXPECT_EQ(textOf(job->get_jobName()->toAtom()), "Map");
    job->set_orientation(text("sideways"));
    EXPECT_EQ(textOf(job->get_orientation()->toAtom()), "sideways");
    job->set_copies(5);
    EXPECT_EQ(job->get_copies(), 0);

    const struct {
        const char* operation;
        std::function<void()> call;
        const char* error;
        int32_t errorClass;
    } failures[] = {{"start", [&] { job->start(); }, "Error #2055", vm::kClassIOError},
                    {"send", [&] { job->send(); }, "Error #2056", vm::kClassIOError},
                    {"addPage", [&] { job->addPage(nullptr, nullptr, nullptr, 0); }, "Error #2057", vm::kClassIOError},
                    {"showPageSetupDialog", [&] { job->showPageSetupDialog(); }, "Error #2037", vm::kClassIllegalOperationError}};
    for (const auto& failure : failures) {
        EXPECT_NE(errorOf(failure.call).find(failure.error), std::string::npos) << failure.operation;
        EXPECT_TRUE(lastThrownIs(failure.errorClass)) << failure.operation;
    }
}

TEST_F(PrintingTest, PrintMethodKeepsATextItRefuses)
{
    const vm::Atom plain = construct(Block::ClassId::PrintJobOptions, {});
    EXPECT_EQ(read(plain, "printAsBitmap"), vm::kFalseAtom);
    EXPECT_TRUE(std::isnan(core->atomToNumber(read(plain, "pixelsPerInch"))));
    EXPECT_EQ(read(construct(Block::ClassId::PrintJobOptions, {vm::kTrueAtom}), "printAsBitmap"), vm::kTrueAtom);

    auto* options = static_cast<PrintJobOptionsObject*>(vm::atomPointer(plain));
    EXPECT_EQ(options->get_printMethod(), nullptr);
    options->set_printMethod(text("vector"));
    EXPECT_EQ(textOf(options->get_printMethod()->toAtom()), "vector");
    EXPECT_NE(errorOf([&] { options->set_printMethod(text("BITMAP")); }).find("2008"), std::string::npos);
    EXPECT_EQ(textOf(options->get_printMethod()->toAtom()), "BITMAP");
    EXPECT_EQ(textOf(read(toplevel->playerClass(Block::ClassId::PrintMethod)->toAtom(), "BITMAP")), "bitmap");
    EXPECT_EQ(textOf(read(toplevel->playerClass(Block::ClassId::PaperSize)->toAtom(), "ENV_PERSONAL")), "env_personal");
}

} // namespace
} // namespace api::testing
