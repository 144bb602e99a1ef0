/*
 * Outside Windows the terminal already takes the output, and the platform's own font stays.
 */
#include "app/DesktopIntegration.h"

namespace talvorn {

bool ConnectToStartingConsole() {
    return true;
}

void ChooseWindowFont() {}

} // namespace talvorn
