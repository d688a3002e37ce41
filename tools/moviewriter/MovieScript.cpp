#include "tools/moviewriter/MovieScript.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace tools {

namespace {

bool parseHex(std::istringstream& words, std::vector<uint8_t>& bytes)
{
    std::string word;
    std::string digits;
    while (words >> word)
        digits += word;
    if (digits.size() % 2)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = digits.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (*end)
            return false;
        bytes.push_back(uint8_t(value));
    }
    return true;
}

} // namespace

bool MovieScript::parse(const std::string& text, MovieWriter& writer, MovieWriter::Compression& compression, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool ended = false;
    while (std::getline(lines, line)) {
        ++number;
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.erase(comment);
        std::istringstream words(line);
        std::string command;
        if (!(words >> command))
            continue;
        bool ok = true;
        if (command == "version") {
            int version = 0;
            ok = bool(words >> version) && version > 0 && version < 256;
            writer.setVersion(version);
        } else if (command == "compression") {
            std::string kind;
            words >> kind;
            if (kind == "none")
                compression = MovieWriter::Compression::None;
            else if (kind == "zlib")
                compression = MovieWriter::Compression::Zlib;
            else if (kind == "lzma")
                compression = MovieWriter::Compression::Lzma;
            else
                ok = false;
        } else if (command == "stage") {
            int32_t width = 0;
            int32_t height = 0;
            ok = bool(words >> width >> height);
            writer.setFrameRect(0, width * 20, 0, height * 20);
        } else if (command == "rate") {
            double rate = 0;
            ok = bool(words >> rate);
            writer.setFrameRate(rate);
        } else if (command == "frames") {
            int frames = 0;
            ok = bool(words >> frames);
            writer.setFrameCount(uint16_t(frames));
        } else if (command == "tag") {
            int code = 0;
            ok = bool(words >> code) && code >= 0 && code < 1024;
            std::string next;
            const std::streampos mark = words.tellg();
            const bool longForm = (words >> next) && next == "long";
            if (!longForm) {
                words.clear();
                words.seekg(mark);
            }
            std::vector<uint8_t> body;
            ok = ok && parseHex(words, body);
            if (ok)
                writer.tag(code, body, longForm);
        } else if (command == "label") {
            std::string label;
            ok = bool(words >> label);
            writer.frameLabel(label);
        } else if (command == "showframe") {
            writer.showFrame();
        } else if (command == "end") {
            writer.end();
            ended = true;
        } else {
            ok = false;
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    if (!ended)
        writer.end();
    return true;
}

} // namespace tools
