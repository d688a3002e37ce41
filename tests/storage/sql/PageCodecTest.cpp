#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "storage/sql/PageCodec.h"

namespace storage::sql::testing {
namespace {

constexpr uint32_t pageSize = 1024;
constexpr uint32_t usable = pageSize - 32;

PageCodec& keyedCodec()
{
    static PageCodec codec;
    codec.setKeys("sixteen byte key", 16);
    codec.setGeometry({pageSize, usable});
    return codec;
}

std::string nonceOfNextWrite()
{
    std::vector<uint8_t> page(pageSize, 7);
    const uint8_t* encoded = keyedCodec().encode(page.data(), 2, PageCodec::writeDatabasePage);
    return encoded ? std::string(encoded + usable + 16, encoded + usable + 32) : std::string();
}

TEST(PageCodecTest, AForkedChildNeverReusesItsParentsNonces)
{
    ASSERT_FALSE(nonceOfNextWrite().empty());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string nonce = nonceOfNextWrite();
        (void)!write(fds[1], nonce.data(), nonce.size());
        _exit(0);
    }
    close(fds[1]);
    std::string childNonce(16, '\0');
    EXPECT_EQ(read(fds[0], childNonce.data(), childNonce.size()), 16);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    EXPECT_NE(nonceOfNextWrite(), childNonce);
}

TEST(PageCodecTest, ARoundTripKeepsThePageAndATamperedOneReadsAsZeros)
{
    std::vector<uint8_t> page(pageSize);
    for (uint32_t i = 0; i < pageSize; ++i)
        page[i] = uint8_t(i * 7);
    const uint8_t* encoded = keyedCodec().encode(page.data(), 1, PageCodec::writeDatabasePage);
    ASSERT_TRUE(encoded);
    std::vector<uint8_t> stored(encoded, encoded + pageSize);
    EXPECT_EQ(std::memcmp(stored.data() + 16, page.data() + 16, 8), 0);
    EXPECT_NE(std::memcmp(stored.data(), page.data(), 16), 0);

    std::vector<uint8_t> read = stored;
    ASSERT_TRUE(keyedCodec().decode(read.data(), 1, PageCodec::readPage));
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + usable, page.begin()));

    read = stored;
    read[usable + 15] ^= 1;
    ASSERT_TRUE(keyedCodec().decode(read.data(), 1, PageCodec::readPage));
    EXPECT_EQ(read, std::vector<uint8_t>(pageSize, 0));
}

} // namespace
} // namespace storage::sql::testing
