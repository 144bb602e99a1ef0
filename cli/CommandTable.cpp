/*
 * Builds the one table of commands and the lookups over it. Each entry holds a name of one or two
 * words, a summary, the --help text, a roff paragraph for the manual, the operands it takes, an
 * optional check, its handler, and whether it needs a module. A check looks at the parsed Options
 * and returns an empty string when they fit, or else the usage message to show. The table is built
 * once, on the first call of CommandTable, and callers keep pointers into it, such as
 * Options::command, for the rest of the run.
 */
#include "cli/CommandTable.h"

#include "cli/CliOptions.h"
#include "cli/ProvisioningPlan.h"
#include "config/ConfigBlockLayout.h"

namespace talvorn::cli {

// The handlers, one file each (ReadCommand.cpp, ...). A new command is its handler's line
// here, its entry below and its handler file: the parser, --help, help COMMAND, the manual
// page and the completions follow from the entry; an option of its own names its words.
int RunList(CommandRun &run);
// Each handler takes the shared CommandRun and returns the exit status that runCommand passes on,
// except that a 0 from a command needing a module becomes 4 when the simulated module's state was
// not kept.
int RunRead(CommandRun &run);
int RunWrite(CommandRun &run);
int RunDiff(CommandRun &run);
int RunTimeRead(CommandRun &run);
int RunTimeSet(CommandRun &run);
int RunDownload(CommandRun &run);
// pack and image list work on files alone: their entries do not set needsModule, so runCommand
// hands them the run without setting up any bus.
int RunPack(CommandRun &run);
int RunImageList(CommandRun &run);
int RunProvision(CommandRun &run);

namespace {

// The "-" of kStandardStream as a QLatin1String, so each check can compare an option's value with
// it directly.
const QLatin1String kStandard(kStandardStream);

// Shared by the help of write and diff. The four text limits come from ConfigBlockLayout and fill
// %1 to %4 in the order of the arg calls, so a limit changed there changes the help with it.
QString fieldsText() {
    using namespace ConfigBlockLayout;
    return QStringLiteral(
               "Fields: ip, gateway, submask (four numbers 0 to 255 with dots, as 192.168.0.20),\n"
               "http-port (1 to 65534), dhcp, protected-password, all-password (on/off,\n"
               "yes/no, true/false, 1/0), and the texts device-name (at most %1 bytes),\n"
               "ethernet-name (%2), user-name (%3) and password (%4). The module stores text\n"
               "in Windows-1252, one byte a character; a text holding any other character is\n"
               "refused, naming the field and the character.\n")
        .arg(kDeviceNameLongest)
        .arg(kEthernetNameLongest)
        .arg(kHTTPUserNameLongest)
        .arg(kHTTPPasswordLongest);
}

// Both time commands show this one text, so help for either names both forms. The years 2000 to
// 2255 here are repeated in time set's manual paragraph.
const QString kTimeUsage =
    QStringLiteral("Usage: talvorn-cli time read [options]\n"
                   "       talvorn-cli time set [--at \"YYYY-MM-DD HH:MM:SS\"] [options]\n\n"
                   "Reads the module's clock, or sets it and prints what the module then reports,\n"
                   "as YYYY-MM-DD HH:MM:SS. The module's clock holds the years 2000 to 2255.\n");

// write and diff: a file, a plan or a --set; standard input once at most.
QString checkRecordSources(const Options &o) {
    // The command's own name goes into the message, which lets write and diff share this check:
    // with no FILE, no --set and no --plan, diff is told "diff needs FILE.dat, ...".
    const QString name = CommandName(o.command);
    if (o.inputFile.isEmpty() && o.settings.isEmpty() && o.planFile.isEmpty())
        return QStringLiteral("%1 needs FILE.dat, FILE.json or --set FIELD=VALUE, or "
                              "--plan FILE.csv")
            .arg(name);
    // One source may be "-" and the other a file, as in write - --plan rows.csv; both "-" would
    // ask standard input for two files.
    if (o.inputFile == kStandard && o.planFile == kStandard)
        return QStringLiteral("only one of FILE and --plan can be standard input");
    // An empty string is the pass.
    return {};
}

// FindCommand, CommandGroups and any other walk of the table meet the entries in this order. Each
// entry sets its members by designated initializer, so a member left out keeps CommandInfo's
// default; help, for one, sets no handler and no usage.
std::vector<CommandInfo> makeTable() {
    // The configuration-file operand, the same for write, diff and provision.
    const Operands configFile{OperandKind::ConfigFile, 0, 1, QStringLiteral("file")};
    // write's usage fills %1 with kMaxJsonConfigSize, 64 * 1024 = 65536, the same number its
    // manual paragraph spells out, and takes its plan limit from kMaxPlanSize. The help entry has
    // no handler; runCommand answers help before it looks for one.
    return {
        {
            .name = QStringLiteral("list"),
            .summary = QStringLiteral("the modules attached"),
            .usage = QStringLiteral(
                "Usage: talvorn-cli list [--json] [--watch] [options]\n\n"
                "Lists every TALVORN module attached: its device path, its revision and what\n"
                "that means (running, program-mode, other) and, for a module that is not in\n"
                "program mode, its appware version and serial number from a start exchange.\n"
                "Exits with 2 when there is none. --json prints one JSON array of objects\n"
                "(device, revision, state, serial, appware).\n\n"
                "--watch goes on until Ctrl-C (exit 0): one line for each module attached,\n"
                "then one as each module comes or goes, \"+ SERIAL PATH\" or \"- SERIAL PATH\"\n"
                "(SERIAL is - for a module that has not said it, one in program mode); with\n"
                "--json one object a line instead (event, device, revision, state, serial,\n"
                "appware).\n"),
            .manual = R"roff(Every module attached, one a line: device path, revision, state
.RB ( running ", " program-mode " or " other )
and, for a module not in program mode, its serial number and appware version from a
start exchange. A header line comes first. Exits with 2 when there is none.
.B \-\-watch
goes on until Ctrl-C or SIGTERM (exit status 0): a line for each module attached,
then one as each module comes or goes,
.RI "+ " "SERIAL PATH"
or
.RI "\- " "SERIAL PATH"
.RI ( SERIAL
is \- for a module in program mode or one that has not said it), for a script that
waits on a bench; with
.B \-\-json
one object a line (event
.BR added " or " removed ,
device, revision, state, serial, appware).)roff",
            .handler = RunList,
            .needsModule = true,
        },
        {
            .name = QStringLiteral("read"),
            .summary = QStringLiteral("the configuration, MAC address, version and serial number"),
            .usage = QStringLiteral(
                "Usage: talvorn-cli read [-o FILE] [--format dat|json] [--json] [options]\n\n"
                "Reads the module's configuration, MAC address, appware version and serial\n"
                "number and prints them as aligned text, one field a line; --json prints one\n"
                "JSON object instead, which 'write' takes back. -o also saves the\n"
                "configuration: the 168-byte .dat file the window saves, or JSON for a name\n"
                "ending in .json; the old file stays whole when saving fails.\n"),
            .manual =
                R"roff(The configuration, MAC address, appware version and serial number, one field a line.
.B \-o
.I FILE
also saves the configuration: the 168-byte
.I .dat
file the window saves or, for a name ending in
.IR .json ,
the JSON that
.B read \-\-json
prints;
.B \-\-format dat|json
overrides the name.
.B \-o \-
writes it to standard output. A file is written atomically: a failed save leaves
the old file whole.)roff",
            .check =
                [](const Options &o) {
                    // --format only picks the form of -o's file, so on its own it has nothing to
                    // act on: read --format json with no -o is refused here.
                    if (o.format && o.outputFile.isEmpty())
                        return QStringLiteral(
                            "--format is the form of -o's file: give -o FILE too");
                    // The configuration from -o - and the JSON result from --json would both go to
                    // standard output. -o file.json together with --json passes.
                    if (o.json && o.outputFile == kStandard)
                        return QStringLiteral(
                            "-o - and --json both print to standard output: pick one");
                    // Anything else passes, -o - on its own among them.
                    return QString();
                },
            .handler = RunRead,
            .needsModule = true,
        },
        {
            .name = QStringLiteral("write"),
            .summary = QStringLiteral("write a configuration (.dat, JSON, --set or --plan)"),
            .usage =
                QStringLiteral(
                    "Usage: talvorn-cli write [FILE.dat | FILE.json | -] [--plan FILE.csv]\n"
                    "                         [--set FIELD=VALUE ...] [--verify] [options]\n\n"
                    "Writes a configuration to the module: from a .dat file the window saved or\n"
                    "from JSON as 'read --json' prints it (told apart by their content; '-' reads\n"
                    "standard input), then the plan's row for the module, then each --set. "
                    "Without\n"
                    "a file, and for every field a JSON file does not name, the module's own "
                    "values\n"
                    "are read first and kept. A .dat file that is not the 168 bytes the window\n"
                    "saves (a 36-byte header and the 132-byte record) is refused, and so is a\n"
                    "JSON file over %1 bytes. The record is checked as the window checks it\n"
                    "before anything is sent.\n\n")
                    .arg(kMaxJsonConfigSize) +
                fieldsText() +
                QStringLiteral(
                    "\nA plan is a CSV file (comma-separated, UTF-8, quotes as in RFC 4180) whose\n"
                    "first row names the columns: 'serial' and any of the fields. Blank lines and\n"
                    "lines starting with # are skipped; an empty cell leaves its field alone.\n"
                    "A plan holds at most %1 bytes (4 MiB). Save a plan from a spreadsheet as\n"
                    "\"CSV UTF-8 (comma delimited)\"; a file separated by semicolons or in another\n"
                    "encoding is refused.\n")
                    .arg(kMaxPlanSize),
            .manual = R"roff(Writes a configuration: that of
.I FILE.dat
(a file the window saved) or
.I FILE.json
(as
.B read \-\-json
prints it), told apart by their content;
.B \-
reads the file from standard input. Without a file, or with a JSON file, the
module's own configuration is read first: without a file it is the starting point,
and every field a JSON file does not name keeps the module's value. Then the row of the plan for the module's serial number
.RB ( \-\-plan )
and each
.B \-\-set
are applied, in that order. A
.I .dat
file that is not exactly what the window saves (168 bytes: a 36-byte header and the
132-byte record; format version 1 or 2) is refused, and so is a JSON file that names a key twice or is over 65536 bytes (64 KiB).
The record passes the window's checks, with the window's messages, before anything is
sent; an address also names which of its four numbers is wrong and why.
.B \-\-verify
reads it back and compares field by field.)roff",
            .operands = configFile,
            .check = checkRecordSources,
            .handler = RunWrite,
            .needsModule = true,
        },
        {
            .name = QStringLiteral("diff"),
            .summary = QStringLiteral("what a write would change, field by field"),
            .usage =
                QStringLiteral(
                    "Usage: talvorn-cli diff [FILE.dat | FILE.json | -] [--plan FILE.csv]\n"
                    "                        [--set FIELD=VALUE ...] [options]\n\n"
                    "Reads the module and prints, one line a field, what 'write' with the same\n"
                    "arguments would change (field: module -> new, texts in quotes), comparing\n"
                    "the values the write would store; sends nothing but the read.\n"
                    "Exit status 0 when nothing would change, 7 when something would, 1 when\n"
                    "the write's checks would refuse the record.\n\n") +
                fieldsText(),
            .manual = R"roff(Reads the module and prints, one line a field,
.RI \(dq field ": " module " \-> " new \(dq
for each field that
.B write
with the same arguments would change, texts in double quotes (so an empty one or
blanks around one show). The values compared are those the write would store, so
192.168.001.050 is no change from 192.168.1.50. Nothing is sent but the read. Exit status 0
when nothing would change, 7 when something would, and 1, with the window's messages,
when the write's checks would refuse the record.)roff",
            .operands = configFile,
            .check = checkRecordSources,
            .handler = RunDiff,
            .needsModule = true,
        },
        {
            .name = QStringLiteral("time read"),
            .summary = QStringLiteral("the module's clock"),
            .usage = kTimeUsage,
            .manual = R"roff(The module's clock, as YYYY-MM-DD HH:MM:SS.)roff",
            .handler = RunTimeRead,
            .needsModule = true,
        },
        {
            .name = QStringLiteral("time set"),
            .summary = QStringLiteral("set the module's clock"),
            .usage = kTimeUsage,
            .manual =
                R"roff(Sets the module's clock to this computer's clock, or to the local time given with
.BR \-\-at ,
and prints what the module then reports. The module's clock holds the years 2000 to
2255; a time outside them is refused before anything is sent.)roff",
            .handler = RunTimeSet,
            .needsModule = true,
        },
        {
            .name = QStringLiteral("download"),
            .summary = QStringLiteral("pack a folder of web pages and download the image"),
            .usage = QStringLiteral(
                "Usage: talvorn-cli download (FOLDER | --image FILE) [options]\n\n"
                "Packs FOLDER with the bundled packer, as the window does, or takes a packed\n"
                "image FILE, checks the image (not empty, at most 131000 bytes) before the module\n"
                "is touched, and downloads it. A folder with no files is refused. On a terminal\n"
                "a progress bar on standard error shows bytes, percent, rate and time left; in a\n"
                "pipe there is none.\n"),
            .manual = R"roff(Packs
.I FOLDER
with the bundled packer MPFS2.exe exactly as the window does (or takes the packed
image
.IR FILE ),
checks the folder (it exists and holds at least one file) and the image (not empty,
at most 131000 bytes, and for
.B \-\-image
a well-formed image of the bundled packer, as
.B image list
checks it) before any module is touched, and downloads it. On a terminal
a progress bar on standard error shows bytes, percent, rate and time left; when
standard error is not a terminal there is none.)roff",
            .operands = {OperandKind::Folder, 0, 1, QStringLiteral("folder")},
            .check =
                [](const Options &o) {
                    // True when both are empty or both are given, the two refused cases. download
                    // site/ passes; download with neither, or with both site/ and --image
                    // page.bin, is told to pick one.
                    return o.folder.isEmpty() == o.imageFile.isEmpty()
                               ? QStringLiteral(
                                     "download needs a FOLDER or --image FILE (one of them)")
                               : QString();
                },
            .handler = RunDownload,
            .needsModule = true,
        },
        {
            .name = QStringLiteral("provision"),
            .summary = QStringLiteral("configure every module attached at once"),
            .usage = QStringLiteral(
                "Usage: talvorn-cli provision [FILE.dat | FILE.json | -] [--plan FILE.csv]\n"
                "                             [--set FIELD=VALUE ...] [--verify]\n"
                "                             [--pages FOLDER | --image FILE] [--clock]\n"
                "                             [--report FILE] [--watch [--count N]] [options]\n\n"
                "Gives every module attached (or the one --device or --serial picks) what\n"
                "'write' with the same sources writes, then the pages ('download'), then the\n"
                "clock ('time set'), every module at once on a link of its own. Every module's\n"
                "record and the image are checked before anything is written to any module;\n"
                "only start reports go out first, to learn the serial numbers. A module that\n"
                "fails fails alone. On a terminal a table on standard error shows each\n"
                "module's step, progress and outcome; in a pipe there is a line for each\n"
                "event. Standard output ends with a summary, a line a module. Exit status 0\n"
                "when every module is done (or skipped as done in --report), 8 when some\n"
                "failed. --report appends a JSON line for each module as it ends (time,\n"
                "serial, mac, revision, device, fields, image size and sha256, clock,\n"
                "verified, outcome, message); a run given the same report skips the modules\n"
                "it shows as done. Ctrl-C or SIGTERM stops each module after its current\n"
                "exchange, and the summary says what each one holds. --watch goes on: each\n"
                "module plugged in later is checked and provisioned too, once, until Ctrl-C or\n"
                "--count N modules have ended.\n"),
            .manual = R"roff(Every module attached, or the one
.B \-\-device
or
.B \-\-serial
picks, is given at once, each on a link and a thread of its own: the configuration
.B write
with the same sources writes
.RB ( \-\-verify
as write's), the pages of
.B \-\-pages
.I FOLDER
or
.B \-\-image
.IR FILE ,
and with
.B \-\-clock
this computer's time. Every module's record and the image are checked before anything
is written to any module: only the start reports that learn the serial numbers go out
first. A module that fails (program mode, no answer, unplugged, in use, a difference
found by
.BR \-\-verify )
fails alone. On a terminal a table on standard error shows each module's step,
progress and outcome; otherwise a line for each event. A summary, one line a module,
ends standard output. Ctrl-C or SIGTERM stops each module after its current exchange
and says what each holds.
.B \-\-report
.I FILE
appends one JSON object a line for each module as it ends; a run given the same
report skips the modules it shows as done.
.B \-\-watch
goes on after the modules attached at the start: each module plugged in later is
checked and provisioned too, once in the run, until Ctrl-C or until
.B \-\-count
.I N
modules have ended.)roff",
            .operands = configFile,
            .check =
                [](const Options &o) {
                    // The checks run in this order and the first that fails gives the message. So
                    // provision --json with both --pages and --image reports the pages clash, not
                    // the --json one.
                    if (!o.folder.isEmpty() && !o.imageFile.isEmpty())
                        return QStringLiteral("provision takes --pages FOLDER or --image FILE, "
                                              "not both");
                    // A configuration is written when any of FILE, --set or --plan is given; the
                    // pages and the clock do not count as one.
                    const bool record =
                        !o.inputFile.isEmpty() || !o.settings.isEmpty() || !o.planFile.isEmpty();
                    // With no configuration, no pages and no --clock there is nothing to give any
                    // module, so a bare provision is refused.
                    if (!record && o.folder.isEmpty() && o.imageFile.isEmpty() && !o.clock)
                        return QStringLiteral(
                            "provision needs something to give: FILE.dat, FILE.json, --set or "
                            "--plan, --pages FOLDER or --image FILE, or --clock");
                    // --verify compares the configuration read back with the one written, so with
                    // only --pages or --clock it has nothing to compare.
                    if (o.verify && !record)
                        return QStringLiteral("--verify checks a configuration written: give "
                                              "FILE, --set or --plan too");
                    // The same rule as checkRecordSources for write and diff, repeated here
                    // because provision has a check of its own.
                    if (o.inputFile == kStandard && o.planFile == kStandard)
                        return QStringLiteral("only one of FILE and --plan can be standard input");
                    // --json is an option of every command, so provision has to refuse it itself;
                    // its per-module results go to --report instead.
                    if (o.json)
                        return QStringLiteral("provision prints a summary; --report FILE gives "
                                              "each module's result as JSON");
                    // --wait would hold until a module appears, but provision takes those attached
                    // when it starts, and --watch covers later ones.
                    if (o.wait)
                        return QStringLiteral("provision takes the modules attached now; "
                                              "--watch takes the ones plugged in later too");
                    // A count of 0 means no limit, so --count 0 without --watch passes. Any other
                    // count needs --watch, as in --watch --count 5.
                    if (o.count && !o.watch)
                        return QStringLiteral("--count ends a --watch: give --watch too");
                    return QString();
                },
            .handler = RunProvision,
            .needsModule = true,
        },
        {
            .name = QStringLiteral("pack"),
            .summary = QStringLiteral("pack a folder into an image file, with no module"),
            .usage = QStringLiteral(
                "Usage: talvorn-cli pack FOLDER -o FILE [options]\n\n"
                "Packs FOLDER into the image FILE exactly as 'download FOLDER' would, with the\n"
                "same packer and the same checks (a folder with no files, an image over 131000\n"
                "bytes), without any module. 'download --image FILE' sends it later.\n"),
            .manual = R"roff(Packs
.I FOLDER
into the image
.I FILE
exactly as
.B download
would, with the same checks, and without any module;
.B download \-\-image
.I FILE
sends it later.)roff",
            .operands = {OperandKind::Folder, 1, 1, QStringLiteral("folder"),
                         QStringLiteral("a FOLDER and -o FILE")},
            .check =
                [](const Options &o) {
                    // pack always writes a file, so -o is required even with FOLDER given: pack
                    // site/ on its own is refused.
                    if (o.outputFile.isEmpty())
                        return QStringLiteral("pack needs a FOLDER and -o FILE");
                    // An image goes only to a named file; "-" is read's way to print to standard
                    // output and is refused here.
                    if (o.outputFile == kStandard)
                        return QStringLiteral("pack writes an image file: -o - is for read");
                    // A FOLDER and a named -o FILE pass.
                    return QString();
                },
            .handler = RunPack,
        },
        {
            .name = QStringLiteral("image list"),
            .summary = QStringLiteral("the files inside an image file and their sizes"),
            .usage = QStringLiteral(
                "Usage: talvorn-cli image list FILE [--json] [options]\n\n"
                "Lists the files inside a packed image with their sizes in bytes, in the image's\n"
                "order, and the image's total size. An image that is not whole and well formed\n"
                "is refused.\n"),
            .manual = R"roff(The files inside an image
.I FILE
with their sizes in bytes, in the image's order, and the image's size. An image
that is not whole and well formed is refused.)roff",
            .operands = {OperandKind::ImageFile, 1, 1, QStringLiteral("file"),
                         QStringLiteral("an image FILE")},
            .handler = RunImageList,
        },
        {
            .name = QLatin1String(kHelpCommand),
            .summary = QStringLiteral("help on a command"),
            .manual = R"roff(The help of a
.IR COMMAND ,
or of the program.)roff",
            .operands = {OperandKind::CommandName, 0, 1, QStringLiteral("command")},
        },
    };
}

} // namespace

// A function-local static, built on the first call; the language runs that initialisation once,
// even with concurrent callers. The vector is never changed afterwards, so pointers to its entries
// stay valid until the program ends.
const std::vector<CommandInfo> &CommandTable() {
    static const std::vector<CommandInfo> table = makeTable();
    return table;
}

// Matches the whole name exactly and case-sensitively. "time read" finds its entry; "time", "Time
// read" or two spaces between the words find none, so a caller joining two words must use a single
// space.
const CommandInfo *FindCommand(const QString &words) {
    for (const CommandInfo &info : CommandTable())
        if (info.name == words)
            return &info;
    // Null for any other text, the empty one included.
    return nullptr;
}

// No command is not help, so a null pointer gives false. The name is compared with kHelpCommand,
// the same text the help entry takes as its name.
bool IsHelp(const CommandInfo *command) {
    return command && command->name == QLatin1String(kHelpCommand);
}

// Null gives an empty string, so a check can put its command's name in a message without testing
// for a command first.
QString CommandName(const CommandInfo *command) {
    return command ? command->name : QString();
}

// The first words of the two-word names, each once and in table order: time read and time set give
// "time", and image list gives "image", so the result is time, image.
QStringList CommandGroups() {
    QStringList groups;
    // indexOf gives -1 for a one-word name, which space > 0 skips; a name beginning with a space
    // would be skipped too.
    for (const CommandInfo &info : CommandTable())
        if (const qsizetype space = info.name.indexOf(QLatin1Char(' ')); space > 0)
            if (const QString first = info.name.left(space); !groups.contains(first))
                groups << first;
    return groups;
}

} // namespace talvorn::cli
