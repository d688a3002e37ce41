#include "display/ScriptPlayer.h"

#include <gtest/gtest.h>

#include <memory>

namespace player {
namespace {

TEST(MovieHandleTest, OneCountedHandlePerMovieOutlivesIt)
{
    auto movie = std::make_unique<display::ScriptPlayer>(nullptr);
    ScriptPlayerHandle* handle = movie->handle();
    EXPECT_EQ(movie->handle(), handle);
    EXPECT_EQ(handle->referenceCount, 1);
    EXPECT_EQ(handle->movie, movie.get());

    // A record that keeps the handle past the movie sees the movie gone.
    ++handle->referenceCount;
    movie.reset();
    EXPECT_EQ(handle->movie, nullptr);
    EXPECT_EQ(handle->referenceCount, 1);
    display::ScriptPlayer::releaseHandle(handle);
}

} // namespace
} // namespace player
