#include "codecs/jxr/JxrContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace codecs {
namespace {

struct Tag {
  uint16_t tag, type;
  uint32_t count, value;
};

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A file of chained directories, each holding the given entries; the GUID of 24bppBGR sits at 8.
std::vector<uint8_t> containerFile(const std::vector<std::vector<Tag>>& directories) {
  std::vector<uint8_t> out = {'I', 'I', 0xBC, 0x01};
  put32(out, 24);
  const uint8_t* guid = JxrContainer::pixelFormatGuid(1);
  out.insert(out.end(), guid, guid + 16);
  for (std::size_t d = 0; d < directories.size(); ++d) {
    put16(out, static_cast<uint32_t>(directories[d].size()));
    for (const Tag& t : directories[d]) {
      put16(out, t.tag);
      put16(out, t.type);
      put32(out, t.count);
      put32(out, t.value);
    }
    uint32_t next = d + 1 < directories.size() ? static_cast<uint32_t>(out.size() + 4) : 0;
    put32(out, next);
  }
  out.resize(out.size() + 64, 0);
  return out;
}

std::vector<Tag> imageTags() {
  return {{0xBC01, 1, 16, 8}, {0xBC80, 4, 1, 40}, {0xBC81, 3, 1, 24}, {0xBCC0, 4, 1, 100}, {0xBCC1, 4, 1, 20}};
}

int32_t readStatus(const std::vector<uint8_t>& file, JxrContainer** out = nullptr) {
  JxrContainer* c = JxrContainer::create();
  int32_t status = c->read(file.data(), static_cast<int32_t>(file.size()));
  if (out)
    *out = c;
  else
    JxrContainer::destroy(c);
  return status;
}

TEST(JxrContainer, ReadsTheImageDirectory) {
  JxrContainer* c = nullptr;
  ASSERT_EQ(readStatus(containerFile({imageTags()}), &c), 0);
  EXPECT_EQ(c->imageCount(), 1);
  EXPECT_EQ(c->pixelFormat(0), 1);
  EXPECT_EQ(c->width(0), 40u);
  EXPECT_EQ(c->height(0), 24u);
  EXPECT_EQ(c->imageOffset(0), 100u);
  EXPECT_EQ(c->imageByteCount(0), 20u);
  EXPECT_EQ(c->alphaOffset(0), 0u);
  EXPECT_EQ(c->imageBandPresence(0), 255u);
  EXPECT_EQ(c->error(), 0);
  JxrContainer::destroy(c);
}

TEST(JxrContainer, RefusesMalformedDirectories) {
  std::vector<Tag> descending = imageTags();
  std::swap(descending[1], descending[2]);
  std::vector<Tag> duplicate = imageTags();
  duplicate[2].tag = duplicate[1].tag;
  std::vector<Tag> alphaOffsetOnly = imageTags();
  alphaOffsetOnly.push_back({0xBCC2, 4, 1, 200});
  std::vector<Tag> alphaBandsOnly = imageTags();
  alphaBandsOnly.push_back({0xBCC5, 1, 1, 0});
  std::vector<Tag> undefinedType = imageTags();
  undefinedType[1].type = 7;
  struct Case {
    const char* name;
    std::vector<std::vector<Tag>> directories;
    int32_t status;
  } cases[] = {
      {"no entries", {{}}, JXR_ERR_MEMORY},
      {"descending tags", {descending}, JXR_ERR_ARGUMENT},
      {"duplicate tags", {duplicate}, JXR_ERR_ARGUMENT},
      {"alpha offset without byte count", {alphaOffsetOnly}, JXR_ERR_ARGUMENT},
      {"alpha band presence alone", {alphaBandsOnly}, JXR_ERR_ARGUMENT},
      {"undefined type on an image tag", {undefinedType}, JXR_ERR_ARGUMENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readStatus(containerFile(c.directories)), c.status);
  }
  std::vector<uint8_t> bad = containerFile({imageTags()});
  bad[2] = 0xBD;
  EXPECT_EQ(readStatus(bad), JXR_ERR_SIGNATURE);
}

TEST(JxrContainer, ReadsSixtyThreeDirectoriesAndRefusesTheSixtyFourth) {
  EXPECT_EQ(readStatus(containerFile(std::vector<std::vector<Tag>>(63, imageTags()))), 0);
  EXPECT_EQ(readStatus(containerFile(std::vector<std::vector<Tag>>(64, imageTags()))), JXR_ERR_ARGUMENT);
}

TEST(JxrContainer, UnknownPixelFormatGivesNoFormat) {
  std::vector<uint8_t> file = containerFile({imageTags()});
  file[8 + 15] = 0x77;
  JxrContainer* c = nullptr;
  ASSERT_EQ(readStatus(file, &c), 0);
  EXPECT_EQ(c->pixelFormat(0), kJxrNoPixelFormat);
  EXPECT_EQ(c->error(), JXR_ERR_ARGUMENT);
  JxrContainer::destroy(c);
}

TEST(JxrContainer, OutOfLineValuesMustLieInsideTheFile) {
  std::vector<Tag> tags = imageTags();
  tags.push_back({0xBCC4, 4, 0x1000000, 0x100});
  std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
  EXPECT_EQ(readStatus(containerFile({tags})), JXR_ERR_IO);
}

TEST(JxrContainer, WritesOneImageWithPaddedCodestream) {
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha);
    JxrContainer* c = JxrContainer::create();
    ASSERT_EQ(c->beginWrite(), 0);
    ASSERT_EQ(c->addImage(), 0);
    EXPECT_EQ(c->addImage(), JXR_ERR_ARGUMENT);
    JxrContainer::destroy(c);

    c = JxrContainer::create();
    c->beginWrite();
    c->addImage();
    c->setPixelFormat(17);
    EXPECT_EQ(c->pixelFormatIndex(), 17);
    c->setSize(3, 5);
    c->setAlphaPlane(alpha);
    ASSERT_EQ(c->writeDirectory(), 0);
    const int32_t n = alpha ? 7 : 5;
    EXPECT_EQ(c->codestreamStart(), 30 + 12 * n);
    const uint8_t codestream[3] = {1, 2, 3};
    c->stream().write(codestream, 3);
    ASSERT_EQ(c->finishWrite(), 0);
    const int32_t end = 30 + 12 * n + 4;
    ASSERT_EQ(c->stream().size(), end);
    std::vector<uint8_t> file(c->stream().data(), c->stream().data() + c->stream().size());
    JxrContainer::destroy(c);

    EXPECT_EQ(file[4], 8);
    EXPECT_EQ(file[8], n);
    EXPECT_EQ(file[end - 1], 0);
    JxrContainer* back = nullptr;
    ASSERT_EQ(readStatus(file, &back), 0);
    EXPECT_EQ(back->pixelFormat(0), 17);
    EXPECT_EQ(back->width(0), 3u);
    EXPECT_EQ(back->height(0), 5u);
    EXPECT_EQ(back->imageOffset(0), static_cast<uint32_t>(30 + 12 * n));
    EXPECT_EQ(back->imageByteCount(0), 4u);
    EXPECT_EQ(back->alphaOffset(0), alpha ? static_cast<uint32_t>(end) : 0u);
    EXPECT_EQ(back->error(), 0);
    JxrContainer::destroy(back);
  }
}

TEST(JxrBits, ReadsPastTheEndAsOneBitsAndVariableLengthWords) {
  JxrStream empty(nullptr, 0);
  EXPECT_EQ(JxrBits::readBits(empty, 8), 0xFFu);
  EXPECT_EQ(empty.position(), 0);

  struct Case {
    std::vector<uint8_t> bytes;
    uint64_t value;
    int32_t consumed;
  } cases[] = {{{250, 7}, 64007, 2}, {{251, 0, 0, 1, 0}, 256, 5}, {{253, 9}, 0, 1},
               {{252, 0, 0, 0, 1, 0, 0, 0, 2}, (1ull << 32) + 2, 9}};
  for (const Case& c : cases) {
    JxrStream s(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(JxrBits::readVlwEsc(s), c.value);
    EXPECT_EQ(s.position(), c.consumed);
  }

  const uint8_t indexBits[] = {0xFF, 0xFF};
  JxrStream q(indexBits, 2);
  EXPECT_EQ(JxrBits::readQpIndex(q, 16), 16);
  EXPECT_EQ(q.position(), 1);
  EXPECT_EQ(JxrBits::readQpIndex(q, 17), JXR_ERR_ARGUMENT);
  EXPECT_EQ(JxrBits::readQpIndex(q, 1), JXR_ERR_ARGUMENT);
}

TEST(JxrBits, WritesVariableLengthWordsAndFlushes) {
  struct Case {
    uint64_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {{0, {254}}, {64255, {250, 255}}, {64256, {251, 0, 0, 251, 0}}, {1ull << 32, {252, 0, 0, 0, 1, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    JxrStream s;
    JxrBits::resetWriter(s);
    JxrBits::writeVlwEsc(s, c.value);
    JxrBits::flushWriter(s);
    EXPECT_EQ(std::vector<uint8_t>(s.data(), s.data() + s.size()), c.bytes) << c.value;
  }
  JxrStream s;
  JxrBits::resetWriter(s);
  JxrBits::writeBit(s, 1);
  JxrBits::padWriter(s);
  EXPECT_EQ(s.size(), 0);
  JxrBits::writeBit(s, 1);
  JxrBits::flushWriter(s);
  EXPECT_EQ(std::vector<uint8_t>(s.data(), s.data() + s.size()), (std::vector<uint8_t>{0x80, 0x80}));
}

}  // namespace
}  // namespace codecs
