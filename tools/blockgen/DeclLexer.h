#pragma once

#include <string>
#include <vector>

namespace tools {

struct DeclToken {
    enum class Kind { Identifier, Number, String, Punct, End };
    Kind kind = Kind::End;
    std::string text;  // identifier, punctuation, or the decoded string
    double number = 0;
    bool integral = false;  // a number written without fraction or exponent
    int line = 0;
};

// Splits a declaration file into tokens; comments and white space are dropped.
class DeclLexer {
public:
    static std::vector<DeclToken> tokenize(const std::string& file, const std::string& text);
};

} // namespace tools
