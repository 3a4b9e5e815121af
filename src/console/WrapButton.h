#pragma once
// The console's buttons break their captions between words; the button
// itself is a family control that the About box uses as well.

#include "platform/controls/WrapButton.h"

namespace console {
using WrapButton = zol::WrapButton;
}
