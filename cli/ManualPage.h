#pragma once

#include <QString>

namespace talvorn::cli {

// The manual page: `page` (packaging/talvorn-cli.1.in) with its lists filled from the
// command and option tables: @SYNOPSIS@ (each command's usage), @COMMANDS@ (each
// command's paragraph) and @OPTIONS@ (each option's). A placeholder missing from `page`
// is an error the build reports, so the empty string is returned.
QString ManualPage(const QString &page);

// A usage line as roff, with option names and literal words in bold and the values to
// fill in in italics: "[-o FILE]" -> "[\fB\-o\fR \fIFILE\fR]".
QString UsageAsRoff(const QString &usage);

} // namespace talvorn::cli
