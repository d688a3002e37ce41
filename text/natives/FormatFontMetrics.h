#pragma once

#include "text/natives/ContentElementView.h"

namespace text {

class TextScriptHost;

// The metrics of an element format's font at its size, as FontMetrics carries them: lengths in
// pixels, the sub- and superscript values in ems.
struct FormatFontMetrics
{
    double emBoxX, emBoxY, emBoxWidth, emBoxHeight;
    double strikethroughOffset, strikethroughThickness;
    double underlineOffset, underlineThickness;
    double subscriptOffset, subscriptScale;
    double superscriptOffset, superscriptScale;
    double lineGap;

    // Takes the engine; engine errors reach script through the host.
    static FormatFontMetrics of(TextScriptHost& host, const ElementFormatValues& format);
};

} // namespace text
