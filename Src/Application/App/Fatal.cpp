#include "App/Fatal.h"

#include "Document/DocumentController.h"
#include "App/ErrorMessages.h"
#include "CrashHandler.h"
#include "Paths.h"
#include "Support/Processes.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr size_t FATAL_TEXT_LIMIT = 1024;
constexpr const char* CRASH_REPORT_ADDRESS = "https://vellumin.org/support";
constexpr int CRASHED_PROCESS_WAIT_MILLISECONDS = 5000;

std::atomic<bool> fatalFlag{false};

WindowLayer* layerFor(DocumentController* controller)
{
    return controller ? &controller->window() : windowLayer();
}

// The box itself, with the cursor rule every box follows.
MessageAnswer askWithCursor(DocumentController* controller, const std::string& text, const std::string& caption,
                            MessageIcon icon, bool yesNo, bool cancel)
{
    WindowLayer* window = layerFor(controller);
    if (!window) return MessageAnswer::Other;
    window->setCursor(CursorKind::Arrow);
    MessageAnswer answer = window->messageBox(controller != nullptr, text, caption, icon, yesNo, cancel);
    if (controller) controller->tools().restoreCursor();
    return answer;
}

std::string cut(std::string text)
{
    if (text.size() > FATAL_TEXT_LIMIT - 1) text.resize(FATAL_TEXT_LIMIT - 1);
    return text;
}

}  // namespace

MessageAnswer showMessage(DocumentController* controller, const std::string& text, const std::string& caption,
                          MessageKind kind)
{
    switch (kind) {
    case MessageKind::Plain: return askWithCursor(controller, text, caption, MessageIcon::NoIcon, false, false);
    case MessageKind::Warning: return askWithCursor(controller, text, caption, MessageIcon::Warning, false, false);
    case MessageKind::Question: return askWithCursor(controller, text, caption, MessageIcon::Question, true, false);
    case MessageKind::WarningYesNoCancel:
        return askWithCursor(controller, text, caption, MessageIcon::Warning, true, true);
    }
    return MessageAnswer::Other;
}

void showWarning(DocumentController* controller, const std::string& text)
{
    showMessage(controller, text, "Warning", MessageKind::Warning);
}

bool fatalInProgress() { return fatalFlag.load(); }

void fatal(DocumentController* controller, int32_t code)
{
    std::string text = cut(messageFor(code));
    // The terminal (or the session log) hears it too.
    std::fputs(text.c_str(), stderr);
    if (fatalFlag.exchange(true)) {
        // Reached from inside the first call's boxes: that call owns the user's work and
        // the exit; a second set of boxes (and a second rescue save) must not stack up.
        WindowLayer* window = layerFor(controller);
        if (window) window->exitProcess(0);
        std::exit(0);
    }
    // The process ends below; a window layer whose exit unwinds instead (the tests')
    // leaves the flag as it found it.
    struct Lowered {
        ~Lowered() { fatalFlag.store(false); }
    } lowerOnUnwind;
    if (!controller) {
        askWithCursor(nullptr, text, "Error Message", MessageIcon::Warning, false, false);
    } else if (controller->isClean()) {
        showMessage(controller, text, "Error Message", MessageKind::Warning);
    } else {
        text = cut(text + "\nAttempt to save changes to the canvas?");
        // Until the work is saved or the user declines: a rescue save that fails (an
        // unwritable folder, a full disk) asks again instead of losing the canvas.
        while (askWithCursor(controller, text, "Error Message", MessageIcon::Warning, true, false) ==
               MessageAnswer::Yes) {
            std::string path = controller->files().chooseSaveAsPath();
            if (path.empty()) break;
            if (controller->files().saveDocument(path)) break;
        }
    }
    if (controller) controller->markClean();
    WindowLayer* window = layerFor(controller);
    if (window) window->exitProcess(0);
    std::exit(0);
}

bool askAboutCrash(WindowLayer& window, int64_t crashedPid, const std::string& report)
{
    // The crashed process ends right after starting us; its recovery copy is complete
    // once it has gone.
    for (int waited = 0; crashedPid > 0 && waited < CRASHED_PROCESS_WAIT_MILLISECONDS; waited += 50) {
        if (!processRuns(crashedPid)) break;
        window.sleepMilliseconds(50);
    }
    const std::string text =
        std::string("Sorry, but Vellumin is terminating itself due to an unexpected problem.\r\n\r\n"
                    "Would you like to save crash dumps to your documents folder?\r\n\r\n"
                    "These can be included with a bug report to ") +
        CRASH_REPORT_ADDRESS + " to help us fix the problem.";
    window.setCursor(CursorKind::Arrow);
    const bool keep = window.messageBox(false, text, "Vellumin has crashed!", MessageIcon::Error, true, false) ==
                      MessageAnswer::Yes;
    std::error_code error;
    if (!keep || report.empty() || !std::filesystem::is_regular_file(report, error)) {
        if (!report.empty()) std::filesystem::remove(report, error);
        return false;
    }
    const std::string kept = crash::reportPath();
    paths::makeDirectories(paths::documentsDir());
    // A rename across file systems fails: then a copy.
    std::filesystem::rename(report, kept, error);
    if (error) {
        error.clear();
        std::filesystem::copy_file(report, kept, std::filesystem::copy_options::overwrite_existing, error);
        if (error) return false;
        std::filesystem::remove(report, error);
    }
    return true;
}
