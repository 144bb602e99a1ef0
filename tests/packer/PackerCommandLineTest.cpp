#include "tools/packer/PackerCommandLine.h"

#include <gtest/gtest.h>

using namespace talvorn::pages;

TEST(PackerCommandLine, SplitsTheOperands) {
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
    for (const auto &c : cases) {
        const auto operands = splitOperands(c.args);
        ASSERT_TRUE(operands.ok()) << c.what << ": " << operands.error;
        EXPECT_EQ(operands.value, c.expected) << c.what;
    }
}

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
        EXPECT_EQ(imagePath({"/src", c.folder, "Pages.bin"}).string(), c.expected) << c.folder;
}
