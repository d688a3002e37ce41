#include "player/core/LegacyRuntime.h"

#include "legacy/ScriptObject.h"
#include "player/DateTimeSource.h"

namespace player {

LegacyRuntime::LegacyRuntime(LegacyStage& stage, int rootVersion)
    : timeSource(&DateTimeSource::system()),
      context_(std::make_unique<legacy::LegacyContext>(rootVersion)),
      stage_(stage),
      versionMovieVersion_(rootVersion)
{
}

LegacyRuntime::~LegacyRuntime() = default;

void LegacyRuntime::setVersionMovieVersion(int version)
{
    versionMovieVersion_ = version;
    context_->setContentVersion(version);
}

}  // namespace player
