// The message-box convention of the whole program, and the fatal exit.
#pragma once

#include "WindowLayer.h"

#include <cstdint>
#include <string>

class DocumentController;

// Shows a box of the kind (WindowLayer.h: MessageKind) owned by the main window when a
// controller is given, with the system arrow while it is open and the tool's cursor
// afterwards. A kind outside the four shows nothing and answers MessageAnswer::Other.
MessageAnswer showMessage(DocumentController* controller, const std::string& text, const std::string& caption,
                          MessageKind kind);
// The user-level refusal every part shows: a "Warning" box with OK.
void showWarning(DocumentController* controller, const std::string& text);

// Tells the user why the program stops, offers to save unsaved work, and ends the
// process with exit code 0. Never returns. Called again while its boxes are open (a
// path that does not ask fatalInProgress() first), it ends the process at once.
[[noreturn]] void fatal(DocumentController* controller, int32_t code);
// True from the moment fatal() starts: checks made while its boxes are open skip.
bool fatalInProgress();

// The program started again after a crash (CrashHandler.h): waits for the crashed
// process `crashedPid` to end, then asks whether to keep the crash report written at
// `report`. Yes moves it to the documents folder; No removes it. True when kept.
bool askAboutCrash(WindowLayer& window, int64_t crashedPid, const std::string& report);
