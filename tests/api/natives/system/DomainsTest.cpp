#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/loader/ApplicationDomainObject.h"
#include "tests/player/core/RecordingNetwork.h"
#include "tests/player/core/TableContexts.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/SecurityDomainRecord.h"

#include "gc/GC.h"
#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Domain.h"
#include "vm/types/DomainEnv.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// Security domains, application domains and loader contexts as movie code sees them.
class DomainsTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }
    vm::Atom read(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    vm::Atom call(vm::Atom object, const char* name, vm::Atom argument)
    {
        vm::Atom argv[2] = {object, argument};
        return toplevel->callValue(read(object, name), 1, argv);
    }
    vm::Atom call0(vm::Atom object, const char* name)
    {
        vm::Atom argv[1] = {object};
        return toplevel->callValue(read(object, name), 0, argv);
    }
    ApplicationDomainObject* domainOf(vm::Atom value) { return static_cast<ApplicationDomainObject*>(vm::atomPointer(value)); }

    player::SecurityContext& movieContext = player::testing::tableContext("app:/game.swf");
    player::SecurityContext& otherContext = player::testing::tableContext("http://example.com/other.swf");
};

TEST_F(DomainsTest, EachSecurityDomainHasOneObjectThatScriptCannotConstruct)
{
    const vm::Atom domain = readStatic(Block::ClassId::SecurityDomain, "currentDomain");
    ASSERT_FALSE(vm::atomIsNull(domain));
    EXPECT_EQ(readStatic(Block::ClassId::SecurityDomain, "currentDomain"), domain);
    EXPECT_TRUE(vm::atomIsNull(read(domain, "domainID")));
    const std::string refused = errorOf([&] { construct(Block::ClassId::SecurityDomain, {}); });
    EXPECT_NE(refused.find("2012"), std::string::npos) << refused;
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    EXPECT_EQ(readStatic(Block::ClassId::SecurityDomain, "currentDomain"), domain);
}

TEST_F(DomainsTest, ACollectedSecurityDomainLeavesItsRecordForANewOne)
{
    readStatic(Block::ClassId::SecurityDomain, "currentDomain");
    ASSERT_NE(services.domainRecord->scriptObject, nullptr);
    collector->collect(false);
    EXPECT_EQ(services.domainRecord->scriptObject, nullptr);
    EXPECT_FALSE(vm::atomIsNull(readStatic(Block::ClassId::SecurityDomain, "currentDomain")));
    EXPECT_FALSE(services.domainRecord->constructionPermitted);
}

TEST_F(DomainsTest, CodeWithoutASecurityDomainHasNoneAndNoCodeIsAnError)
{
    services.domainRecord = nullptr;
    EXPECT_TRUE(vm::atomIsNull(readStatic(Block::ClassId::SecurityDomain, "currentDomain")));
    leaveMovieCode();
    const std::string refused = errorOf([&] { readStatic(Block::ClassId::SecurityDomain, "currentDomain"); });
    EXPECT_NE(refused.find("2000"), std::string::npos) << refused;
}

TEST_F(DomainsTest, ALoaderContextForbidsCodeImportOnlyInTheApplicationSandbox)
{
    const vm::Atom context = construct(Block::ClassId::LoaderContext, {});
    EXPECT_EQ(read(context, "allowCodeImport"), vm::kFalseAtom);
    EXPECT_EQ(read(context, "allowLoadBytesCodeExecution"), vm::kFalseAtom);
    toplevel->setPublicProperty(context, text("allowLoadBytesCodeExecution"), vm::kTrueAtom);
    EXPECT_EQ(read(context, "allowCodeImport"), vm::kTrueAtom);
    toplevel->setPublicProperty(context, text("allowCodeImport"), vm::kFalseAtom);
    EXPECT_EQ(read(context, "allowLoadBytesCodeExecution"), vm::kFalseAtom);
    EXPECT_EQ(textOf(read(context, "imageDecodingPolicy")), "onDemand");
    EXPECT_TRUE(vm::atomIsNull(read(context, "parameters")));
    EXPECT_TRUE(vm::atomIsNull(read(context, "requestedContentParent")));
    EXPECT_EQ(read(context, "checkPolicyFile"), vm::kFalseAtom);

    services.sandbox = RecordingSystemServices::kRemote;
    EXPECT_EQ(read(construct(Block::ClassId::LoaderContext, {vm::kTrueAtom}), "allowCodeImport"), vm::kTrueAtom);
    const vm::Atom jpeg = construct(Block::ClassId::JPEGLoaderContext, {core->doubleToAtom(2.5)});
    EXPECT_EQ(core->atomToNumber(read(jpeg, "deblockingFilter")), 2.5);
    EXPECT_EQ(read(jpeg, "checkPolicyFile"), vm::kFalseAtom);
    EXPECT_EQ(read(jpeg, "allowCodeImport"), vm::kTrueAtom);
    EXPECT_EQ(textOf(readStatic(Block::ClassId::ImageDecodingPolicy, "ON_LOAD")), "onLoad");
}

TEST_F(DomainsTest, TheCurrentApplicationDomainIsANewObjectEachTimeWithoutAParent)
{
    services.context = &movieContext;
    const vm::Atom current = readStatic(Block::ClassId::ApplicationDomain, "currentDomain");
    const vm::Atom again = readStatic(Block::ClassId::ApplicationDomain, "currentDomain");
    EXPECT_NE(current, again);
    EXPECT_TRUE(domainOf(current)->sameDomainAs(*domainOf(again)));
    EXPECT_TRUE(vm::atomIsNull(read(current, "parentDomain")));
    EXPECT_EQ(core->atomToInt32(readStatic(Block::ClassId::ApplicationDomain, "MIN_DOMAIN_MEMORY_LENGTH")), 1024);
    EXPECT_EQ(textOf(call(current, "getDefinition", text("skellan.utils.Timer")->toAtom())), "[class Timer]");
    EXPECT_EQ(call(current, "hasDefinition", text("skellan.utils.NoSuchThing")->toAtom()), vm::kFalseAtom);
    EXPECT_NE(errorOf([&] { call(current, "getDefinition", vm::kNullStringAtom); }).find("2007"), std::string::npos);
}

TEST_F(DomainsTest, ANewApplicationDomainAnswersNothingUntilContentRunsInIt)
{
    services.context = &movieContext;
    const vm::Atom current = readStatic(Block::ClassId::ApplicationDomain, "currentDomain");
    const vm::Atom child = construct(Block::ClassId::ApplicationDomain, {current});
    const vm::Atom name = text("skellan.utils.Timer")->toAtom();
    EXPECT_TRUE(vm::atomIsNull(call(child, "getDefinition", name)));
    EXPECT_EQ(call(child, "hasDefinition", name), vm::kFalseAtom);
    const vm::Atom parent = read(child, "parentDomain");
    ASSERT_FALSE(vm::atomIsNull(parent));
    EXPECT_EQ(domainOf(parent)->domainEnv(), domainOf(current)->domainEnv());

    // A loader starts content of another context in it: only code that may script that content
    // looks into it.
    ApplicationDomainObject* loaded = domainOf(child);
    loaded->bind(loaded->domainEnv(), toplevel, &otherContext, services.domainRecord);
    EXPECT_EQ(textOf(call(child, "getDefinition", name)), "[class Timer]");
    services.refusedAccess.emplace_back(&movieContext, &otherContext);
    const std::string refused = errorOf([&] { call(child, "getDefinition", name); });
    EXPECT_NE(refused.find("2047"), std::string::npos) << refused;
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    EXPECT_EQ(call(child, "hasDefinition", name), vm::kFalseAtom);

    const vm::Atom orphan = construct(Block::ClassId::ApplicationDomain, {});
    EXPECT_TRUE(vm::atomIsNull(read(orphan, "parentDomain")));
}

TEST_F(DomainsTest, QualifiedDefinitionNamesListTheDomainsOwnDefinitionsOnly)
{
    services.context = &movieContext;
    const vm::Atom current = readStatic(Block::ClassId::ApplicationDomain, "currentDomain");
    auto names = [&](vm::Atom domain) {
        std::vector<std::string> listed;
        vm::VMObject* vector = static_cast<vm::VMObject*>(vm::atomPointer(call0(domain, "getQualifiedDefinitionNames")));
        const uint32_t length = uint32_t(core->atomToNumber(read(vector->toAtom(), "length")));
        for (uint32_t i = 0; i < length; ++i)
            listed.push_back(textOf(vector->getUintProperty(i)));
        std::sort(listed.begin(), listed.end());
        return listed;
    };
    // The system's level shows nothing of the player's classes.
    EXPECT_TRUE(names(current).empty());

    const vm::Atom child = construct(Block::ClassId::ApplicationDomain, {current});
    EXPECT_TRUE(vm::atomIsNull(call0(child, "getQualifiedDefinitionNames"))) << "no content runs in it yet";
    ApplicationDomainObject* loaded = domainOf(child);
    loaded->bind(loaded->domainEnv(), toplevel, &otherContext, services.domainRecord);
    vm::NameTable* definitions = loaded->domainEnv()->domain()->ownScripts();
    vm::Namespace* game = core->internNamespace(core->newNamespaceAllVersions(text("game.promo"), vm::Namespace::kPublic));
    const auto anyScript = reinterpret_cast<uintptr_t>(loaded);
    definitions->add(text("Logo"), game, anyScript);
    definitions->add(text("start"), core->publicNamespace(), anyScript);
    EXPECT_EQ(names(child), (std::vector<std::string> {"game.promo::Logo", "start"}));
    EXPECT_TRUE(names(current).empty()) << "a child's definitions stay its own";

    services.refusedAccess.emplace_back(&movieContext, &otherContext);
    const std::string refused = errorOf([&] { call0(child, "getQualifiedDefinitionNames"); });
    EXPECT_NE(refused.find("2047"), std::string::npos) << refused;
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
}

// Domain memory is declared for the newer API versions only.
class DomainMemoryTest : public DomainsTest {
protected:
    void SetUp() override
    {
        setUpCore(vm::VMCore::kApiVersionCount - 1, &services);
        enterMovieCode();
    }
};

TEST_F(DomainMemoryTest, ArraysOfAtLeast1024BytesAreTheMemoryAndNullRestoresTheBuiltInBuffer)
{
    services.context = &movieContext;
    const vm::Atom current = readStatic(Block::ClassId::ApplicationDomain, "currentDomain");
    vm::DomainEnv* env = domainOf(current)->domainEnv();
    EXPECT_TRUE(vm::atomIsNull(read(current, "domainMemory")));
    uint8_t* builtIn = env->memoryBase();
    EXPECT_EQ(env->memorySize(), 1024u);

    auto arrayOf = [&](uint32_t length) {
        vm::ClassClosure* type = toplevel->getClass(vm::kClassByteArray);
        vm::Atom argv[1] = {type->toAtom()};
        const vm::Atom array = type->construct(0, argv);
        vm::ByteArrayObject::fromAtom(array)->bytes().setLength(length);
        return array;
    };
    const vm::Atom tooShort = arrayOf(1023);
    const std::string error = errorOf([&] { toplevel->setPublicProperty(current, text("domainMemory"), tooShort); });
    EXPECT_NE(error.find("1504"), std::string::npos) << error;
    EXPECT_TRUE(lastThrownIs(vm::kClassError));
    EXPECT_EQ(env->memoryBase(), builtIn);

    const vm::Atom memory = arrayOf(1024);
    toplevel->setPublicProperty(current, text("domainMemory"), memory);
    vm::ByteArray& bytes = vm::ByteArrayObject::fromAtom(memory)->bytes();
    EXPECT_EQ(env->memoryBase(), bytes.data());
    EXPECT_EQ(env->memorySize(), 1024u);
    // Another object for the same domain sees the same memory; growing the array moves it along.
    EXPECT_EQ(read(readStatic(Block::ClassId::ApplicationDomain, "currentDomain"), "domainMemory"), memory);
    bytes.setLength(65536);
    EXPECT_EQ(env->memoryBase(), bytes.data());
    EXPECT_EQ(env->memorySize(), 65536u);

    toplevel->setPublicProperty(current, text("domainMemory"), vm::kNullObjectAtom);
    EXPECT_EQ(env->memoryBase(), builtIn);
    EXPECT_TRUE(vm::atomIsNull(read(current, "domainMemory")));
    bytes.setLength(131072);
    EXPECT_EQ(env->memoryBase(), builtIn) << "a detached array no longer moves the memory";
}

} // namespace
} // namespace api::testing
