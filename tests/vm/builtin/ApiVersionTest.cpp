#include "BuiltinBlock.h"
#include "BuiltinFixture.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <string>

namespace builtintest {

namespace {

using vm::Atom;
using ClassId = vm::BuiltinBlock::ClassId;

// API version indexes (version number - 660).
constexpr int32_t kBefore708 = 47;
constexpr int32_t k708 = 48;

// Members of the QS3 namespace as code of one API version names them.
class ApiVersionTest : public BuiltinTest {
protected:
    vm::Multiname qs3Name(const char* name, int32_t apiIndex)
    {
        vm::Namespace* builtin = static_cast<vm::Namespace*>(vm::atomPointer(mainGlobal("QS3")));
        vm::Multiname multiname;
        multiname.name = core->internConstantString(name);
        multiname.ns = core->internNamespace(core->newNamespace(builtin->uri(), vm::Namespace::kPublic, apiIndex));
        multiname.flags = vm::Multiname::kQualified;
        return multiname;
    }

    bool sees(Atom object, const char* name, int32_t apiIndex)
    {
        vm::Multiname multiname = qs3Name(name, apiIndex);
        intptr_t binding = toplevel->lookupBinding(toplevel->vtableOfAtom(object)->traits(), &multiname);
        return vm::TraitsBindings::kindOf(binding) != vm::TraitsBindings::kNone;
    }

    Atom callAt(Atom object, const char* name, int32_t apiIndex, std::initializer_list<Atom> args)
    {
        std::vector<Atom> argv {object};
        argv.insert(argv.end(), args);
        vm::Multiname multiname = qs3Name(name, apiIndex);
        vm::VTable* vtable = toplevel->vtableOfAtom(object);
        return toplevel->callBoundProperty(object, &multiname, int32_t(args.size()), argv.data(), vtable,
                                           toplevel->lookupBinding(vtable->traits(), &multiname));
    }

    Atom getAt(Atom object, const char* name, int32_t apiIndex)
    {
        vm::Multiname multiname = qs3Name(name, apiIndex);
        return toplevel->getProperty(object, &multiname, toplevel->vtableOfAtom(object));
    }

    Atom newVector(uint32_t classId)
    {
        vm::ClassClosure* c = toplevel->getClass(int32_t(classId));
        Atom argv[1] = {c->toAtom()};
        return c->construct(0, argv);
    }
};

TEST_F(ApiVersionTest, InsertAtAndRemoveAtAreSeenFrom708On)
{
    uint32_t classes[] = {ClassId::Array, ClassId::Vector_object, ClassId::Vector_int, ClassId::Vector_uint,
                          ClassId::Vector_double};
    for (uint32_t classId : classes) {
        Atom object = classId == ClassId::Array ? construct(int32_t(classId), {}) : newVector(classId);
        for (const char* name : {"insertAt", "removeAt"}) {
            EXPECT_FALSE(sees(object, name, 0)) << classId << name;
            EXPECT_FALSE(sees(object, name, kBefore708)) << classId << name;
            EXPECT_TRUE(sees(object, name, k708)) << classId << name;
            EXPECT_TRUE(sees(object, name, 50)) << classId << name;
        }
        // The unversioned members of the namespace stay visible at every version.
        EXPECT_TRUE(sees(object, "push", 0)) << classId;
        EXPECT_TRUE(sees(object, "indexOf", 0)) << classId;
    }
}

TEST_F(ApiVersionTest, CodeOf708CallsThemAndOlderCodeFindsNothing)
{
    Atom array = construct(ClassId::Array, {});
    callAt(array, "push", 0, {integer(1), integer(3)});
    callAt(array, "insertAt", k708, {integer(1), integer(2)});
    EXPECT_EQ(text(callAt(array, "join", 0, {str(",")})), "1,2,3");
    EXPECT_EQ(core->atomToInt32(callAt(array, "removeAt", k708, {integer(0)})), 1);

    Atom vector = newVector(ClassId::Vector_int);
    callAt(vector, "insertAt", k708, {integer(0), integer(7)});
    EXPECT_EQ(core->atomToInt32(callAt(vector, "removeAt", k708, {integer(-1)})), 7);

    // Older code finds no such property, on the dynamic Array as on a vector, and nothing changes.
    for (Atom object : {array, vector}) {
        EXPECT_EQ(thrown([&] { getAt(object, "removeAt", kBefore708); }), "ReferenceError: Error #1069");
        EXPECT_EQ(thrown([&] { callAt(object, "insertAt", kBefore708, {integer(0), integer(5)}); }),
                  "ReferenceError: Error #1069");
    }
    EXPECT_EQ(text(callAt(array, "join", 0, {str(",")})), "2,3");
    EXPECT_EQ(text(callAt(vector, "join", 0, {str(",")})), "");
}

TEST_F(ApiVersionTest, TheQs3NamespaceIsVersionedAndTheBlocksOwnValueSeesEveryVersion)
{
    vm::Namespace* builtin = static_cast<vm::Namespace*>(vm::atomPointer(mainGlobal("QS3")));
    EXPECT_TRUE(core->isVersionedUri(builtin->uri()));
    EXPECT_EQ(builtin->apiVersion(), 50);
    EXPECT_EQ(core->versionedNamespace(builtin, 0)->apiVersion(), 0);
}

} // namespace

} // namespace builtintest
