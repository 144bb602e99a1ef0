#include "app/DesktopIntegration.h"

#include <gtest/gtest.h>

using namespace talvorn;

// The face the window's boxes, log and folder picker take, from what the system has. The
// Wine row is what a fresh prefix on a Debian host lists: no Windows face at all, and a
// serif family first, which Qt would otherwise fall back to.
TEST(WindowFontFace, ASansSerifFaceTheSystemHas) {
    struct Case {
        const char *system;
        QStringList installed;
        QString expected;
    } cases[] = {
        {"Windows", {"Arial", "Courier New", "Segoe UI", "Tahoma", "Times New Roman"}, "Segoe UI"},
        {"Windows without Segoe UI", {"Arial", "Tahoma", "Times New Roman"}, "Tahoma"},
        {"Wine on Debian",
         {"DejaVu Math TeX Gyre", "DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"},
         "DejaVu Sans"},
        {"names in other case", {"dejavu serif", "tahoma"}, "tahoma"},
        {"none known", {"Cantarell Serif", "Fira Sans Mono", "Ubuntu Sans"}, "Ubuntu Sans"},
        {"none sans-serif", {"DejaVu Serif", "Fixed Sans"}, ""},
        {"nothing", {}, ""},
    };
    const auto fixedPitch = [](const QString &family) { return family.startsWith("Fixed"); };
    for (const Case &c : cases)
        EXPECT_EQ(WindowFontFace(c.installed, fixedPitch), c.expected) << c.system;
}
