#include "platform/host/uikit/ImageView.h"

namespace platform::ui {

ImageView::~ImageView() = default;

} // namespace platform::ui
