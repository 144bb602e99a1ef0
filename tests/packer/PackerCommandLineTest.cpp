/*
 * Checks how the packer turns its command line into three operands: the source folder, the output
 * folder and the image's file name. splitOperands returns a result with ok(), value and error.
 * Accepted forms are compared whole with an expected Operands, and refused forms are matched by a
 * fragment of their error text. imagePath builds the image's path from the operands. On Windows,
 * splitCommandTail first cuts the whole command line into words, and those words then go through
 * splitOperands.
 */
#include "tools/packer/PackerCommandLine.h"

#include <gtest/gtest.h>

using namespace talvorn::pages;

// The same three operands must come out whether they arrive as one quoted string after /b, as
// three quoted or bare arguments, with the switch after them or in upper case; only blanks inside
// quotes survive.
TEST(PackerCommandLine, SplitsTheOperands) {
    // The output folder keeps its trailing slashes here; collapsing them is left to imagePath,
    // tested below.
    const Operands myWeb{"/home/u/My Web", "/tmp///", "Pages.bin"};
    const struct {
        const char *what;
        std::vector<std::string> args;
        Operands expected;
    } cases[] = {
        {"the utility's one argument", {"/b", R"("/home/u/My Web" "/tmp///" "Pages.bin")"}, myWeb},
        {"three quoted arguments", {"/b", R"("/home/u/My Web")", R"("/tmp///")", R"("Pages.bin")"},
         myWeb},
        {"three bare arguments", {"/b", "/home/u/My Web", "/tmp///", "Pages.bin"}, myWeb},
        {"no switch, upper-case switch", {R"("/home/u/My Web" "/tmp///" "Pages.bin")", "/B"},
         myWeb},
        {"blanks around and between", {"/b", R"(  "/home/u/My Web"   "/tmp///"	"Pages.bin" )"},
         myWeb},
        {"blanks inside the quotes stay", {"/b", R"(" lead" "trail/ " "Pages.bin")"},
         {" lead", "trail/ ", "Pages.bin"}},
        {"bare operands beside quoted ones", {"/b", R"("/home/u/My Web" /tmp/// Pages.bin)"},
         myWeb},
        {"a Windows form", {"/b", R"("C:\Web" "C:\Temp\//" "Pages.bin")"},
         {R"(C:\Web)", R"(C:\Temp\//)", "Pages.bin"}},
        {"a one-letter root folder, quoted", {"/b", R"("/w" "/t" "Pages.bin")"},
         {"/w", "/t", "Pages.bin"}},
    };
    // ASSERT ends the test at the first case that fails to split, since its value would then mean
    // nothing.
    for (const auto &c : cases) {
        const auto operands = splitOperands(c.args);
        ASSERT_TRUE(operands.ok()) << c.what << ": " << operands.error;
        EXPECT_EQ(operands.value, c.expected) << c.what;
    }
}

// Each reason is a fragment searched for in the error, so the wording around it may change. In
// "unterminated quote" the second quote closes just before Pages.bin, so the text right after that
// closing quote is what gets refused.
TEST(PackerCommandLine, RefusesMalformedCommandLines) {
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {"nothing", {}, "missing operand"},
        {"only the switch", {"/b"}, "missing operand"},
        {"two operands", {"/b", R"("/src" "/tmp///")"}, "missing operand"},
        {"unquoted one-argument form", {"/b", "/src /tmp/ Pages.bin"}, "missing operand"},
        {"four operands", {"/b", R"("/src" "/tmp///" "Pages.bin" "extra")"}, "too many operands"},
        {"unknown slash switch", {"/x", R"("/src" "/tmp///" "Pages.bin")"}, "unknown switch: /x"},
        {"unknown dash switch", {"--help"}, "unknown switch: --help"},
        {"unterminated quote", {"/b", R"("/src" "/tmp/// "Pages.bin")"}, "text after a closing"},
        {"quote left open", {"/b", R"("/src" "/tmp///" "Pages.bin)"}, "unterminated quote"},
        {"text after a quote", {"/b", R"("/src"x "/tmp///" "Pages.bin")"}, "text after a closing"},
        {"quote inside a bare operand", {"/b", R"(/sr"c" "/tmp///" "Pages.bin")"}, "quote inside"},
        {"empty source", {"/b", R"("" "/tmp///" "Pages.bin")"}, "empty operand"},
        {"empty bare argument", {"/b", "", "/tmp/", "Pages.bin"}, "empty operand"},
        {"image name with a folder", {"/b", R"("/src" "/tmp/" "../Pages.bin")"}, "plain file name"},
        {"image name dot-dot", {"/b", R"("/src" "/tmp/" "..")"}, "plain file name"},
        {"image name with a backslash", {"/b", R"("/src" "/tmp/" "a\b")"}, "plain file name"},
    };
    for (const auto &c : cases) {
        const auto operands = splitOperands(c.args);
        EXPECT_FALSE(operands.ok()) << c.what;
        EXPECT_NE(operands.error.find(c.reason), std::string::npos)
            << c.what << ": " << operands.error;
    }
}

// Every run of slashes collapses to one, the leading one too ("//tmp//My Temp//" gives "/tmp/My
// Temp/Pages.bin"), and a relative folder stays relative; generic_string shows forward slashes on
// every platform.
TEST(PackerCommandLine, ImagePathCollapsesDoubledSlashes) {
    const struct {
        std::string folder;
        std::string expected;
    } cases[] = {
        {"/tmp///", "/tmp/Pages.bin"},
        {"/tmp", "/tmp/Pages.bin"},
        {"//tmp//My Temp//", "/tmp/My Temp/Pages.bin"},
        {"out//", "out/Pages.bin"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(imagePath({"/src", c.folder, "Pages.bin"}).generic_string(), c.expected)
            << c.folder;
}

// On Windows the packer reads its command line whole: the words after the program's name,
// quotes kept, a backslash never an escape (a folder may end in one).
TEST(PackerCommandLine, WindowsCommandLineSplitsIntoWords) {
    // The program's name is dropped, even when quoted with blanks; a name whose quote never closes
    // swallows the whole line, so no words are left.
    const struct {
        const char *what;
        std::string line;
        std::vector<std::string> words;
    } cases[] = {
        {"the utility's command line",
         R"(C:\Prog\MPFS2.exe /b "C:\My Pages\" "C:\Temp\//" "Pages.bin")",
         {"/b", R"("C:\My Pages\")", R"("C:\Temp\//")", R"("Pages.bin")"}},
        {"a quoted program name with blanks",
         R"("C:\Users\A B\MPFS2.exe" /b "x" "y//" "Pages.bin")",
         {"/b", R"("x")", R"("y//")", R"("Pages.bin")"}},
        {"blanks and tabs between words", "MPFS2.exe \t /b   \"a b\"\t\"c\" ",
         {"/b", R"("a b")", R"("c")"}},
        {"a quote inside a word keeps the word together", R"(p.exe a"b c"d e)",
         {R"(a"b c"d)", "e"}},
        {"a quote left open runs to the end", R"(p.exe "a b)", {R"("a b)"}},
        {"nothing after the name", "MPFS2.exe", {}},
        {"an empty line", "", {}},
        {"a program name quoted but not closed", R"("C:\a b\p.exe /b)", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitCommandTail(c.line), c.words) << c.what;

    // The words of the utility's line give its operands, the trailing backslash kept.
    const auto operands = splitOperands(splitCommandTail(cases[0].line));
    // The expected operands show that the last test passes only when no backslash acts as an
    // escape.
    ASSERT_TRUE(operands.ok()) << operands.error;
    // "C:\My Pages\" keeps its final backslash: the backslash before the closing quote does not
    // escape it.
    EXPECT_EQ(operands.value, (Operands{R"(C:\My Pages\)", R"(C:\Temp\//)", "Pages.bin"}));
}
