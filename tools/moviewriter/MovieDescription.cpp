#include "tools/moviewriter/MovieDescription.h"

#include "tools/moviewriter/DescriptionError.h"
#include "tools/moviewriter/TagBody.h"

#include <cstdio>

namespace tools {

namespace {

// File attribute flags by name.
struct AttributeName {
    const char* name;
    uint32_t flag;
};
constexpr AttributeName attributeNames[] = {
    {"network", 0x01}, {"script3", 0x08}, {"metadata", 0x10}, {"gpu", 0x20}, {"direct", 0x40}, {"noreload", 0x01000000},
};

// Stage edges in twips must fit the 31 bits of a RECT field.
constexpr int64_t maxStagePixels = ((int64_t(1) << 30) - 1) / 20;

} // namespace

MovieDescription::MovieDescription(MovieWriter& movie, const std::string& baseDirectory)
    : movie_(movie), baseDirectory_(baseDirectory)
{
}

MovieDescription::~MovieDescription() = default;

void MovieDescription::line(DescriptionLine& words)
{
    const std::string command = words.word("command");
    if (ended_)
        throw DescriptionError("\"" + command + "\" after the movie's end");
    if (shape_) {
        shapeLine(command, words);
        return;
    }
    if (font_) {
        fontLine(command, words);
        return;
    }
    if (text_) {
        textLine(command, words);
        return;
    }
    if (button_) {
        buttonLine(command, words);
        return;
    }
    if (morph_) {
        morphLine(command, words);
        return;
    }
    if (command != "scene" && command != "scenelabel")
        flushScenes();
    if (!headerCommand(command, words) && !timelineCommand(command, words) && !assetCommand(command, words)
        && !shapeCommand(command, words)
        && !bitmapCommand(command, words) && !fontCommand(command, words) && !textCommand(command, words)
        && !buttonCommand(command, words) && !soundCommand(command, words) && !morphCommand(command, words)
        && !videoCommand(command, words))
        throw DescriptionError("unknown command \"" + command + "\"");
    words.finish();
}

void MovieDescription::finish()
{
    if (shape_ || font_ || text_ || button_ || morph_)
        throw DescriptionError(std::string(shape_ ? "shape" : font_ ? "font" : text_ ? "text" : button_ ? "button" : "morph")
                               + " is not closed with \"end\"");
    if (!sprites_.empty())
        throw DescriptionError("sprite is not closed with \"end\"");
    if (!wroteSomething_)
        throw DescriptionError("the description describes nothing");
    checkStreamsEnded(movie_);
    flushScenes();
    if (!ended_)
        movie_.end();
}

bool MovieDescription::headerCommand(const std::string& command, DescriptionLine& words)
{
    if (command == "version") {
        movie_.setVersion(int(words.integer("version", 1, 255)));
    } else if (command == "compression") {
        const std::string kind = words.word("compression");
        if (kind == "none")
            compression_ = MovieWriter::Compression::None;
        else if (kind == "zlib")
            compression_ = MovieWriter::Compression::Zlib;
        else if (kind == "lzma")
            compression_ = MovieWriter::Compression::Lzma;
        else
            throw DescriptionError("compression \"" + kind + "\" is not none, zlib or lzma");
    } else if (command == "stage") {
        const int64_t width = words.integer("stage width", 0, maxStagePixels);
        const int64_t height = words.integer("stage height", 0, maxStagePixels);
        movie_.setFrameRect(0, int32_t(width * 20), 0, int32_t(height * 20));
    } else if (command == "rate") {
        // 8.8 fixed point: the largest rate is 255 + 255/256.
        const double rate = words.number("frame rate", 0, 255.0 + 255.0 / 256);
        movie_.setRawFrameRate(uint16_t(rate * 256 + 0.5 > 65535 ? 65535 : rate * 256 + 0.5));
    } else if (command == "frames") {
        movie_.setFrameCount(uint16_t(words.integer("frame count", 0, 65535)));
    } else if (command == "background") {
        definition(9, TagBody().color(words.color("background"), false));
    } else if (command == "attributes") {
        uint32_t flags = 0;
        while (!words.atEnd()) {
            const std::string name = words.word("attribute");
            bool known = false;
            for (const AttributeName& attribute : attributeNames) {
                if (name == attribute.name) {
                    flags |= attribute.flag;
                    known = true;
                }
            }
            if (!known)
                throw DescriptionError("unknown attribute \"" + name + "\"");
        }
        definition(69, TagBody().u32(flags));
    } else if (command == "metadata") {
        definition(77, TagBody().string(words.word("metadata text")));
    } else if (command == "scriptlimits") {
        const int64_t recursion = words.integer("recursion depth", 0, 65535);
        const int64_t timeout = words.integer("timeout seconds", 0, 65535);
        definition(65, TagBody().u16(uint32_t(recursion)).u16(uint32_t(timeout)));
    } else if (command == "end") {
        if (!sprites_.empty())
            endSprite();
        else
            throw DescriptionError("\"end\" without an open block");
    } else if (command == "endmovie") {
        checkStreamsEnded(movie_);
        flushScenes();
        movie_.end();
        ended_ = true;
        wroteSomething_ = true;
    } else {
        return false;
    }
    return true;
}

uint16_t MovieDescription::defineSymbol(const std::string& word)
{
    uint16_t id;
    const bool numeric = !word.empty() && word[0] >= '0' && word[0] <= '9';
    if (numeric) {
        id = uint16_t(DescriptionLine::parseInteger(word, "character id", 0, 65535));
    } else {
        if (symbols_.count(word))
            throw DescriptionError("symbol \"" + word + "\" is already defined");
        while (usedIds_.count(nextId_))
            ++nextId_;
        id = nextId_;
    }
    if (!usedIds_.insert(id).second)
        throw DescriptionError("duplicate character id " + std::to_string(id));
    if (!numeric)
        symbols_[word] = id;
    return id;
}

uint16_t MovieDescription::symbol(const std::string& word)
{
    if (!word.empty() && word[0] >= '0' && word[0] <= '9')
        return uint16_t(DescriptionLine::parseInteger(word, "character id", 0, 65535));
    const auto found = symbols_.find(word);
    if (found == symbols_.end())
        throw DescriptionError("undefined symbol \"" + word + "\"");
    return found->second;
}

void MovieDescription::definition(int code, const TagBody& body)
{
    movie_.tag(code, body);
    wroteSomething_ = true;
}

void MovieDescription::control(int code, const TagBody& body)
{
    timeline().tag(code, body);
    wroteSomething_ = true;
}

std::vector<uint8_t> MovieDescription::readAsset(const std::string& path) const
{
    const std::string full = path.empty() || path[0] == '/' ? path : baseDirectory_ + "/" + path;
    std::FILE* file = std::fopen(full.c_str(), "rb");
    std::vector<uint8_t> bytes;
    bool ok = file != nullptr;
    if (file) {
        uint8_t chunk[65536];
        size_t count;
        while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + count);
        ok = !std::ferror(file);
        std::fclose(file);
    }
    if (!ok)
        throw DescriptionError("cannot read \"" + path + "\"");
    return bytes;
}

void MovieDescription::flushScenes()
{
    if (scenes_.empty() && sceneLabels_.empty())
        return;
    TagBody body;
    for (const std::vector<Scene>* list : {&scenes_, &sceneLabels_}) {
        body.encodedU32(uint32_t(list->size()));
        for (const Scene& entry : *list)
            body.encodedU32(entry.frame).string(entry.name);
    }
    scenes_.clear();
    sceneLabels_.clear();
    definition(86, body);
}

} // namespace tools
