#pragma once

#include <QString>

namespace talvorn::cli {

// The bash and zsh completion scripts, made from the option and command tables that the
// parser and --help use; the build writes them (talvorn_cli_docs), so a new option cannot
// reach --help without reaching the completions too.
QString BashCompletion();
QString ZshCompletion();

} // namespace talvorn::cli
