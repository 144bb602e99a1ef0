// MPFS2.exe: the page packer bundled with the utility, under the file name the utility starts.
// Usage: MPFS2.exe /b "<source folder>" "<output folder>" "<image name>"
#include "tools/packer/PackerPlatform.h"
#include "tools/packer/PackerRun.h"

#include <exception>
#include <iostream>

int main(int argc, char **argv) {
    using namespace talvorn::pages;
    RunResult result;
    try {
        result = runPacker(programArguments(argc, argv));
    } catch (const std::exception &error) {
        result = {kExitFailure, error.what()};
    } catch (...) {
        result = {kExitFailure, "unexpected failure"};
    }
    if (result.exitCode != kExitSuccess)
        std::cerr << errorLine(result.error) << '\n';
    return result.exitCode;
}
