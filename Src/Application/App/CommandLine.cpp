/*
 * Turns the program's arguments into one CommandLine value and answers the requests that need no
 * window. readCommandLine reads the arguments from left to right. A help, version or refusal
 * result is returned at once and drops whatever was read before it. Otherwise the loop ends in a
 * Run result carrying the document and any crash details. answerCommandLine then prints for Help,
 * Version or Refused and gives the exit code; for Run it prints nothing.
 */
#include "App/CommandLine.h"

#include "App/ProductInfo.h"
#include "CrashHandler.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* HELP_TEXT =
    "Usage: vellumin [OPTION]... [DOCUMENT]\n"
    "Draw on an unbounded canvas. Opens DOCUMENT (a .art file) when one is given,\n"
    "otherwise starts with a new, untitled canvas.\n"
    "\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "      --           end of the options: the next argument is the document,\n"
    "                   even when it starts with '-'\n"
    "\n"
    "Environment:\n"
    "  VELLUMIN_STARTUP_SCRIPT=FILE  console lines (for example \"bind\" lines)\n"
    "                                run once at start-up\n"
    "\n"
    "Exit status:\n"
    "  0  the program ended (also after an error it reported in a message box)\n"
    "  2  the command line could not be used\n"
    "\n"
    "Documents in the .art format can also be read and converted without a\n"
    "window: see vellumin-cli --help.\n";

bool isOption(const char* argument)
{
    // An empty argument stops at argument[0], so argument[1] is read only when at least one
    // character exists.
    return argument[0] == '-' && argument[1] != '\0';  // "-" alone is a name, as in other tools
}

// Builds a fresh value, so a document or crash details read earlier are dropped: "a.art --bogus"
// gives Refused with an empty document.
CommandLine answerOnly(CommandLineRequest request, std::string problem = {})
{
    CommandLine line;
    line.request = request;
    line.problem = std::move(problem);
    return line;
}

}  // namespace

CommandLine readCommandLine(int argc, const char* const* argv)
{
    CommandLine line;
    // Once set, every later argument is a document name, even a second "--": "-- --" makes "--"
    // the document.
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // A null entry ends the scan even before argc is reached.
        if (!argument) break;
        if (!optionsEnded && std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && isOption(argument)) {
            // The first of these options wins: "-V -h" answers Version. An unknown option before
            // it refuses first: "-x --help" is Refused.
            if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
                return answerOnly(CommandLineRequest::Help);
            if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-V") == 0)
                return answerOnly(CommandLineRequest::Version);
            // Given by the crash handler only, so not in the help.
            if (std::strcmp(argument, crash::AFTER_CRASH_OPTION) == 0) {
                char* end = nullptr;
                // The option needs two arguments after it; without them pid stays 0 and the option
                // is refused. Base 10 only: "12x" leaves end on 'x' and is refused, and so are "0"
                // and negative values.
                const long long pid = i + 2 < argc && argv[i + 1] ? std::strtoll(argv[i + 1], &end, 10) : 0;
                if (pid <= 0 || !end || *end != '\0' || !argv[i + 2] || !*argv[i + 2])
                    return answerOnly(CommandLineRequest::Refused,
                                      std::string(crash::AFTER_CRASH_OPTION) + " needs a process id and a report");
                line.crashedPid = pid;
                line.crashReport = argv[i + 2];
                // Skips the two values just used, so the report path is not taken as the document;
                // a repeated option overwrites the earlier values.
                i += 2;
                continue;
            }
            // X toolkit options (-display, -geometry) included: DISPLAY chooses the screen.
            return answerOnly(CommandLineRequest::Refused, std::string("unknown option '") + argument + "'");
        }
        // An empty argument starts a new document, as it always has.
        if (!*argument) continue;
        // A file manager starts one program per document; a second name on the command
        // line would be silently dropped, so it is refused instead.
        if (!line.document.empty())
            return answerOnly(CommandLineRequest::Refused,
                              std::string("one document at a time: '") + argument + "' is one too many");
        // Kept from the first name: "a.art b.art" is refused, naming b.art.
        line.document = argument;
    }
    return line;
}

int answerCommandLine(const CommandLine& line, std::FILE* out, std::FILE* err)
{
    // Run and Help both return 0, so the caller tells them apart by request, not by the result.
    switch (line.request) {
    case CommandLineRequest::Help:
        std::fputs(HELP_TEXT, out);
        return COMMAND_LINE_EXIT_OK;
    case CommandLineRequest::Version:
        std::fprintf(out, "%s %s\n", ProductInfo::instance().displayName().c_str(),
                     ProductInfo::instance().version().c_str());
        return COMMAND_LINE_EXIT_OK;
    case CommandLineRequest::Refused:
        std::fprintf(err, "vellumin: %s\nTry 'vellumin --help' for more information.\n", line.problem.c_str());
        return COMMAND_LINE_EXIT_USAGE;
    case CommandLineRequest::Run:
        break;
    }
    return COMMAND_LINE_EXIT_OK;
}
