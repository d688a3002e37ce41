#include "vm/core/ErrorMessages.h"

#include <gtest/gtest.h>

#include <string>

TEST(ErrorMessagesTest, TableIsCompleteAndSorted)
{
    ASSERT_EQ(vm::vmErrorCount(), 166);
    const vm::ErrorMessageEntry* ids = vm::vmErrorIds();
    for (int i = 1; i < vm::vmErrorCount(); ++i)
        ASSERT_LT(ids[i - 1].id, ids[i].id);
    EXPECT_EQ(ids[0].id, 1000);
    EXPECT_EQ(ids[165].id, 3735);
    EXPECT_EQ(vm::vmErrorTexts(1), nullptr);
}

TEST(ErrorMessagesTest, FindsTemplatesByBinarySearch)
{
    auto find = [](int32_t id) {
        const char* text = vm::findMessageText(id, vm::vmErrorIds(), vm::vmErrorTexts(0), vm::vmErrorCount());
        return text ? std::string(text) : std::string("(none)");
    };
    EXPECT_EQ(find(1009), "Cannot access a property or method of a null object reference.");
    EXPECT_EQ(find(1063), "Argument count mismatch on %1. Expected %2, got %3.");
    EXPECT_EQ(find(1083), "The prefix \"%1\" for element \"%2\" is not bound.");
    EXPECT_EQ(find(1513), "Worker has terminated.\"");
    EXPECT_EQ(find(1000), "The system is out of memory.");
    EXPECT_EQ(find(3735), "This API cannot accept shared ByteArrays.");
    EXPECT_EQ(find(1036), "(none)");
    EXPECT_EQ(find(999), "(none)");
    EXPECT_EQ(find(9999), "(none)");
}
