// Vellumin: the program's entry.
#include "LinuxWindowLayer.h"
#include "App/CommandLine.h"
#include "App/Shell.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    // Help, the version and refusals need no window: answered before anything starts.
    const CommandLine line = readCommandLine(argc, argv);
    if (line.request != CommandLineRequest::Run) return answerCommandLine(line, stdout, stderr);

    // The window system, Qt and the shell see the program and the document alone; they
    // keep the array for the life of the process.
    static char programName[] = "vellumin";
    static std::string document = line.document;
    static char* arguments[] = {argc > 0 && argv[0] ? argv[0] : programName,
                                document.empty() ? nullptr : document.data(), nullptr};
    static LinuxWindowLayer window;
    setWindowLayer(&window);
    Shell shell(window);
    shell.setAfterCrash(line.crashedPid, line.crashReport);
    shell.run(document.empty() ? 1 : 2, arguments);
}
