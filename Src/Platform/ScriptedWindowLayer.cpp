#include "ScriptedWindowLayer.h"

bool ScriptedWindowLayer::createWindow(const WindowRect& rect, bool maximise)
{
    // A failed creation leaves placed, maximised and windowMade unchanged, so hasWindow stays
    // false.
    if (windowCreationFails) return false;
    placed = rect;
    maximised = maximise;
    windowMade = true;
    return true;
}

MessageAnswer ScriptedWindowLayer::messageBox(bool owned, const std::string& text, const std::string& caption,
                                              MessageIcon icon, bool yesNo, bool cancel)
{
    // Stores the cursor current at call time, so a test can check which cursor the box opened
    // over.
    messages.push_back({owned, text, caption, icon, yesNo, cancel, cursor});
    // Runs after the box is recorded and before any answer is taken, so the hook already sees this
    // box in messages.
    if (whileMessageShown) whileMessageShown();
    // With no scripted answer, a yes/no box returns Other and any other box returns Ok.
    if (messageAnswers.empty()) return yesNo ? MessageAnswer::Other : MessageAnswer::Ok;
    MessageAnswer answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

std::string ScriptedWindowLayer::nextFileAnswer(bool save, const FileDialogRequest& request)
{
    fileDialogs.push_back({save, request});
    // An empty return is the "nothing chosen" answer; the request is still recorded.
    if (fileAnswers.empty()) return {};
    std::string answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

std::string ScriptedWindowLayer::chooseOpenPath(const FileDialogRequest& request) { return nextFileAnswer(false, request); }

std::string ScriptedWindowLayer::chooseSavePath(const FileDialogRequest& request) { return nextFileAnswer(true, request); }

std::optional<std::string> ScriptedWindowLayer::askText(const TextEntryRequest& request)
{
    textRequests.push_back(request);
    if (textAnswers.empty()) return std::nullopt;
    std::optional<std::string> answer = textAnswers.front();
    textAnswers.pop_front();
    return answer;
}

std::optional<PreferenceChoices> ScriptedWindowLayer::askPreferences(const PreferenceChoices& current)
{
    preferencesShown.push_back(current);
    if (preferencesAnswers.empty()) return std::nullopt;
    auto answer = std::move(preferencesAnswers.front());
    preferencesAnswers.pop_front();
    // An empty function in the queue is still used up and acts as Cancel.
    return answer ? answer(current) : std::nullopt;
}

std::optional<float> ScriptedWindowLayer::askGlobalPenScale(float current, const std::function<void(float)>& apply)
{
    penScaleShown.push_back(current);
    if (penScaleAnswers.empty()) return std::nullopt;
    auto answer = std::move(penScaleAnswers.front());
    penScaleAnswers.pop_front();
    return answer ? answer(current, apply) : std::nullopt;
}

void ScriptedWindowLayer::showPopupMenu(const MenuBar& menus, int32_t x, int32_t y)
{
    popupMenus.push_back({menus, x, y});
    if (popupChoices.empty()) return;
    const int32_t choice = popupChoices.front();
    popupChoices.pop_front();
    // The choice reaches the shell before this returns, carrying the pop-up's own x and y; 0 or no
    // special handler drops it.
    if (choice != 0 && events.special) events.special(choice, x, y);
}

bool ScriptedWindowLayer::startDeviceInput()
{
    if (!deviceInputAvailable) return false;
    // Running must be set before the loop, or sendDeviceInput would drop every DeviceFound record.
    deviceInputRunning = true;
    for (const InputDeviceDescription& device : inputDevices) {
        DeviceInputRecord record;
        record.kind = DeviceInputKind::DeviceFound;
        record.deviceId = device.id;
        record.device = device;
        sendDeviceInput(record);
    }
    return true;
}

// ---- the export's dialogs ------------------------------------------------------------

bool ScriptedWindowLayer::runExportOptions(ExportSettings& settings, const ExportEnvironment& environment)
{
    // Counted even when no answer is queued.
    ++exportOptionsShown;
    if (exportOptionsAnswers.empty()) return false;
    auto answer = std::move(exportOptionsAnswers.front());
    exportOptionsAnswers.pop_front();
    // An empty function in the queue is still used up and answers Cancel.
    return answer && answer(settings, environment);
}

RecoveryChoice ScriptedWindowLayer::askRecovery(const std::string& question, const std::vector<std::string>& rows)
{
    recoveryOffers.push_back({question, rows});
    // The default RecoveryChoice is Later with index 0.
    if (recoveryAnswers.empty()) return RecoveryChoice{};
    const RecoveryChoice answer = recoveryAnswers.front();
    recoveryAnswers.pop_front();
    return answer;
}

OverwriteAnswer ScriptedWindowLayer::askOverwrite(const std::string& text, const std::string& caption)
{
    overwriteQuestions.push_back({text, caption});
    if (overwriteAnswers.empty()) return OverwriteAnswer::Cancel;
    const OverwriteAnswer answer = overwriteAnswers.front();
    overwriteAnswers.pop_front();
    return answer;
}

namespace {

// Records what a progress dialog shows in the layer's list (by index: the list may
// grow while the dialog lives).
class ScriptedProgress : public ExportProgressDialog {
public:
    ScriptedProgress(ScriptedWindowLayer& layer, std::size_t index) : layer_(layer), index_(index) {}
    // Marks the record closed without touching accepted, so dropping the dialog unclosed reads as
    // not accepted.
    ~ScriptedProgress() override { shown().closed = true; }

    void rowExported(std::size_t row) override { finishRow(row, "Exported"); }
    void rowSkipped(std::size_t row) override { finishRow(row, "Skipped"); }
    bool cancelRequested() override
    {
        ScriptedWindowLayer::ShownProgress& progress = shown();
        ++progress.cancelPolls;
        // Once true, the hook is not asked again and every later poll answers true, but polls keep
        // being counted.
        if (!cancelled_ && layer_.pressCancelWhen) cancelled_ = layer_.pressCancelWhen(progress);
        return cancelled_;
    }
    void pumpEvents() override { ++shown().pumps; }
    void close(bool accepted) override
    {
        shown().closed = true;
        shown().accepted = accepted;
    }

private:
    ScriptedWindowLayer::ShownProgress& shown() { return layer_.progressDialogs[index_]; }
    void finishRow(std::size_t row, const char* status)
    {
        ScriptedWindowLayer::ShownProgress& progress = shown();
        // Rows past the end are ignored.
        if (row >= progress.rowStatus.size()) return;
        progress.rowStatus[row] = status;
        // Set from the row number rather than counted: with 3 rows, finishing row 0 gives rowsDone
        // 1 and moves row 1 to "Exporting...".
        progress.rowsDone = row + 1;
        if (row + 1 < progress.rowStatus.size()) progress.rowStatus[row + 1] = "Exporting...";
    }

    ScriptedWindowLayer& layer_;
    std::size_t index_;
    bool cancelled_ = false;
};

}  // namespace

std::unique_ptr<ExportProgressDialog> ScriptedWindowLayer::openExportProgress(const std::vector<std::string>& fileNames)
{
    ShownProgress progress;
    progress.fileNames = fileNames;
    progress.rowStatus.assign(fileNames.size(), "Waiting...");
    // With no file names the record has no rows and nothing is marked.
    if (!progress.rowStatus.empty()) progress.rowStatus.front() = "Exporting...";
    progressDialogs.push_back(progress);
    // The index is the record just pushed; later dialogs append behind it.
    return std::make_unique<ScriptedProgress>(*this, progressDialogs.size() - 1);
}
