/*
 * Holds the command-line tool's help text and recognises the arguments that ask for help or the
 * version. The printers write to the given stream and return 0, so main can return their result
 * directly as the exit code. The version line takes the display name and version from
 * ProductInfo's single instance.
 */
#include "CliHelp.h"

#include "App/ProductInfo.h"

#include <cstring>

namespace {

// Every command the tool runs has its line here, and every exit code main returns.
constexpr const char* HELP_TEXT =
    "Usage: vellumin-cli COMMAND ARGUMENT...\n"
    "Looks into, converts and exports Vellumin .art documents without a window or a\n"
    "display.\n"
    "\n"
    "Commands:\n"
    "  info FILE                    print a JSON summary of the document on standard\n"
    "                               output: header, pins, layers, element counts\n"
    "  convert IN OUT --format 0|1  rewrite IN as OUT with the canvas in blob format\n"
    "                               0 or 1 (header and pins as they are)\n"
    "  export FILE OUT [--width W] [--height H] [--dpi D] [--pins A-B] [--no-paper]\n"
    "                  [--type png|jpeg|psd]\n"
    "                               render every stroke (or one file per pin) as a\n"
    "                               PNG, JPEG or layered PSD image\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  a document could not be read, loaded, rendered or written (the reason is on\n"
    "     standard error)\n"
    "  2  the command line could not be used\n";

}  // namespace

bool isHelpOption(const char* argument)
{
    // Matches only whole arguments: "--help" or "-h" exactly, never prefixes or combined flags.
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

bool isVersionOption(const char* argument)
{
    return std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-V") == 0;
}

int printCliHelp(std::FILE* out)
{
    // The text already ends in a newline, so fputs adds nothing.
    std::fputs(HELP_TEXT, out);
    return 0;
}

int printCliVersion(std::FILE* out)
{
    // Prints one line, such as "vellumin-cli (Name) 1.2", with the name and version taken from
    // ProductInfo.
    std::fprintf(out, "vellumin-cli (%s) %s\n", ProductInfo::instance().displayName().c_str(),
                 ProductInfo::instance().version().c_str());
    return 0;
}
