#pragma once

namespace talvorn {

// Names the application for the desktop: its name, version and the desktop file that
// gives it its icon. It sets no display name on purpose: Qt appends a display name to
// every window title the window system shows, and the main window's caption must read
// exactly as it is set.
void SetApplicationIdentity();

} // namespace talvorn
