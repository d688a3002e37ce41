#pragma once

// Fonts and static texts of the text tests, as movie description lines.

namespace displaytest {

// Glyph "A" is a square half an em wide with a full-em advance: at 400 twips, 10 x 20 pixels, one
// glyph every 20 pixels.
inline constexpr const char* kSquareFont = R"(font boxes version 2 name "Boxes"
  glyph 65 advance 1024
  move 0 -1024
  line 512 0
  line 0 1024
  line -512 0
  line 0 -1024
  layout 1024 0 0
end
)";

// A clip "holder" at depth 1 holding two static texts of two glyphs each, "AB" and "BA", at depths 1
// and 2.
inline constexpr const char* kTwoStaticTexts = R"(
font tiny version 2 name "Tiny"
  glyph 66 advance 500
  move 0 0
  line 400 0
  line 0 -700
  glyph 65 advance 600
  move 0 0
  line 300 -700
  layout 900 200 10
end
text first bounds 0 4000 -400 2000
  run tiny 400 x 10 y 400 "AB"
end
text second bounds 0 4000 -400 2000
  run tiny 400 x 10 y 400 "BA"
end
sprite holder
  place first 1
  place second 2
  showframe
end
place holder 1 at 0 0
)";

} // namespace displaytest
