#include "display/ScriptPlayer.h"
#include "player/core/ASyncManager.h"
#include "player/core/LocalUrlStreams.h"
#include "player/core/URLRequest.h"
#include "tests/player/TestFileManager.h"
#include "tests/player/core/LoadingPlayer.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

namespace player {
namespace {

using testing::LoadingPlayer;

std::string describedMovie()
{
    tools::MovieWriter writer;
    tools::MovieWriter::Compression compression = tools::MovieWriter::Compression::None;
    std::string error;
    EXPECT_TRUE(tools::MovieScript::parse("version 10\nstage 320 200\nrate 24\nshowframe\nshowframe\n", writer, compression, error))
        << error;
    std::vector<uint8_t> bytes = writer.build(compression);
    return std::string(bytes.begin(), bytes.end());
}

class LocalUrlStreamsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        movie = describedMovie();
        files.writeAppFile("room.swf", movie);
        player.network = &streams;
    }

    TestFileManager files;
    ASyncManager manager;
    LoadingPlayer player {manager, "file:///trusted/"};
    LocalUrlStreams streams {player, files, 16};
    std::string movie;
};

TEST_F(LocalUrlStreamsTest, RootMovieArrivesInChunksIntoLevelZero)
{
    std::string path = files.root + "/app/room.swf";
    player.fullScreenSourceRect = display::SRECT{0, 400, 0, 300};
    player.loadRootMovie(path, true, nullptr, false, nullptr);
    EXPECT_EQ(player.baseUrl, "file://" + path);
    EXPECT_TRUE(player.fullScreenSourceRect.isEmpty()) << "a new root movie starts without a full-screen source";
    ASSERT_EQ(streams.openStreamCount(), 1u);
    int pumps = 0;
    while (streams.pump())
        ++pumps;
    EXPECT_EQ(pumps, int(movie.size() / 16));
    ASSERT_NE(player.levels, nullptr);
    EXPECT_EQ(player.levels->layer(), 0);
    EXPECT_EQ(player.levels->bytesReceived(), int32_t(movie.size()));
    EXPECT_EQ(player.levels->resolvedUrl(), "file://" + path);
}

TEST_F(LocalUrlStreamsTest, LoadsThatCannotBeReadAreAnsweredButNeverStart)
{
    LoadTarget level;
    level.kind = LoadTarget::levelTarget;
    level.level = 3;
    for (const std::string& url : {"file://" + files.root + "/app/missing.swf", std::string("http://site.test/room.swf")}) {
        UrlResolution resolved;
        streams.resolve(url, nullptr, resolved);
        URLStream* stream = player.loadFile(resolved, level, {}, 0, {}, nullptr, nullptr, false, {}, nullptr);
        ASSERT_NE(stream, nullptr) << url;
        EXPECT_FALSE(stream->started()) << url;
    }
    EXPECT_FALSE(streams.pump());
    EXPECT_EQ(player.levels, nullptr);
}

TEST_F(LocalUrlStreamsTest, VariablesAndImportsGetMoviesOfTheirOwn)
{
    files.writeAppFile("vars.txt", "a=1&b=2");
    LoadTarget level;
    level.kind = LoadTarget::levelTarget;
    level.level = 2;
    UrlResolution vars;
    streams.resolvePath(files.root + "/app/vars.txt", vars);
    URLStream* data = player.loadFile(vars, level, {}, URLRequest::loadVariables, {}, nullptr, nullptr, false, {}, nullptr);
    ASSERT_NE(data->consumer(), nullptr);
    EXPECT_EQ(data->consumer()->dataTarget(), display::ScriptPlayer::DataTarget::Level);
    EXPECT_EQ(player.levels, nullptr);
    // The data movie goes when its load ends.
    while (streams.pump()) {
    }

    UrlResolution library;
    streams.resolvePath(files.root + "/app/room.swf", library);
    URLStream* import = player.loadFile(library, level, {}, URLRequest::hiddenLevelImport, {}, nullptr, nullptr, false, {}, nullptr);
    EXPECT_EQ(import->consumer(), player.loaderMovies);
    EXPECT_EQ(player.findMovieByLevel(2), player.loaderMovies);
    while (streams.pump()) {
    }
    EXPECT_EQ(player.loaderMovies->bytesReceived(), int32_t(movie.size()));
}

TEST(LocalUrlText, ResolutionOfTheStandIn)
{
    struct Case
    {
        const char* text;
        const char* base;
        const char* url;
        int32_t kind;
        const char* host;
        int32_t port;
    };
    const Case cases[] = {
        {"HTTPS://Site.test/a", nullptr, "HTTPS://Site.test/a", UrlResolution::network, "Site.test", 443},
        {"http://h.test:8080/x?y", nullptr, "http://h.test:8080/x?y", UrlResolution::network, "h.test", 8080},
        {"ftp://h.test/x", nullptr, "ftp://h.test/x", UrlResolution::ftp, "h.test", 80},
        {"b.swf", "http://h/dir/a.swf?q", "http://h/dir/b.swf", UrlResolution::network, "h", 80},
        {"/x", "http://h", "http://h/x", UrlResolution::network, "h", 80},
        {"a.swf", "file:///games/room.swf", "file:///games/a.swf", UrlResolution::file, "", 80},
        {"mailto:someone", nullptr, "mailto:someone", UrlResolution::file, "", 80},
        {"app:/main.swf", nullptr, "app:/main.swf", UrlResolution::app, "", -1},
        {"logos/a.png", "app:/game.swf", "app:/logos/a.png", UrlResolution::app, "", -1},
        {"b.png", "app-storage:/saves/a.swf", "app-storage:/saves/b.png", UrlResolution::appStorage, "", -1},
        {"/b.png", "app:/dir/a.swf", "app:/b.png", UrlResolution::app, "", -1},
    };
    for (const Case& item : cases) {
        UrlResolution base;
        if (item.base)
            resolveUrlText(item.base, nullptr, base);
        UrlResolution resolved;
        resolveUrlText(item.text, item.base ? &base : nullptr, resolved);
        EXPECT_EQ(resolved.url, item.url) << item.text;
        EXPECT_EQ(resolved.kind, item.kind) << item.text;
        EXPECT_EQ(resolved.host, item.host) << item.text;
        EXPECT_EQ(resolved.port, item.port) << item.text;
    }
    std::string canonical;
    EXPECT_TRUE(canonicalIpLiteral("10.0.0.1", canonical));
    EXPECT_FALSE(canonicalIpLiteral("10.0.0.1x", canonical));
    EXPECT_FALSE(canonicalIpLiteral("256.0.0.1", canonical));
    EXPECT_TRUE(validHeaderText("A: 1\r\nB: 2"));
    EXPECT_FALSE(validHeaderText("A: 1\r\nnot a header"));
}

} // namespace
} // namespace player
