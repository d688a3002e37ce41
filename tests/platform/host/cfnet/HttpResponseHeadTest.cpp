#include "platform/host/cfnet/HttpResponseHead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::cfnet::HttpResponseHead;

struct HeadCase
{
    const char* name;
    std::vector<std::string> lines;
    bool complete;
    int32_t status;
    size_t fieldCount;
    int64_t expectedLength;
};

TEST(HttpResponseHeadTest, TheFinalAnswersHeadIsKept)
{
    const HeadCase cases[] = {
        {"plain", {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "\r\n"}, true, 200, 1, 5},
        {"interim first", {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 201 Created\r\n", "X: y\r\n", "\r\n"}, true, 201, 1, -1},
        {"interim only", {"HTTP/1.1 100 Continue\r\n", "\r\n"}, false, 100, 0, -1},
        {"redirect then final",
         {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "Content-Length: 3\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"},
         true, 200, 0, -1},
        {"no status code", {"HTTP/1.1\r\n", "\r\n"}, true, 0, 0, -1},
        {"status too long", {"HTTP/1.1 99999999999 Odd\r\n", "\r\n"}, true, 0, 0, -1},
        {"status not digits", {"HTTP/1.1 2x0 Odd\r\n", "\r\n"}, true, 0, 0, -1},
        {"negative length", {"HTTP/1.1 200 OK\r\n", "Content-Length: -5\r\n", "\r\n"}, true, 200, 1, -1},
        {"length with junk", {"HTTP/1.1 200 OK\r\n", "content-length: 12abc\r\n", "\r\n"}, true, 200, 1, -1},
        {"length past 2^63", {"HTTP/1.1 200 OK\r\n", "Content-Length: 99999999999999999999\r\n", "\r\n"}, true, 200, 1, -1},
        {"line without colon", {"HTTP/1.1 200 OK\r\n", "garbage\r\n", "\r\n"}, true, 200, 0, -1},
    };
    for (const HeadCase& test : cases) {
        SCOPED_TRACE(test.name);
        HttpResponseHead head;
        bool completedOnLast = false;
        for (const std::string& line : test.lines)
            completedOnLast = head.takeLine(line.data(), line.size());
        EXPECT_EQ(head.complete(), test.complete);
        EXPECT_EQ(completedOnLast, test.complete);
        EXPECT_EQ(head.status(), test.status);
        EXPECT_EQ(head.fields().size(), test.fieldCount);
        EXPECT_EQ(head.expectedLength(), test.expectedLength);
    }
}

TEST(HttpResponseHeadTest, FieldsAreTrimmedAndKeepTheirOrder)
{
    HttpResponseHead head;
    for (const char* line : {"HTTP/1.0 404 Not Found\r\n", "A:  one \t\r\n", "B:two:three\r\n", "\r\n"})
        head.takeLine(line, std::char_traits<char>::length(line));
    ASSERT_EQ(head.fields().size(), 2u);
    EXPECT_EQ(head.fields()[0], (std::pair<std::string, std::string>("A", "one")));
    EXPECT_EQ(head.fields()[1], (std::pair<std::string, std::string>("B", "two:three")));
    EXPECT_EQ(head.status(), 404);
}

} // namespace
