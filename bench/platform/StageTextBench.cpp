// A StageText's typing filter against the bare bitmap test it makes of every character, and the
// font and colour re-applied on a stage change against the 16.7 ms of a frame.
#include "api/natives/text/PlatformStageText.h"
#include "platform/ios/views/CTStageText.h"
#include "platform/ios/views/CTStageTextCntlr.h"
#include "platform/ios/views/RestrictMap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Entries final : platform::CTStageTextEntries {
    void editingBegan() override {}
    void editingEnded() override {}
    void textChanged() override {}
    bool keyboardActivating() override { return false; }
    void keyboardShown(const display::SRECT&) override {}
    void keyboardHidden(int32_t) override {}
    bool returnPressed() override { return false; }
    int32_t maxChars() const override { return 2000; }
    int32_t contentVersion() const override { return 15; }
};

struct Callback final : api::StageTextCallback {
    void onFocusIn(bool) override {}
    void onChange() override {}
    bool onSoftKeyboardActivating() override { return false; }
    void onSoftKeyboardActivate(const display::SRECT&) override {}
    void onSoftKeyboardDeactivate(const char*) override {}
    bool onKeyEvent(int32_t, int32_t, int32_t, bool) override { return false; }
    void onComplete() override {}
};

std::u16string paste()
{
    std::u16string text;
    for (int i = 0; i < 1000; ++i)
        text += char16_t(u'a' + i % 26);
    return text;
}

void pasteThroughTheTypingFilter(benchmark::State& state)
{
    Entries entries;
    platform::CTStageTextCntlr controller(entries, false);
    controller.setRestrictMap(std::make_unique<platform::RestrictMap>(u"a-z0-9", true));
    const std::u16string text = paste();
    for (auto _ : state)
        benchmark::DoNotOptimize(controller.shouldChangeTextInRange({0, 0}, text));
}
BENCHMARK(pasteThroughTheTypingFilter);

void pasteThroughABareBitmap(benchmark::State& state)
{
    std::vector<uint8_t> bits(8192, 0);
    for (char16_t c = u'a'; c <= u'z'; ++c)
        bits[c >> 3] |= uint8_t(1u << (c & 7));
    const std::u16string text = paste();
    for (auto _ : state) {
        bool allowed = true;
        for (char16_t c : text)
            allowed = allowed && (bits[c >> 3] & (1u << (c & 7)));
        benchmark::DoNotOptimize(allowed);
    }
}
BENCHMARK(pasteThroughABareBitmap);

void fontReappliedOnAStageChange(benchmark::State& state)
{
    Callback callback;
    platform::CTStageText text(nullptr, callback, false, 15);
    text.fontFamily = u"_sans";
    text.fontSize = 24;
    text.bold = true;
    for (auto _ : state)
        text.changed(api::PlatformStageText::Change::font);
}
BENCHMARK(fontReappliedOnAStageChange);

} // namespace
