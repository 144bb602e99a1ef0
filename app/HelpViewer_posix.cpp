#include "app/HelpViewer.h"

namespace talvorn {

// A CHM viewer program of the desktop's (xchm, kchmviewer).
std::unique_ptr<HelpViewer> systemHelpViewer() { return std::make_unique<ChmViewerProgram>(); }

} // namespace talvorn
