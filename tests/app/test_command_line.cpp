// The program's command line: what each one asks for, and what the answers print.
#include "App/CommandLine.h"
#include "App/ProductInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Prepends a program path as the first argument so that readCommandLine sees the list as it would
// from a real launch. The vector is taken by value, so the caller's list is left unchanged.
CommandLine read(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "/usr/bin/vellumin");
    return readCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

// Holds one command line and the result expected from it. An empty document or problem means none
// is expected.
struct LineCase {
    std::vector<const char*> arguments;
    CommandLineRequest request;
    std::string document;
    std::string problem;
};

TEST(CommandLine, EachLineAsksForOneThing)
{
    using R = CommandLineRequest;
    const LineCase cases[] = {
        {{}, R::Run, "", ""},
        {{"drawing.art"}, R::Run, "drawing.art", ""},
        {{"/home/me/my drawing.art"}, R::Run, "/home/me/my drawing.art", ""},
        {{""}, R::Run, "", ""},                  // an empty argument: a new document, as before
        {{"-"}, R::Run, "-", ""},                // "-" alone is a name
        {{"--help"}, R::Help, "", ""},
        {{"-h"}, R::Help, "", ""},
        {{"--version"}, R::Version, "", ""},
        {{"-V"}, R::Version, "", ""},
        {{"drawing.art", "--help"}, R::Help, "", ""},  // options anywhere before "--"
        {{"--", "-odd name.art"}, R::Run, "-odd name.art", ""},
        {{"--", "--help"}, R::Run, "--help", ""},
        {{"--bogus"}, R::Refused, "", "unknown option '--bogus'"},
        {{"-x", "--help"}, R::Refused, "", "unknown option '-x'"},  // the first word that fails
        {{"-display", ":1"}, R::Refused, "", "unknown option '-display'"},
        {{"a.art", "b.art"}, R::Refused, "", "one document at a time: 'b.art' is one too many"},
        {{"--", "a.art", "b.art"}, R::Refused, "", "one document at a time: 'b.art' is one too many"},
        // The crash handler's restart: the crashed process and its report, then as usual.
        {{"--after-crash", "4242", "/tmp/crash-4242.txt"}, R::Run, "", ""},
        {{"--after-crash", "4242", "/tmp/crash.txt", "a.art"}, R::Run, "a.art", ""},
        {{"--after-crash", "x", "/tmp/crash.txt"}, R::Refused, "", "--after-crash needs a process id and a report"},
        {{"--after-crash", "4242"}, R::Refused, "", "--after-crash needs a process id and a report"},
    };
    // SCOPED_TRACE labels each failure with its arguments in brackets, for example "vellumin
    // [--bogus]", so that empty and spaced arguments stay visible.
    for (const LineCase& c : cases) {
        std::string shown;
        for (const char* argument : c.arguments) shown += std::string(" [") + argument + "]";
        SCOPED_TRACE("vellumin" + shown);
        CommandLine line = read(c.arguments);
        EXPECT_EQ(line.request, c.request);
        EXPECT_EQ(line.document, c.document);
        EXPECT_EQ(line.problem, c.problem);
        // Only successful --after-crash lines are checked for their crash details. Both such cases
        // use process 4242 and a report under /tmp/, so comparing the prefix covers both.
        if (c.request == R::Run && !c.arguments.empty() && std::string(c.arguments[0]) == "--after-crash") {
            EXPECT_EQ(line.crashedPid, 4242);
            EXPECT_EQ(line.crashReport.substr(0, 5), "/tmp/");
        }
    }
}

// What an answer writes to each stream, and its exit code.
struct Answer {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Writing leaves the position at the end of the file, so it is rewound before reading. The file is
// closed afterwards, so it must not be used again once this returns.
std::string contents(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    return text;
}

// Sends both streams to temporary files so that everything answerCommandLine prints can be
// compared as plain strings together with its exit code.
Answer answer(const CommandLine& line)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Answer result;
    result.exitCode = answerCommandLine(line, out, err);
    result.out = contents(out);
    result.err = contents(err);
    return result;
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputWithSuccess)
{
    Answer help = answer(read({"--help"}));
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    // rfind with a start of 0 only finds a match at position 0, so this checks that the help text
    // begins with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: vellumin [OPTION]... [DOCUMENT]\n", 0), 0u) << help.out;
    for (const char* named : {"--help", "--version", "--", "VELLUMIN_STARTUP_SCRIPT", "Exit status", "vellumin-cli"})
        EXPECT_NE(help.out.find(named), std::string::npos) << named;

    Answer version = answer(read({"--version"}));
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, "Vellumin Free " + ProductInfo::instance().version() + "\n");
    // Ties the printed version to the build-time VELLUMIN_VERSION, not to a fixed string in the
    // test.
    EXPECT_EQ(ProductInfo::instance().version(), VELLUMIN_VERSION);
}

TEST(CommandLine, RefusalNamesTheWordAndTheHelpOnStandardError)
{
    Answer refused = answer(read({"--frobnicate"}));
    // A refusal exits with 2 and writes nothing to standard output. Its message is the program
    // name, the problem and a pointer to --help.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "vellumin: unknown option '--frobnicate'\nTry 'vellumin --help' for more information.\n");
}

}  // namespace
