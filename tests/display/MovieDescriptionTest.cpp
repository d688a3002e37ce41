// A description holding one of every construct the writer knows is written, read back by the
// movie reader and printed by the inspector, in all three compressions.
#include "RecordingPlayer.h"

#include "tests/support/TemporaryFolder.h"
#include "tools/movieinspect/MovieInspector.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace displaytest {
namespace {

using tools::MovieWriter;

const char* const everything = R"(# every construct
version 13
stage 550 400
rate 24
attributes network script3 metadata
metadata "<rdf/>"
scriptlimits 1000 15
background #336699
scene 0 Intro
scene 2 Play
scenelabel 3 last
shape square version 1
  fill solid #ff0000
  stroke 40 #000000
  use fill0 1 line 1
  move 0 0
  line 2000 0
  line 0 2000
  line -2000 0
  line 0 -2000
end
shape grad version 4
  fill linear matrix 0.5 0 0 0.5 100 100 spread reflect interpolation linear stops 0:#ff000080 255:#0000ffff
  fill focal 0.5 stops 0:#ffffffff 128:#808080ff 255:#000000ff
  stroke 20 #00ff00ff cap square join miter 3.5 noscalex
  stroke 60 #000000ff join bevel fill radial stops 0:#ffffffff 255:#000000ff
  use fill0 1 line 2
  move 100 -100
  curve 500 0 0 500
  line 60000 36000
  newstyles
  fill solid #00000000
  use fill1 1
  line 0 -3000
end
sprite walker frames 2
  place square 1 at 100 200
  showframe
  label step
  modify 1 matrix 2 0 0 2 50 50
  showframe
end
binary data 0102030405
font tiny version 2 name "Tiny" bold
  glyph 66 advance 500
  move 0 0
  line 400 0
  line 0 -700
  glyph 65 advance 600
  move 0 0
  curve 300 -700 300 700
  layout 900 200 10
  kerning 65 66 -30
end
text hello bounds 0 4000 -400 200
  run tiny 512 color #ff000080 x 10 y 20 "ABBA"
end
edittext field bounds 0 2000 0 400 font tiny height 240 color #000000ff maxlength 20 layout 1 10 20 30 -2 wordwrap html variable "score" text "0"
button push version 2 menu
  state up,over square 1 matrix 1 0 0 1 5 5 cxform 256 256 256 128 0 0 0 0
  state hit square 2 blend 3
  action 8 0700
end
button old version 1
  state up square 1
  action 0700
end
sound click raw 3 2 16 1 2 01000200
morph grow version 2
  fill solid #ff0000ff #0000ffff
  stroke 20 40 #00ff00ff #000000ff noscalex
  startedges
  use fill0 1 line 1
  line 100 0
  endedges
  line 300 0
end
morph old1
  fill linear stops 0:#ffffffff/0:#000000ff
  startedges
  use fill0 1
  curve 10 10 0 50
  endedges
  curve 10 10 0 90
end
buttoncxform old 256 256 128 256 0 10 0 0
buttonsound old - click loops 2 - click stop
bitmap pic png pic.png
bitmap photo jpeg photo.jpg
export walker "Walker"
place walker 1 name "hero" matrix 1 0.25 -0.25 1 10 20 cxform 256 128 256 256 10 -20 0 0 ratio 3 clipdepth 4
place grad 2 blend multiply cache 1 visible 0 opaque #11223344
place1 square 3 matrix 1 0 0 1 5 5 cxform 256 256 256 256 1 2 3 0
abc lazy name "game" 00000000 6162636465666768696a6b6c6d6e6f7071727374
symbol 0 "Ads"
symbol walker "Walker"
label start
showframe
place - 5 class "Grad"
replace square 2 ratio 9
place square 6 filters 0101000001000000010001 blend 2 clipaction 1 0700 metadata 0a
remove 1
remove1 square 3
showframe
showframe
showframe
# The timeline waits for an imported movie, so the import comes after the last frame.
import "lib.swf" shared "Shared"
)";

// Inspector lines, each of which must appear in order.
const char* const expectedLines[] = {
    "tag 69 4", "  attributes 0x19", "  metadata \"<rdf/>\"", "  scriptlimits 1000 15", "  background #336699",
    "  scene 0 Intro", "  scene 2 Play", "  label 3 last",
    "character 1 shape", "  version 1 bounds -20 2020 -20 2020", "  fill solid #ff0000", "  stroke 40 #000000",
    "  move 0 0", "  use fill0 1 line 1", "  line 2000 0 horizontal bits 12", "  line 0 2000 vertical bits 12",
    "character 2 shape", "  version 4 bounds 70 60630 -130 36430", "  edgebounds 100 60600 -100 36400", "  flags 3",
    "  fill linear matrix 0.5 0 0 0.5 100 100 spread reflect interpolation linear stops 0:#ff000080 255:#0000ffff",
    "  fill focal 0.5 matrix 1 0 0 1 0 0 spread pad interpolation normal stops 0:#ffffffff 128:#808080ff 255:#000000ff",
    "  stroke 20 #00ff00ff flags 0x02a4 miter 896",
    "  stroke 60 flags 0x0018 fill radial matrix 1 0 0 1 0 0 spread pad interpolation normal stops 0:#ffffffff 255:#000000ff",
    "  curve 500 0 0 500 bits 10", "  line 60000 36000 general bits 17", "  use fill0 0 fill1 0 line 0",
    "  newstyles", "  fill solid #00000000",
    "  use fill1 1", "  line 0 -3000 vertical bits 13",
    "character 3 sprite", "  frames 2", "    place form 2 depth 1 character 1 matrix 1 0 0 1 100 200", "    label 1 step",
    "    modify form 2 depth 1 matrix 2 0 0 2 50 50",
    "character 4 binarydata", "  bytes 5 0102030405",
    "character 5 font", "  flags 133 language 0 name \"Tiny\" glyphs 2", "  layout 900 200 10",
    "  glyph 65 advance 600 bounds 0 600 -700 0", "    curve 300 -700 300 700 bits 11", "  glyph 66 advance 500 bounds 0 400 -700 0",
    "  kerning 65 66 -30",
    "character 6 text", "  bounds 0 4000 -400 200 matrix 1 0 0 1 0 0",
    "  run font 5 color #ff000080 x 10 y 20 height 512 glyphs 0:300 1:250 1:250 0:300",
    "character 7 edittext",
    "  bounds 0 2000 0 400 flags 0x22c7 font 5 height 240 color #000000ff maxlength 20 layout 1 10 20 30 -2 variable \"score\" text \"0\"",
    "character 8 button", "  menu 1", "  state 3 character 1 depth 1 matrix 1 0 0 1 5 5 cxform 256 256 256 128 0 0 0 0",
    "  state 8 character 1 depth 2 matrix 1 0 0 1 0 0 cxform 256 256 256 256 0 0 0 0 blend 3", "  action 8 0700",
    "character 9 button", "  state 1 character 1 depth 1 matrix 1 0 0 1 0 0", "  actions 0700",
    "character 10 sound", "  format 3 rate 2 bits 16 channels 1 samples 2 data 4",
    "character 11 morphshape", "  version 2 startbounds -10 110 -10 10 endbounds -20 320 -20 20", "  startedgebounds 0 100 0 0 endedgebounds 0 300 0 0", "  flags 2",
    "  stroke 20 40 flags 0x0004 #00ff00ff #000000ff", "  line 100 0 horizontal bits 8", "  endedges", "  line 300 0 horizontal bits 10",
    "character 12 morphshape",
    "  fill linear startmatrix 1 0 0 1 0 0 endmatrix 1 0 0 1 0 0 stops 0:#ffffffff/0:#000000ff", "  curve 10 10 0 90 bits 8",
    "  buttoncxform 9 cxform 256 256 128 256 0 10 0 0", "  buttonsound 9 - 10 loops 2 - 10 stop",
    "character 13 bitmap", "  lossless 2 format 5 size 2 1 zlib 14", "character 14 bitmap", "  jpeg 17", "  export 3 \"Walker\"",
    "  place form 2 depth 1 character 3 matrix 1 0.25 -0.25 1 10 20 cxform 256 128 256 256 10 -20 0 0 ratio 3 name \"hero\" clipdepth 4",
    "  place form 3 depth 2 character 2 blend 3 cache 1 visible 0 opaque #11223344",
    "  place1 1 3 matrix 1 0 0 1 5 5 cxform 256 256 256 256 1 2 3 0",
    "  flags 1 name \"game\"", "  block 24 000000006162636465666768696a6b6c6d6e6f7071727374",
    "  symbol 0 \"Ads\"", "  symbol 3 \"Walker\"", "  label 0 start", "  frame 0",
    "  place form 3 depth 5 class \"Grad\"", "  replace form 2 depth 2 character 1 ratio 9",
    "  place form 4 depth 6 character 1 filter blur blurx 1 blury 1 passes 0 blend 2 clipaction load 0700 metadata 0a", "  remove 1", "  remove1 1 3",
    "  frame 3", "  url \"lib.swf\"", "  import 15 \"Shared\"", "tag 0 0",
};

std::string fromHex(const std::string& digits)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST(MovieDescription, EveryConstructReadsBackInEveryCompression)
{
    // A 2x1 PNG (one opaque red pixel, one half-transparent blue one) and the frame header of a JPEG.
    const tests::TemporaryFolder directory("moviedescription");
    ASSERT_FALSE(directory.path().empty());
    const std::string& assets = directory.path();
    std::ofstream(assets + "/pic.png", std::ios::binary)
        << fromHex("89504e470d0a1a0a0000000d4948445200000002000000010806000000f4227f8a0000000e49444154789c63f8cfc000420d00"
                   "0f7a037e77e97f970000000049454e44ae426082");
    std::ofstream(assets + "/photo.jpg", std::ios::binary) << fromHex("ffd8ffc0000b080001000201011100ffd9");
    MovieWriter writer;
    auto compression = MovieWriter::Compression::None;
    std::string error;
    const bool parsed = tools::MovieScript::parse(everything, writer, compression, error, "everything", assets);
    ASSERT_TRUE(parsed) << error;
    std::string plainReport;
    for (auto kind : {MovieWriter::Compression::None, MovieWriter::Compression::Zlib, MovieWriter::Compression::Lzma}) {
        const std::vector<uint8_t> bytes = writer.build(kind);
        std::string report;
        ASSERT_TRUE(tools::MovieInspector::inspect(bytes, report)) << report;
        const std::string body = report.substr(report.find('\n'));
        if (plainReport.empty()) {
            plainReport = body;
            size_t at = 0;
            for (const char* expected : expectedLines) {
                const size_t found = report.find(std::string("\n") + expected + "\n", at);
                ASSERT_NE(found, std::string::npos) << expected << "\n" << report;
                at = found + 1;
            }
        }
        EXPECT_EQ(body, plainReport);

        RecordingPlayer player;
        ScriptPlayer movie(&player);
        player.root = &movie;
        deliver(movie, bytes);
        EXPECT_EQ(player.badContent, 0);
        EXPECT_FALSE(player.fatal);
        ASSERT_EQ(movie.frameCount(), 4);
        const std::pair<uint16_t, int32_t> characters[] = {
            {1, SCharacter::Shape},  {2, SCharacter::Shape},    {3, SCharacter::Sprite},   {4, SCharacter::BinaryData},
            {5, SCharacter::Font},   {6, SCharacter::StaticText}, {7, SCharacter::EditText}, {8, SCharacter::Button},
            {9, SCharacter::Button}, {10, SCharacter::Sound},      {11, SCharacter::MorphShape}, {12, SCharacter::MorphShape},
            {13, SCharacter::Bitmap}, {14, SCharacter::Bitmap}};
        for (const auto& [id, kindOfCharacter] : characters) {
            const SCharacter* character = movie.findCharacter(id);
            ASSERT_NE(character, nullptr) << id;
            EXPECT_EQ(character->kind, kindOfCharacter) << id;
        }
        EXPECT_EQ(movie.findCharacter(3)->spriteFrameCount, 2);
        EXPECT_EQ(movie.findCharacter(4)->data.length, 5);
        EXPECT_TRUE(player.logged("bitmap core 13"));
        EXPECT_TRUE(player.logged("bitmap core 14"));

        // The sprite's own first frame places into it as well: find the root's placements by what they hold.
        auto placed = [&](uint16_t id, int32_t depth) -> const PlacementRecord& {
            for (const PlacementRecord& record : player.placements)
                if (record.character && record.character->id == id && record.depth == depth)
                    return record;
            ADD_FAILURE() << "no placement of " << id << " at depth " << depth;
            return player.placements.front();
        };
        ASSERT_GE(player.placements.size(), 4u);
        const PlacementRecord& hero = placed(3, 1);
        EXPECT_EQ(hero.depth, 1);
        EXPECT_EQ(hero.character->id, 3);
        EXPECT_EQ(hero.name, "hero");
        EXPECT_EQ(hero.matrix, (MATRIX {0x10000, 0x4000, -0x4000, 0x10000, 10, 20, 0}));
        EXPECT_EQ(hero.colorTransform.multiplier[2], 128);
        EXPECT_EQ(hero.colorTransform.offset[1], 10);
        EXPECT_EQ(hero.colorTransform.offset[2], -20);
        EXPECT_EQ(hero.ratio, 3);
        EXPECT_EQ(hero.clipDepth, 4);
        const PlacementRecord& grad = placed(2, 2);
        EXPECT_EQ(grad.character->id, 2);
        EXPECT_EQ(grad.blendMode, 3);
        EXPECT_EQ(grad.cacheAsBitmap, 1);
        EXPECT_EQ(grad.visible, 0);
        EXPECT_EQ(grad.opaqueBackground, 0x44112233u);
        const PlacementRecord& square = placed(1, 3);
        EXPECT_EQ(square.depth, 3);
        EXPECT_EQ(square.character->id, 1);
        EXPECT_EQ(square.colorTransform.offset[3], 3);

        player.classSymbols["Grad"] = movie.findCharacter(2);
        movie.advanceTo(3);
        EXPECT_TRUE(player.logged("place 5"));
        EXPECT_TRUE(player.logged("modify 2"));
        EXPECT_TRUE(player.logged("remove 1"));
        EXPECT_TRUE(player.logged("remove 3"));
        EXPECT_EQ(player.symbolClasses, (std::vector<std::pair<uint16_t, std::string>> {{0, "Ads"}, {3, "Walker"}}));
        ASSERT_EQ(player.blocks.size(), 1u);
        EXPECT_FALSE(player.blocks[0].second);
        EXPECT_EQ(movie.findLabel("start", 0, true), 0);

        const SceneAndLabelData* scenes = movie.sceneAndLabelData();
        ASSERT_NE(scenes, nullptr);
        ASSERT_EQ(scenes->scenes.size(), 2u);
        EXPECT_EQ(scenes->scenes[1].name, "Play");
        EXPECT_EQ(scenes->scenes[1].frameOffset, 2);
        EXPECT_EQ(scenes->scenes[1].frameCount, 2);
        ASSERT_EQ(scenes->labels.size(), 1u);
        EXPECT_EQ(scenes->labels[0].name, "last");

        ScriptThread sprite(&player);
        sprite.bindSprite(&movie, movie.findCharacter(3));
        SObject spriteObject;
        sprite.setRootObject(&spriteObject);
        sprite.advanceTo(1);
        EXPECT_EQ(sprite.findLabel("step", 0, true), 1);
        player.tree.destroyChildren(&spriteObject);
    }
}

} // namespace
} // namespace displaytest
