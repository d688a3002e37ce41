#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/text/StageTextObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/types/VTable.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// A native text input object whose stage setter writes itself down.
class LoggingStageText final : public StageTextObject {
public:
    LoggingStageText(vm::VTable* vtable, std::vector<std::string>* log) : StageTextObject(vtable, nullptr), log_(log) {}
    void setStage(vm::VMObject* stage) override
    {
        if (log_)
            log_->push_back(stage ? "stage set" : "stage none");
    }

private:
    std::vector<std::string>* log_;
};

struct Host final : StageTextHost {
    explicit Host(std::vector<std::string>& log) : log(log) {}
    ~Host() override { log.push_back("host destroyed"); }
    std::vector<std::string>& log;
};

struct Link final : StageTextImplLink {
    explicit Link(std::vector<std::string>& log) : log(log) {}
    void forgetStageText() override { log.push_back("implementation forgets"); }
    std::vector<std::string>& log;
};

class StageTextObjectTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    // Made with an event dispatcher's instance layout, as the class's own would be.
    LoggingStageText* make()
    {
        auto* model = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::EventDispatcher, {})));
        vm::VTable* vtable = model->vtable();
        void* memory = vm::VMObject::allocate(vtable->core()->collector(), sizeof(LoggingStageText), vtable->traits());
        return ::new (memory) LoggingStageText(vtable, &log);
    }

    std::vector<std::string> log;
};

TEST_F(StageTextObjectTest, OnlyThePrimordialPlayerMakesOne)
{
    EXPECT_EQ(errorOf([&] { StageTextObject::checkCreation(toplevel); }), "");
    player::testing::TestPlayer root(manager, collector);
    player->rootPlayer = &root;
    const std::string refused = errorOf([&] { StageTextObject::checkCreation(toplevel); });
    player->rootPlayer = player.get();
    EXPECT_NE(refused.find("3731"), std::string::npos) << refused;
}

TEST_F(StageTextObjectTest, TheViewportReadsZeroUntilAllFourEdgesAreSet)
{
    LoggingStageText* object = make();
    EXPECT_EQ(object->viewport(), (std::array<double, 4> {0, 0, 0, 0}));
    EXPECT_EQ(object->host(), nullptr);
    EXPECT_FALSE(object->multiline());
    object->setViewport(10, 20, StageTextObject::kUnsetEdge, 40);
    EXPECT_EQ(object->viewport(), (std::array<double, 4> {0, 0, 0, 0}));
    object->setViewport(10, 20, 30, 40);
    EXPECT_EQ(object->viewport(), (std::array<double, 4> {10, 20, 30, 40}));
}

TEST_F(StageTextObjectTest, TeardownLeavesTheStageBeforeTheHostGoes)
{
    LoggingStageText* fresh = make();
    fresh->teardown();
    EXPECT_EQ(log, std::vector<std::string> {}) << "init never ran: no host, no implementation";

    LoggingStageText* object = make();
    Link link(log);
    object->attach(fresh, &link, std::make_unique<Host>(log), true);
    object->setViewport(1, 2, 3, 4);
    object->teardown();
    const std::vector<std::string> expected {"stage none", "host destroyed", "implementation forgets"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(object->implementation(), nullptr);
    EXPECT_EQ(object->viewport(), (std::array<double, 4> {0, 0, 0, 0}));
    EXPECT_FALSE(object->multiline());
}

} // namespace
} // namespace api::testing
