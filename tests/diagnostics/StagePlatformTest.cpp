#include "diagnostics/StagePlatform.h"

#include <gtest/gtest.h>

#include "gc/CollectorSettings.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/GCObject.h"
#include "gc/HeapSettings.h"
#include "gc/ZeroCountTable.h"

namespace {

struct Platform final : diag::StagePlatform {
    using StagePlatform::StagePlatform;
    int* destroyed = nullptr;
    ~Platform() override
    {
        if (destroyed)
            ++*destroyed;
    }
    bool supportsOrientationChange() override { return true; }
    vm::Atom getDisplayState() override { return 0; }
    void setDisplayState(api::StageObject*, vm::Atom) override {}
    vm::Atom getFullScreenSourceRect() override { return 0; }
    void setFullScreenSourceRect(vm::Atom) override {}
    std::uint32_t fullScreenHeight() override { return 0; }
    std::uint32_t fullScreenWidth() override { return 0; }
    void setOrientation(vm::Atom) override {}
    void setAspectRatio(vm::Atom) override {}
    vm::Atom deviceOrientation() override { return 0; }
    bool autoOrients() override { return false; }
    void setAutoOrients(bool) override {}
    vm::Atom supportedOrientations() override { return 0; }
    vm::Atom stageVideos(api::StageObject*) override { return 0; }
    vm::Atom stage3Ds(api::StageObject*) override { return 0; }
    bool wmodeGPU() override { return false; }
    bool allowsFullScreen() override { return false; }
    vm::Atom nativeWindow(api::StageObject*) override { return 0; }
};

struct Referent : gc::GCObject {
    int word = 0;
};

class StagePlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
        collector = new gc::GC(gc::GCHeap::instance(), gc::CollectorSettings());
        scope = new gc::GCEnterScope(collector);
    }
    void TearDown() override
    {
        delete scope;
        delete collector;
    }
    gc::GC* collector = nullptr;
    gc::GCEnterScope* scope = nullptr;
};

TEST_F(StagePlatformTest, FormsHoldTheirReferencesAndWaitInTheZeroCountTable)
{
    auto* player = reinterpret_cast<player::CorePlayer*>(0x1000);
    auto* classPlatform = new (collector) Platform(player);
    EXPECT_EQ(classPlatform->displayList(), nullptr);
    EXPECT_EQ(classPlatform->toplevel(), nullptr);
    EXPECT_EQ(classPlatform->player(), player);
    EXPECT_TRUE(classPlatform->inZeroCountTable());

    auto* list = new (collector) Referent;
    auto* toplevel = new (collector) Referent;
    auto* stagePlatform = new (collector) Platform(reinterpret_cast<display::DisplayList*>(list),
                                                   reinterpret_cast<api::PlayerToplevel*>(toplevel));
    EXPECT_EQ(stagePlatform->player(), nullptr);
    EXPECT_EQ(static_cast<void*>(stagePlatform->displayList()), static_cast<void*>(list));

    // Deleting frees the platform at once; the reap after it must not visit the freed memory.
    int destroyed = 0;
    stagePlatform->destroyed = &destroyed;
    delete stagePlatform;
    EXPECT_EQ(destroyed, 1);
    collector->zeroCountTable().reap(true);
    classPlatform = nullptr;
    collector->zeroCountTable().reap(true);
}

TEST_F(StagePlatformTest, CachedListsAreCountedAndReleasedWithThePlatform)
{
    auto* platform = new (collector) Platform(static_cast<player::CorePlayer*>(nullptr));
    EXPECT_EQ(platform->stageVideoList(), nullptr);
    EXPECT_EQ(platform->stage3DList(), nullptr);
    // Any counted object stands for a script vector here.
    auto* videos = new (collector) Platform(static_cast<player::CorePlayer*>(nullptr));
    auto* stages = new (collector) Platform(static_cast<player::CorePlayer*>(nullptr));
    platform->setStageVideoList(reinterpret_cast<vm::VMObject*>(videos));
    platform->setStage3DList(reinterpret_cast<vm::VMObject*>(stages));
    EXPECT_EQ(static_cast<void*>(platform->stageVideoList()), static_cast<void*>(videos));
    EXPECT_EQ(videos->refCount(), 1u);
    EXPECT_FALSE(stages->inZeroCountTable());

    delete platform;
    EXPECT_EQ(videos->refCount(), 0u);
    EXPECT_TRUE(stages->inZeroCountTable()) << "released again with the platform";
    collector->zeroCountTable().reap(true);
}

}  // namespace
