#pragma once

#include "protocol/ModuleSide.h"

namespace talvorn {

// The module's side of the download: a begin-image report empties the image, each data
// report adds its 32 bytes, the end-image report marks it complete.
const ModuleSide &DownloadModuleSide();

} // namespace talvorn
