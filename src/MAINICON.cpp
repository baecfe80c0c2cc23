// SPDX-License-Identifier: MIT
// The program's icon: a crescent moon, 32 x 32 in 16 colours or fewer.
#include "platform/vcl/Resources.h"

#include "src/MAINICON.xpm"

namespace {
const TIconResource mainIcon("MAINICON", MAINICON_xpm);
}  // namespace
