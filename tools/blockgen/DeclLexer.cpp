#include "tools/blockgen/DeclLexer.h"

#include "tools/blockgen/DeclError.h"

#include <cctype>
#include <cstdlib>

namespace tools {

namespace {

bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool isIdentChar(char c) { return isIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

std::vector<DeclToken> DeclLexer::tokenize(const std::string& file, const std::string& text) {
    std::vector<DeclToken> tokens;
    size_t i = 0;
    int line = 1;
    const size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            while (i < n && text[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            int startLine = line;
            i += 2;
            while (i + 1 < n && !(text[i] == '*' && text[i + 1] == '/')) {
                if (text[i] == '\n') ++line;
                ++i;
            }
            if (i + 1 >= n) throw DeclError(file, startLine, "unterminated comment");
            i += 2;
            continue;
        }
        DeclToken token;
        token.line = line;
        if (isIdentStart(c)) {
            size_t start = i;
            while (i < n && isIdentChar(text[i])) ++i;
            token.kind = DeclToken::Kind::Identifier;
            token.text = text.substr(start, i - start);
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            size_t start = i;
            token.kind = DeclToken::Kind::Number;
            if (c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
                i += 2;
                while (i < n && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
                if (i == start + 2) throw DeclError(file, line, "malformed hexadecimal number");
                token.number = static_cast<double>(std::strtoull(text.c_str() + start + 2, nullptr, 16));
                token.integral = true;
            } else {
                token.integral = true;
                while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
                if (i < n && text[i] == '.' && !(i + 1 < n && text[i + 1] == '.')) {
                    token.integral = false;
                    ++i;
                    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
                }
                if (i < n && (text[i] == 'e' || text[i] == 'E')) {
                    token.integral = false;
                    ++i;
                    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
                    if (i >= n || !std::isdigit(static_cast<unsigned char>(text[i])))
                        throw DeclError(file, line, "malformed number exponent");
                    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
                }
                token.number = std::strtod(text.substr(start, i - start).c_str(), nullptr);
            }
            if (i < n && isIdentChar(text[i])) throw DeclError(file, line, "malformed number");
            token.text = text.substr(start, i - start);
        } else if (c == '"' || c == '\'') {
            char quote = c;
            ++i;
            token.kind = DeclToken::Kind::String;
            while (true) {
                if (i >= n || text[i] == '\n') throw DeclError(file, line, "unterminated string");
                char d = text[i++];
                if (d == quote) break;
                if (d != '\\') {
                    token.text += d;
                    continue;
                }
                if (i >= n) throw DeclError(file, line, "unterminated string");
                char e = text[i++];
                switch (e) {
                case 'n': token.text += '\n'; break;
                case 't': token.text += '\t'; break;
                case 'r': token.text += '\r'; break;
                case '0': token.text += '\0'; break;
                case '\\': case '"': case '\'': token.text += e; break;
                case 'u': {
                    if (i + 4 > n) throw DeclError(file, line, "malformed \\u escape");
                    std::string hex = text.substr(i, 4);
                    for (char h : hex)
                        if (!std::isxdigit(static_cast<unsigned char>(h))) throw DeclError(file, line, "malformed \\u escape");
                    appendUtf8(token.text, static_cast<unsigned>(std::strtoul(hex.c_str(), nullptr, 16)));
                    i += 4;
                    break;
                }
                default: throw DeclError(file, line, std::string("unknown escape \\") + e);
                }
            }
        } else {
            token.kind = DeclToken::Kind::Punct;
            if (text.compare(i, 3, "...") == 0) {
                token.text = "...";
                i += 3;
            } else if (text.compare(i, 2, ".<") == 0) {
                token.text = ".<";
                i += 2;
            } else if (std::string("{}()[];:,.=*<>-").find(c) != std::string::npos) {
                token.text = std::string(1, c);
                ++i;
            } else {
                throw DeclError(file, line, std::string("unexpected character '") + c + "'");
            }
        }
        tokens.push_back(std::move(token));
    }
    DeclToken end;
    end.line = line;
    tokens.push_back(end);
    return tokens;
}

} // namespace tools
