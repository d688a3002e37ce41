#include "text/natives/FormatFontMetrics.h"

#include "text/natives/TextBlockObject.h"
#include "text/natives/TextEngineGlobals.h"
#include "text/natives/TextEngineLock.h"
#include "text/natives/TextScriptHost.h"

#include "fonts/core/FontFace.h"

#include <algorithm>

namespace text {

FormatFontMetrics FormatFontMetrics::of(TextScriptHost& host, const ElementFormatValues& format)
{
    TextEngineGuard guard(host.engineGlobals().lock());
    fonts::FontFace* face = TextBlockObject::resolveFontDescription(host, format.fontDescription);
    fonts::EngineError error = 0;
    const double u = std::max(fonts::FontFace::unitsPerEm(&error, face), 1);
    host.throwEngineError(error);
    const double s = format.fontSize;
    const fonts::FontBox box = face->boundingBox();
    const fonts::FontMetricPair strike = face->strikeoutMetrics();
    const fonts::FontMetricPair under = face->underlineMetrics();
    const fonts::ScriptOffsetMetrics sub = face->subscriptMetrics();
    const fonts::ScriptOffsetMetrics super = face->superscriptMetrics();
    return FormatFontMetrics{box.xMin / u * s,
                             -box.yMax / u * s,
                             (box.xMax - box.xMin) / u * s,
                             (box.yMax - box.yMin) / u * s,
                             -strike.position / u * s,
                             strike.size / u * s,
                             -under.position / u * s,
                             under.size / u * s,
                             sub.yOffset / u,
                             sub.ySize / u,
                             -super.yOffset / u,
                             super.ySize / u,
                             face->lineMetrics().lineGap / u * s};
}

} // namespace text
