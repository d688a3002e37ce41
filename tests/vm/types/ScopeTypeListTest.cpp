// Scope type lists: how compiled code's scope types build the lists of classes and functions, and
// when two lists are the same.

#include "support/TestCore.h"

#include "vm/types/ScopeChain.h"

namespace vmtest {
namespace {

using ScopeTypeListTest = CoreTest;

// Stand-ins for traits: the lists only store and compare their addresses.
vm::Traits* fakeTraits(uintptr_t n)
{
    return reinterpret_cast<vm::Traits*>(n * 16);
}

TEST_F(ScopeTypeListTest, ListsAppendTheirTypesBehindTheOuterOnes)
{
    vm::Traits* script[] = {fakeTraits(1), nullptr};
    vm::ScopeTypeList* outer = vm::ScopeTypeList::fromTraits(collector, fakeTraits(1), script);
    EXPECT_EQ(outer->size(), 0);
    EXPECT_EQ(outer->fullSize(), 1);
    vm::Traits* types[] = {fakeTraits(2), fakeTraits(3), fakeTraits(4)};
    vm::ScopeTypeList* list = vm::ScopeTypeList::create(collector, fakeTraits(9), outer, types, 3, 1, fakeTraits(9));
    EXPECT_EQ(list->size(), 3);
    EXPECT_EQ(list->fullSize(), 4);
    EXPECT_EQ(list->typeAt(0), fakeTraits(2));
    EXPECT_FALSE(list->isWithAt(1));
    EXPECT_TRUE(list->isWithAt(2)) << "the trailing with-scope is marked";
    EXPECT_EQ(list->typeAt(2), fakeTraits(4));
    EXPECT_EQ(list->typeAt(3), fakeTraits(9)) << "the extra entry lies beyond the size";
}

TEST_F(ScopeTypeListTest, EqualityComparesSizesTraitsAndEveryEntry)
{
    vm::Traits* types[] = {fakeTraits(2), fakeTraits(3)};
    vm::ScopeTypeList* a = vm::ScopeTypeList::create(collector, fakeTraits(9), nullptr, types, 2, 0, nullptr);
    vm::ScopeTypeList* b = vm::ScopeTypeList::create(collector, fakeTraits(9), nullptr, types, 2, 0, nullptr);
    vm::ScopeTypeList* with = vm::ScopeTypeList::create(collector, fakeTraits(9), nullptr, types, 2, 1, nullptr);
    EXPECT_TRUE(vm::ScopeTypeList::equals(a, a));
    EXPECT_TRUE(vm::ScopeTypeList::equals(a, b));
    EXPECT_FALSE(vm::ScopeTypeList::equals(a, with));
    EXPECT_FALSE(vm::ScopeTypeList::equals(a, nullptr));
    EXPECT_FALSE(vm::ScopeTypeList::equals(nullptr, nullptr));
    vm::ScopeTypeList* relabelled = a->cloneWithNewTraits(fakeTraits(10));
    EXPECT_EQ(a->cloneWithNewTraits(fakeTraits(9)), a);
    EXPECT_FALSE(vm::ScopeTypeList::equals(a, relabelled));
    EXPECT_EQ(relabelled->typeAt(1), fakeTraits(3));
}

} // namespace
} // namespace vmtest
