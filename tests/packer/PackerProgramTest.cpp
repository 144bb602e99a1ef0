// Runs the built MPFS2.exe the way the utility does: argv[1] "/b", argv[2] one operand string.
// On Windows PackerWindowsTest.cpp starts it through the utility's own starter.
#ifndef _WIN32
#include "PackerTestSupport.h"
#include "pagesimage/PagesImage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

// POSIX promises no header that declares environ; passing it to posix_spawn gives the packer this
// test's environment.
extern char **environ;

using namespace talvorn::pages;
using namespace talvorn::pages::test;
namespace fs = std::filesystem;

namespace {

// exitCode stays -1 when the packer cannot start, waitpid fails, or the packer ends without an
// exit status.
struct Finished {
    int exitCode = -1;
    std::string output;
    std::string errors;
};

// SetUp finds the packer through TALVORN_TEST_PROGRAM_DIR and builds a source tree with blanks in
// a folder name and a file name, a subfolder and an empty file; everything lives under m_temp's
// path.
class PackerProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const char *folder = std::getenv("TALVORN_TEST_PROGRAM_DIR");
        ASSERT_NE(folder, nullptr) << "TALVORN_TEST_PROGRAM_DIR names the folder of MPFS2.exe";
        m_packer = fs::path(folder) / "MPFS2.exe";
        ASSERT_TRUE(fs::is_regular_file(m_packer)) << m_packer;
        m_source = m_temp.path() / "My Web Pages";
        m_out = m_temp.path() / "out";
        fs::create_directories(m_out);
        writeFile(m_source / "index.htm", bytesOf("<html>home</html>"));
        writeFile(m_source / "css" / "site style.css", bytesOf("body{}"));
        writeFile(m_source / "empty.txt", {});
    }

    // The operand string exactly as the utility builds it from a folder and a temp folder.
    static std::string operandString(const fs::path &source, const fs::path &tempFolder) {
        // For source /t/My Web Pages and temp /t/out this gives "/t/My Web Pages" "/t/out///"
        // "Pages.bin": the added "/" and "//" make three slashes.
        return "\"" + source.string() + "\" \"" + tempFolder.string() + "/" + "//\" \"Pages.bin\"";
    }

    // The packer is spawned without a shell, so each string is exactly one argv entry, blanks and
    // quotes intact; pointers point into argv's strings, which must outlive the spawn.
    Finished run(const std::vector<std::string> &args) {
        std::vector<std::string> argv{m_packer.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char *> pointers;
        for (std::string &arg : argv)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);

        const fs::path stdoutFile = m_temp.path() / "stdout.txt";
        const fs::path stderrFile = m_temp.path() / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Output goes to files truncated each run and is read only after the packer has ended, so
        // nothing has to be drained while it runs.
        posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        // posix_spawn returns its error number rather than setting errno, so that number is what
        // the failure shows.
        const int spawned =
            posix_spawn(&pid, m_packer.c_str(), &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        Finished finished;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << m_packer << ": " << spawned;
            return finished;
        }
        int status = 0;
        // A packer ended by a signal leaves exitCode at -1, which fails every exit-code
        // expectation.
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            finished.exitCode = WEXITSTATUS(status);
        const auto out = readFile(stdoutFile);
        const auto err = readFile(stderrFile);
        finished.output.assign(out.begin(), out.end());
        finished.errors.assign(err.begin(), err.end());
        return finished;
    }

    // Sorted so the comparison does not depend on the directory's iteration order.
    std::vector<std::string> outputFolderNames() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(m_out))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder m_temp;
    fs::path m_packer;
    fs::path m_source;
    fs::path m_out;
};

} // namespace

TEST_F(PackerProgram, WritesThePagesOfAFolderWithBlanksInItsName) {
    const std::vector<PageFile> expected{{"css/site style.css", bytesOf("body{}")},
                                         {"empty.txt", {}},
                                         {"index.htm", bytesOf("<html>home</html>")}};
    // The one-string form the utility uses, and three separate arguments with a single trailing
    // slash.
    const std::vector<std::string> forms[] = {
        {"/b", operandString(m_source, m_out)},
        {"/b", m_source.string(), m_out.string() + "/", "Pages.bin"},
    };
    // The old bytes do not parse as an image, so a run that leaves Pages.bin untouched fails here.
    for (const auto &args : forms) {
        // A Pages.bin from an earlier run is replaced.
        writeFile(m_out / "Pages.bin", bytesOf("old image"));
        const Finished finished = run(args);
        EXPECT_EQ(finished.exitCode, 0) << finished.errors;
        EXPECT_EQ(finished.errors, "");
        EXPECT_EQ(finished.output, "");
        const auto files = parseImage(readFile(m_out / "Pages.bin"));
        ASSERT_TRUE(files.ok()) << files.error;
        EXPECT_EQ(files.value, expected);
        // The temporary file went into place; nothing else is left beside it.
        EXPECT_EQ(outputFolderNames(), std::vector<std::string>{"Pages.bin"});
    }
}

TEST_F(PackerProgram, FailureGivesOneLineAndNoImage) {
    const fs::path missing = m_temp.path() / "No Such Folder";
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string line;
        bool oldImageStays = false; // a wrong command line names no image file to remove
    } cases[] = {
        {"missing source folder", {"/b", operandString(missing, m_out)},
         "MPFS2: source folder not found: " + missing.string() + "\n"},
        {"newline in the folder name", {"/b", operandString(m_temp.path() / "a\nb", m_out)},
         "MPFS2: source folder not found: " + (m_temp.path() / "a?b").string() + "\n"},
        {"source folder is a file", {"/b", operandString(m_source / "index.htm", m_out)},
         "MPFS2: source folder is not a folder: " + (m_source / "index.htm").string() + "\n"},
        {"unknown switch", {"/q", operandString(m_source, m_out)}, "MPFS2: unknown switch: /q\n",
         true},
    };
    // Each failure must exit nonzero, print exactly its one line, and remove the old image unless
    // the command line itself was refused.
    for (const auto &c : cases) {
        // An image left by an earlier run must not pass for the result of this one.
        writeFile(m_out / "Pages.bin", bytesOf("old image"));
        const Finished finished = run(c.args);
        EXPECT_NE(finished.exitCode, 0) << c.what;
        EXPECT_EQ(finished.errors, c.line) << c.what;
        EXPECT_EQ(fs::exists(m_out / "Pages.bin"), c.oldImageStays) << c.what;
    }

    // The message names the output folder as it was given, three slashes included, and the packer
    // must not create it.
    const Finished noOutputFolder = run({"/b", operandString(m_source, missing)});
    EXPECT_NE(noOutputFolder.exitCode, 0);
    EXPECT_EQ(noOutputFolder.errors,
              "MPFS2: output folder not found: " + missing.string() + "///\n");
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(PackerProgram, FailedWriteLeavesNoTemporaryFile) {
    fs::remove(m_out / "Pages.bin");
    // With a folder in the way, the test expects exit code 1, a single line starting "cannot
    // write", the folder still there and no temporary file beside it.
    fs::create_directory(m_out / "Pages.bin"); // the rename into place fails
    const Finished finished = run({"/b", operandString(m_source, m_out)});
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_EQ(finished.errors.rfind("MPFS2: cannot write " + (m_out / "Pages.bin").string(), 0),
              0u)
        << finished.errors;
    EXPECT_EQ(std::count(finished.errors.begin(), finished.errors.end(), '\n'), 1);
    EXPECT_TRUE(fs::is_directory(m_out / "Pages.bin"));
    EXPECT_EQ(outputFolderNames(), std::vector<std::string>{"Pages.bin"});
}

#endif // _WIN32
