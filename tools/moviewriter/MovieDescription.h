#pragma once

#include "tools/moviewriter/DescriptionLine.h"
#include "tools/moviewriter/FontBuilder.h"
#include "tools/moviewriter/MovieWriter.h"
#include "tools/moviewriter/ShapeBuilder.h"
#include "tools/moviewriter/TagBody.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tools {

class TagBody;

// The state of one description being read: the symbols, the timelines being written and the
// block (shape, sprite) that is open. Commands of one family of tags live in one source file.
class MovieDescription {
public:
    MovieDescription(MovieWriter& movie, const std::string& baseDirectory);
    ~MovieDescription();

    void line(DescriptionLine& words);
    // Closes the description: every block must be closed.
    void finish();
    MovieWriter::Compression compression() const { return compression_; }

private:
    struct Scene {
        uint32_t frame;
        std::string name;
    };

    // MovieDescription.cpp: the driver, symbols and the movie header.
    bool headerCommand(const std::string& command, DescriptionLine& words);
    uint16_t defineSymbol(const std::string& word);
    uint16_t symbol(const std::string& word);
    MovieWriter& timeline() { return sprites_.empty() ? movie_ : *sprites_.back(); }
    void definition(int code, const TagBody& body);
    void control(int code, const TagBody& body);
    std::vector<uint8_t> readAsset(const std::string& path) const;
    void flushScenes();

    // TimelineCommands.cpp: frames, labels, scenes, sprites, placements and removals.
    bool timelineCommand(const std::string& command, DescriptionLine& words);
    void place(DescriptionLine& words, int version);
    void endSprite();

    // AssetCommands.cpp: exports, imports, symbol classes, binary data, script blocks, raw tags.
    bool assetCommand(const std::string& command, DescriptionLine& words);

    // BitmapCommands.cpp: lossless bitmaps from PNG files, JPEG bitmaps with alpha planes.
    bool bitmapCommand(const std::string& command, DescriptionLine& words);

    // FontCommands.cpp: fonts 2 and 3 from glyph lines or a font file's outlines, font 4 from its data.
    bool fontCommand(const std::string& command, DescriptionLine& words);
    void fontLine(const std::string& command, DescriptionLine& words);

    // TextCommands.cpp: static text over a font's glyphs and edit text.
    struct StaticText {
        struct Run {
            uint16_t font = 0;
            int32_t height = 0;
            bool hasColor = false, hasX = false, hasY = false;
            uint32_t color = 0;
            int32_t x = 0, y = 0;
            std::vector<std::pair<int, int32_t>> glyphs; // index, advance in twips
        };
        uint16_t id = 0;
        int version = 2;
        bool hasBounds = false;
        int32_t bounds[4] = {};
        Matrix matrix;
        std::vector<Run> runs;
    };
    bool textCommand(const std::string& command, DescriptionLine& words);
    void textLine(const std::string& command, DescriptionLine& words);
    void writeStaticText();
    void editText(DescriptionLine& words);

    // ButtonCommands.cpp: buttons 1 and 2 with their states and actions, colour transforms and sounds.
    struct Button {
        uint16_t id = 0;
        int version = 2;
        bool menu = false;
        std::vector<uint8_t> records;
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> actions; // conditions, action bytes
    };
    bool buttonCommand(const std::string& command, DescriptionLine& words);
    void buttonLine(const std::string& command, DescriptionLine& words);

    // SoundCommands.cpp: event sounds from WAV, MP3 or raw bytes, stream heads and blocks, sound starts.
    bool soundCommand(const std::string& command, DescriptionLine& words);
    void soundInfo(DescriptionLine& words, TagBody& body);
    // An MP3 stream's blocks still to be written, one before each of its timeline's next frames.
    struct StreamSound {
        std::string name;
        std::deque<std::vector<uint8_t>> blocks;
    };
    void streamBlockForFrame();
    void checkStreamsEnded(const MovieWriter& ending) const;

    // MorphCommands.cpp: morph shapes 1 and 2: paired styles, start edges and end edges.
    struct Morph {
        uint16_t id = 0;
        int version = 1;
        TagBody fills, lines;
        int fillCount = 0, lineCount = 0;
        bool scaling = false, nonScaling = false;
        int32_t widestStart = 0, widestEnd = 0;
        ShapeBuilder start {3}, end {3};
        ShapeBuilder* edges = nullptr;
    };
    bool morphCommand(const std::string& command, DescriptionLine& words);
    void morphLine(const std::string& command, DescriptionLine& words);
    void morphFill(DescriptionLine& words, TagBody& out);
    void writeMorph();

    // VideoCommands.cpp: video streams and their frames, from bytes or an FLV file's video tags.
    bool videoCommand(const std::string& command, DescriptionLine& words);

    // ShapeCommands.cpp: shapes 1-4 and their style and edge lines.
    bool shapeCommand(const std::string& command, DescriptionLine& words);
    void shapeLine(const std::string& command, DescriptionLine& words);
    ShapeBuilder::FillStyle fillStyle(DescriptionLine& words, const ShapeBuilder& shape);
    void endShape();

    MovieWriter& movie_;
    std::string baseDirectory_;
    MovieWriter::Compression compression_ = MovieWriter::Compression::None;
    std::map<std::string, uint16_t> symbols_;
    std::set<uint16_t> usedIds_;
    uint16_t nextId_ = 1;
    bool ended_ = false;
    bool wroteSomething_ = false;
    std::vector<std::unique_ptr<MovieWriter>> sprites_;
    std::vector<uint16_t> spriteIds_;
    std::vector<Scene> scenes_;
    std::vector<Scene> sceneLabels_;
    std::unique_ptr<ShapeBuilder> shape_;
    std::unique_ptr<FontBuilder> font_;
    uint16_t fontId_ = 0;
    std::map<uint16_t, std::unique_ptr<FontBuilder>> fonts_;
    std::unique_ptr<StaticText> text_;
    std::unique_ptr<Button> button_;
    std::unique_ptr<Morph> morph_;
    uint16_t shapeId_ = 0;
    std::map<const MovieWriter*, StreamSound> streams_;
};

} // namespace tools
