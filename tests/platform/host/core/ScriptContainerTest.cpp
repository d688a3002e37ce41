#include "platform/host/core/ScriptContainer.h"

#include <gtest/gtest.h>

namespace platform::host {
namespace {

TEST(ScriptContainer, HostFunctionsGetTheRequestsArgumentElements)
{
    std::vector<std::string> lines;
    ScriptContainer container([&](const std::string& line) { lines.push_back(line); });
    std::vector<std::string> seen;
    container.define("room.open", [&](const std::vector<std::string>& arguments) {
        seen = arguments;
        return std::string("<true/>");
    });
    EXPECT_EQ(container.invoke("<invoke name=\"room.open\" returntype=\"xml\"><arguments><string>a&lt;b</string>"
                               "<array><property id=\"0\"><null/></property></array><object></object><undefined/>"
                               "</arguments></invoke>"),
              "<true/>");
    EXPECT_EQ(seen, (std::vector<std::string>{"<string>a&lt;b</string>", "<array><property id=\"0\"><null/></property></array>",
                                              "<object></object>", "<undefined/>"}));
    EXPECT_EQ(container.invoke("<invoke name=\"room.close\" returntype=\"xml\"><arguments/></invoke>"), std::nullopt);
    EXPECT_EQ(container.invoke("room.open()"), std::nullopt);
    EXPECT_EQ(container.evaluate("1+1"), std::nullopt) << "no script runs in it";

    EXPECT_EQ(container.invoke("<invoke name=\"console.log\" returntype=\"xml\"><arguments><string>&quot;hi&quot; &amp;</string>"
                               "<number>2</number><true/><null/><string/><array></array></arguments></invoke>"),
              "<undefined/>");
    EXPECT_EQ(lines, std::vector<std::string>{"\"hi\" & 2 true null  <array></array>"});
}

TEST(ScriptContainer, OfferedFunctionsAreCalledByNameThroughTheCallee)
{
    struct Recorder final : ScriptContainer::Callee {
        std::vector<std::string> requests;
        std::optional<std::string> callIn(const std::string& name, const std::string& request) override
        {
            requests.push_back(name + " " + request);
            return std::string("<number>1</number>");
        }
    } callee;
    ScriptContainer container([](const std::string&) {});
    EXPECT_EQ(container.call("score", {}), std::nullopt) << "no player";
    container.attach(&callee);
    EXPECT_EQ(container.call("score", {}), std::nullopt) << "not offered";
    container.announce("score");
    EXPECT_EQ(container.call("score", {"<number>5</number>", "<true/>"}, "javascript"), "<number>1</number>");
    EXPECT_EQ(callee.requests, std::vector<std::string>{
                                   "score <invoke name=\"score\" returntype=\"javascript\"><arguments><number>5</number>"
                                   "<true/></arguments></invoke>"});
    container.detach(&callee);
    EXPECT_EQ(container.call("score", {}), std::nullopt);
}

} // namespace
} // namespace platform::host
