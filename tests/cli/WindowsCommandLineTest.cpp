#include "cli/WindowsCommandLine.h"

#include <gtest/gtest.h>

using namespace talvorn::cli;

namespace {

struct SplitCase {
    QString line;
    QStringList words;
};

} // namespace

// The system's rules, and the one exception: a quoted folder whose trailing backslash
// stands before its closing quote, as a .bat file writes "%~dp0site\".
TEST(WindowsCommandLine, SplitsByTheSystemsRulesAndKeepsAFoldersTrailingBackslash) {
    const std::vector<SplitCase> cases = {
        {R"(talvorn-cli.exe download "C:\Web Pages\site\")",
         {"talvorn-cli.exe", "download", R"(C:\Web Pages\site\)"}},
        {R"(talvorn-cli.exe pack "C:\Web Pages\site\" -o out.bin)",
         {"talvorn-cli.exe", "pack", R"(C:\Web Pages\site\)", "-o", "out.bin"}},
        {R"(x "\\server\share\site\" -q)", {"x", R"(\\server\share\site\)", "-q"}},
        {R"(x ".\site\")", {"x", R"(.\site\)"}},
        // A relative folder too: read as an escape, the quote would stay open to the end.
        {R"(talvorn-cli.exe pack "site\" -o "C:\t\out dir\b.bin")",
         {"talvorn-cli.exe", "pack", R"(site\)", "-o", R"(C:\t\out dir\b.bin)"}},
        {R"(x "Web Pages\")", {"x", R"(Web Pages\)"}},
        // Two backslashes before the quote were always one.
        {R"(x "C:\site\\")", {"x", R"(C:\site\)"}},
        // Not a path, or the quote is inside the word: the system's escaped quote.
        {R"(x --set "device-name=say \"hi\" now")", {"x", "--set", R"(device-name=say "hi" now)"}},
        {R"(x "C:\a\"b")", {"x", R"(C:\a"b)"}},
        {R"(x "a\" b")", {"x", R"(a" b)"}},
        // The program's name: quotes group, backslashes stay.
        {R"("C:\Program Files\talvorn\talvorn-cli.exe" list)",
         {R"(C:\Program Files\talvorn\talvorn-cli.exe)", "list"}},
        {R"(x a\\b "x y" "" "a""b")", {"x", R"(a\\b)", "x y", "", R"(a"b)"}},
        {"x\t a  \tb ", {"x", "a", "b"}},
        {"", {}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(SplitWindowsCommandLine(c.line), c.words);
    }
}
