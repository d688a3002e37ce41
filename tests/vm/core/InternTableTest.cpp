#include "vm/abc/Namespace.h"
#include "vm/core/RCList.h"
#include "vm/core/String.h"

#include "support/TestCore.h"

#include "gc/GC.h"

#include <bit>
#include <cstring>
#include <string>

using vm::Namespace;
using vm::String;

namespace {
class InternTableTest : public vmtest::CoreTest {
protected:
    vm::Atom str(const char* text) { return core->newStringLatin1(text)->toAtom(); }
};
} // namespace

using vm::kUndefinedAtom;

TEST_F(InternTableTest, ConstantsAreInternedAtConstruction)
{
    EXPECT_TRUE(core->constant(vm::CoreString::Constructor)->equalsLatin1("constructor"));
    EXPECT_EQ(core->internStringLatin1("length"), core->constant(vm::CoreString::Length));
    EXPECT_EQ(core->internStringLatin1("exception"), core->constant(vm::CoreString::WorkerException));
    EXPECT_EQ(core->internStringLatin1("0"), core->oneCharString('0'));
    EXPECT_EQ(core->internStringLatin1(""), core->emptyString());
    String* anonymous = core->constant(vm::CoreString::Anonymous);
    EXPECT_TRUE(anonymous->equalsLatin1("<anonymous>"));
    EXPECT_FALSE(anonymous->isInterned());
    double nan = *static_cast<double*>(vm::atomPointer(core->nanAtom()));
    EXPECT_EQ(std::bit_cast<uint64_t>(nan), 0x7FFFFFFFE0000000ull);
}

TEST_F(InternTableTest, OneCanonicalStringPerText)
{
    const char16_t units[] = {u'n', u'a', u'm', u'e'};
    String* wide = core->createStringUTF16(units, 4, 1, false, false);
    String* narrow = core->newStringLatin1("name");
    String* interned = core->internString(narrow);
    EXPECT_EQ(core->internString(wide), interned);
    EXPECT_EQ(core->internStringUTF16(units, 4), interned);
    EXPECT_EQ(core->internStringUTF8(reinterpret_cast<const uint8_t*>("name"), 4), interned);
    EXPECT_EQ(core->findInternedUTF8(reinterpret_cast<const uint8_t*>("name"), 4), interned);
    EXPECT_EQ(core->findInternedUTF8(reinterpret_cast<const uint8_t*>("absent"), 6), nullptr);
    EXPECT_TRUE(interned->isInterned());
    EXPECT_EQ(core->internIfNeeded(interned), interned);
    String* text = core->newStringLatin1("prefix-name-suffix");
    EXPECT_EQ(core->internSubstring(text, 7, 11), interned);
}

TEST_F(InternTableTest, IntegersInternWithoutBuildingText)
{
    // The table holds its strings weakly: this one lives only as long as the test holds it.
    String* largest = core->internUint(4294967295u);
    EXPECT_TRUE(largest->equalsLatin1("4294967295"));
    EXPECT_EQ(core->internUint(7), core->internInt(7));
    EXPECT_TRUE(core->internInt(-12)->equalsLatin1("-12"));
    String* found = nullptr;
    EXPECT_TRUE(core->findInternedUint(7, found));
    EXPECT_EQ(found, core->internInt(7));
    EXPECT_FALSE(core->findInternedUint(987654, found));
    // 2^32 - 1 is no array index, yet still an unsigned integer's text.
    EXPECT_TRUE(core->findInternedUint(4294967295u, found));
    EXPECT_EQ(found, largest);
    EXPECT_EQ(core->internUint(4294967295u), largest);
    EXPECT_EQ(core->internStringLatin1("123"), core->internInt(123));
}

TEST_F(InternTableTest, GrowsAndKeepsEveryEntry)
{
    vm::RCList<String> strings(collector);
    for (int i = 0; i < 5000; ++i)
        strings.add(core->internInt(1000000 + i));
    EXPECT_GE(core->stringTableSize(), 8192);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(core->internInt(1000000 + i), strings.get(uint32_t(i)));
}

TEST_F(InternTableTest, SweptEntriesBecomeReusableMarkers)
{
    for (int i = 0; i < 200; ++i)
        core->internStringLatin1(std::string("garbage-").append(std::to_string(i)).c_str());
    collector->collect(false, true);
    int survivors = 0;
    for (int i = 0; i < 200; ++i) {
        std::string text = std::string("garbage-").append(std::to_string(i));
        survivors += core->findInternedUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())) != nullptr;
    }
    EXPECT_EQ(survivors, 0);
#if !RAVELMOOR_GC_STRESS
    EXPECT_GE(core->deletedCount(), 200);
#endif
    int32_t count = core->stringCount();
    int32_t deleted = core->deletedCount();
    String* again = core->internStringLatin1("garbage-5");
    EXPECT_TRUE(again->equalsLatin1("garbage-5"));
#if !RAVELMOOR_GC_STRESS
    // The probe path passes the dead entry's marker and reuses the first one met.
    EXPECT_EQ(core->deletedCount(), deleted - 1);
    EXPECT_EQ(core->stringCount(), count + 1);
#else
    (void)count;
    (void)deleted;
#endif
    EXPECT_EQ(core->internStringLatin1("length"), core->constant(vm::CoreString::Length));
}

TEST_F(InternTableTest, SurvivesCollectionsWhileInterning)
{
    vm::RCList<String> kept(collector);
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 300; ++i) {
            std::string text = std::string("k").append(std::to_string(round)).append("_").append(std::to_string(i));
            String* interned = core->internStringLatin1(text.c_str());
            if (i % 3 == 0)
                kept.add(interned);
        }
        collector->collect(true, true);
    }
    for (uint32_t i = 0; i < kept.length(); ++i) {
        String* s = kept.get(i);
        ASSERT_TRUE(s->isInterned());
        ASSERT_EQ(core->internString(core->newStringLatin1(std::string(reinterpret_cast<const char*>(s->chars8()),
                                                                       size_t(s->length())).c_str())),
                  s);
    }
}

TEST_F(InternTableTest, ApiVersionsAndMarks)
{
    EXPECT_EQ(core->apiOf(2), 3);
    EXPECT_EQ(core->apiOf(49), 49);
    vmtest::TestCore runtime(collector, 1);
    EXPECT_EQ(runtime.apiOf(2), 2);
    EXPECT_EQ(runtime.apiOf(1), 50);
    collector->setAttachedCore(core);

    const char16_t mark[] = {0xE294};
    String* uri = core->newStringUTF16(mark, 1);
    int32_t index = -1;
    EXPECT_TRUE(core->stripApiMark(uri, index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(uri, core->emptyString());
    const char16_t versioned[] = {u'a', u'.', u'b', char16_t(0xE294 + 14)};
    String* packageUri = core->newStringUTF16(versioned, 4);
    EXPECT_TRUE(core->stripApiMark(packageUri, index));
    EXPECT_EQ(index, 14);
    EXPECT_EQ(packageUri, core->internStringLatin1("a.b"));
    String* plain = core->newStringLatin1("plain");
    EXPECT_FALSE(core->stripApiMark(plain, index));
}

TEST_F(InternTableTest, Namespaces)
{
    Namespace* pub = core->publicNamespace();
    EXPECT_TRUE(pub->isPublic());
    EXPECT_EQ(core->publicNamespaceFor(0), pub);
    EXPECT_EQ(core->publicNamespaceFor(2)->apiVersion(), 3);
    EXPECT_TRUE(core->isVersionedUri(core->emptyString()));
    const char* uris[] = {"skellan.display", nullptr};
    core->addVersionedUris(uris);
    String* display = core->internStringLatin1("skellan.display");
    EXPECT_TRUE(core->isVersionedUri(display));
    Namespace* base = core->internNamespace(core->newNamespace(display, Namespace::kPublic, 0));
    Namespace* v14 = core->versionedNamespace(base, 14);
    EXPECT_NE(v14, base);
    EXPECT_EQ(v14->apiVersion(), 15);
    EXPECT_EQ(core->versionedNamespace(base, 14), v14);
    EXPECT_EQ(core->internNamespace(core->newNamespace(display, Namespace::kPublic, 14)), v14);
    // A protected namespace of the same URI and version is not a version of the public one.
    Namespace* guarded = core->internNamespace(core->newNamespace(display, Namespace::kProtected, 20));
    Namespace* v20 = core->versionedNamespace(base, 20);
    EXPECT_NE(v20, guarded);
    EXPECT_EQ(v20->kind(), Namespace::kPublic);
    EXPECT_EQ(v20->apiVersion(), guarded->apiVersion());

    EXPECT_EQ(core->newNamespaceWithPrefix(str("p"), core->emptyString()->toAtom(), Namespace::kPublic), nullptr);
    Namespace* unprefixed = core->newNamespaceWithPrefix(kUndefinedAtom, core->emptyString()->toAtom(), Namespace::kPublic);
    ASSERT_NE(unprefixed, nullptr);
    EXPECT_EQ(unprefixed->prefix(), core->emptyString()->toAtom());
    Namespace* prefixed = core->newNamespaceWithPrefix(str("p"), str("urn:x"), Namespace::kPublic);
    EXPECT_EQ(prefixed->prefix(), core->internStringLatin1("p")->toAtom());
    EXPECT_EQ(core->newNamespaceWithPrefix(str("1bad"), str("urn:x"), Namespace::kPublic)->prefix(), kUndefinedAtom);
    Namespace* copied = core->newNamespaceFromAtom(prefixed->toAtom(), Namespace::kPublic);
    EXPECT_EQ(copied->prefix(), prefixed->prefix());
    EXPECT_EQ(copied->uri(), prefixed->uri());
    EXPECT_EQ(core->newNamespaceFromAtom(str("urn:y"), Namespace::kPublic)->prefix(), kUndefinedAtom);

    Namespace* privateNs = Namespace::create(collector, vm::kNullStringAtom, display, Namespace::kPrivate, 0);
    int32_t count = core->namespaceCount();
    EXPECT_EQ(core->internNamespace(privateNs), privateNs);
    EXPECT_EQ(core->namespaceCount(), count);
}

TEST_F(InternTableTest, AVersionedNamespaceIsPublicEvenWhenAnotherKindSharesItsUri)
{
    const char* uris[] = {"skellan.media", nullptr};
    core->addVersionedUris(uris);
    String* media = core->internStringLatin1("skellan.media");
    Namespace* internal = core->internNamespace(core->newNamespace(media, Namespace::kPackageInternal, 14));
    Namespace* base = core->internNamespace(core->newNamespace(media, Namespace::kPublic, 0));
    Namespace* v14 = core->versionedNamespace(base, 14);
    EXPECT_NE(v14, internal);
    EXPECT_EQ(v14->kind(), Namespace::kPublic);
    EXPECT_EQ(v14->apiVersion(), internal->apiVersion());
}

namespace {

// Interns a public namespace of the URI that nothing else holds; answers its address inverted, so
// that no word of the stack the collector scans points to it.
__attribute__((noinline)) uintptr_t internUnheldNamespace(vm::VMCore* core, String* uri)
{
    Namespace* ns = core->internNamespace(core->newNamespace(uri, Namespace::kPublic, 0));
    return ~reinterpret_cast<uintptr_t>(ns);
}

__attribute__((noinline)) void clobberStack()
{
    volatile char buffer[16384];
    std::memset(const_cast<char*>(buffer), 0, sizeof buffer);
    asm volatile("" : : "r"(buffer) : "memory");
}

} // namespace

// A dead namespace's destructor may run after the collection's pause: the table lets go of it in
// the pause, so an equal namespace interned before that destructor has run is a new one, and it
// outlives the old one's destructor whole.
TEST_F(InternTableTest, ANamespaceThatDiedIsInternedAfreshWhileItsDestructorWaits)
{
    String* uri = core->internConstantString("urn:finalized-after-the-pause");
    const int32_t version = core->newNamespace(uri, Namespace::kPublic, 0)->apiVersion();
    const uintptr_t dead = internUnheldNamespace(core, uri);
    clobberStack();
    while (!collector->marking())
        collector->collectionWork();
    while (collector->marking())
        collector->collectionWork();
    if (core->findNamespace(uri->toAtom(), version))
        GTEST_SKIP() << "a stale stack word still pins the namespace";
    ASSERT_TRUE(collector->lazyFinalizationPending());

    Namespace* fresh = core->internNamespace(core->newNamespace(uri, Namespace::kPublic, 0));
    EXPECT_NE(reinterpret_cast<uintptr_t>(fresh), ~dead);
    while (collector->lazyFinalizationPending())
        collector->collectionWork();
    EXPECT_EQ(core->findNamespace(uri->toAtom(), version), fresh);
    EXPECT_EQ(fresh->uri(), uri);
    EXPECT_EQ(core->internNamespace(core->newNamespace(uri, Namespace::kPublic, 0)), fresh);
}
