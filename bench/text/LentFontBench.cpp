// Layout of a 2,000-character wrapped field in an embedded font, once with the font in the field's
// own movie and once lent by another movie of the player's chain, which every format looks up anew.
#include "RecordingPlayer.h"
#include "text/device/ECharFormat.h"
#include "text/field/EmbeddedFontDevice.h"
#include "text/field/RichEdit.h"
#include "tools/moviewriter/MovieScript.h"
#include "tools/moviewriter/MovieWriter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace displaytest;

const char* const kFont = R"(font sans version 3 name "DejaVu Sans"
  outlines /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "abcdefghijklmnopqrstuvwxyz ,."
end
)";

// A movie of the player at its level; with the font or without.
struct BenchMovie {
    ScriptPlayer movie;

    BenchMovie(RecordingPlayer& player, bool withFont, int32_t level) : movie(&player)
    {
        tools::MovieWriter writer;
        auto compression = tools::MovieWriter::Compression::None;
        std::string error;
        const std::string description = std::string("version 10\nstage 400 400\n") + (withFont ? kFont : "") + "showframe\n";
        if (!tools::MovieScript::parse(description, writer, compression, error))
            throw std::logic_error(error);
        movie.setLayer(level);
        movie.setLoadFlags(movie.loadFlags() | ScriptPlayer::ShownLikeRoot);
        deliver(movie, writer.build(compression));
    }
};

std::string prose()
{
    const std::string sentence = "the quick brown fox jumps over the lazy dog, and then it naps. ";
    std::string text;
    while (text.size() < 2000)
        text += sentence;
    text.resize(2000);
    return text;
}

// The field of the first movie, with the second one (when given) in the player's loader chain.
void layOut(benchmark::State& state, bool lent)
{
    RecordingPlayer player;
    BenchMovie fieldMovie(player, !lent, 0);
    std::unique_ptr<BenchMovie> lender = lent ? std::make_unique<BenchMovie>(player, true, 1) : nullptr;
    player.root = &fieldMovie.movie;
    player.levelChain = &fieldMovie.movie;
    player.loaderChain = lender ? &lender->movie : nullptr;

    text::RichEdit field(10);
    field.setDevice(new text::EmbeddedFontDevice(&field, &fieldMovie.movie));
    field.setFlag(text::RichEdit::kEmbedFonts, true);
    field.setFlag(text::RichEdit::kMultiline, true);
    field.setFlag(text::RichEdit::kWordWrap, true);
    text::ECharFormat format;
    format.set("DejaVu Sans", -240, 0, 0xff000000, field.swfVersion());
    field.setDefaultCharFormat(format);
    field.setBounds({0, 400 * 20, 0, 2000 * 20});
    const std::string text = prose();
    for (auto _ : state) {
        field.setText(text, false);
        benchmark::DoNotOptimize(field.lineCount());
    }
    if (field.lineCount() < 10 || field.line(0).width == 0)
        state.SkipWithError("the field was not laid out in the font");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_LayoutOf2000CharactersInTheFieldsOwnFont(benchmark::State& state)
{
    layOut(state, false);
}

void BM_LayoutOf2000CharactersInAFontAnotherMovieLends(benchmark::State& state)
{
    layOut(state, true);
}

BENCHMARK(BM_LayoutOf2000CharactersInTheFieldsOwnFont)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutOf2000CharactersInAFontAnotherMovieLends)->Unit(benchmark::kMicrosecond);

} // namespace
