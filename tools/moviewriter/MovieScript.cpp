#include "tools/moviewriter/MovieScript.h"

#include "tools/moviewriter/DescriptionError.h"
#include "tools/moviewriter/MovieDescription.h"

#include <sstream>

namespace tools {

bool MovieScript::parse(const std::string& text, MovieWriter& writer, MovieWriter::Compression& compression, std::string& error,
                        const std::string& fileName, const std::string& assetDirectory)
{
    MovieDescription description(writer, assetDirectory);
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    try {
        while (std::getline(lines, line)) {
            ++number;
            DescriptionLine words(line);
            if (!words.empty())
                description.line(words);
        }
        description.finish();
    } catch (const DescriptionError& fault) {
        error = fileName + ":" + std::to_string(number) + ": " + fault.what();
        return false;
    }
    compression = description.compression();
    return true;
}

} // namespace tools
