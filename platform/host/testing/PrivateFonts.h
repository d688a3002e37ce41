#pragma once

namespace platform::host::testing {

// Points fontconfig at a private setup whose only font folders are the installed DejaVu and
// Liberation ones, so font tests see the same fonts on every machine. Call it before anything in
// the process initialises fontconfig; later calls do nothing. False when the setup cannot be written.
bool usePrivateFonts();

} // namespace platform::host::testing
