#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "text/device/DeviceTextField.h"
#include "text/device/DeviceTextPlayer.h"
#include "text/device/EChar.h"
#include "text/natives/TextEngineGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text::testing {

// Points fontconfig at a private setup over the installed DejaVu and Liberation folders, before
// anything in the process initialises it.
void usePrivateFonts();

// A field with settable answers; the device scale maps twips to points.
class FakeField : public DeviceTextField
{
public:
    int32_t swfVersion() const override { return version; }
    int32_t textLanguage() const override { return language; }
    const display::ColorTransform& colorTransform() const override { return transform; }
    void setColorTransform(const display::ColorTransform& t) override { transform = t; }
    double toDeviceLength(double twips) const override { return twips / 20; }
    bool usesEmbeddedFonts() const override { return embedFonts; }
    int32_t rasterScale() const override { return scale; }
    double deviceScaleX() const override { return scaleX; }
    DeviceTextRenderer* gpuRenderer() override { return gpu; }
    const display::MATRIX& gpuMatrix() const override { return matrix; }

    int32_t version = 10;
    int32_t language = 0;
    display::ColorTransform transform;
    bool embedFonts = false;
    int32_t scale = 1;
    double scaleX = 1.0 / 20;
    DeviceTextRenderer* gpu = nullptr;
    display::MATRIX matrix;
};

class FakePlayer : public DeviceTextPlayer
{
public:
    bool isSwf8OrLater() const override { return swf8; }
    int32_t mainRasterScale() const override { return rasterScale; }
    bool rendersWithGpu() const override { return gpu; }
    TextEngineContext* textEngineContext() override { return engine; }

    bool swf8 = true;
    int32_t rasterScale = 1;
    bool gpu = false;
    TextEngineContext* engine = nullptr;
};

// The font engine on a heap of the test's own (private fonts), handed out by the player.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    fonts::EngineError error = 0;
    TextEngineGlobals globals;
    FakePlayer player;
};

std::vector<EChar> run(const std::u16string& text);

// The oracle of device text: FreeType's unhinted advances of the text in Liberation Sans at the
// size, in points, and the pixels its outlines touch drawn from (x, baseline): left, top, right,
// bottom (exclusive).
double freeTypeWidth(const std::u16string& text, double points);
std::vector<int32_t> freeTypeInkBox(const std::u16string& text, double points, double x, double baseline);

} // namespace text::testing
