// MPFS2.exe: the page packer bundled with the utility, under the file name the utility starts.
// Usage: MPFS2.exe /b "<source folder>" "<output folder>" "<image name>"
#include "tools/packer/PackerRun.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    using namespace talvorn::pages;
    RunResult result;
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        result = runPacker(args);
    } catch (const std::exception &error) {
        result = {kExitFailure, error.what()};
    } catch (...) {
        result = {kExitFailure, "unexpected failure"};
    }
    if (result.exitCode != kExitSuccess)
        std::cerr << errorLine(result.error) << '\n';
    return result.exitCode;
}
