// The parameter file's lines, as ReadParamFile splits what it read (at most its read
// limit). No line holds a line break, there are never more lines than breaks plus one, and
// the lines written back read again as the same lines.

#include "persist/ParamFile.h"
#include "tests/fuzz/FuzzCheck.h"

#include <algorithm>

using namespace talvorn;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::size_t read = std::min<std::size_t>(size, ParamFileLayout::kReadLimit);
    const QByteArrayView bytes(data, qsizetype(read));
    const QStringList lines = SplitParamLines(bytes);
    const auto breaks =
        std::count_if(data, data + read, [](std::uint8_t c) { return c == '\r' || c == '\n'; });
    check(lines.size() <= breaks + 1);
    check(read > 0 || lines.isEmpty());
    for (const QString &line : lines)
        check(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
    check(SplitParamLines(JoinParamLines(lines)) == lines);
    return 0;
}
