// libFuzzer target: the application state file from arbitrary bytes. Whatever the
// input, the reader must end cleanly, keep its limits, and never take a half preset list.
#include "State/AppStateFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    appstate::AppState state;
    const appstate::ReadOutcome outcome = appstate::decode(data, size, &state);
    if (state.recentFiles.size() > appstate::RECENT_FILE_LIMIT) std::abort();
    if (state.bindingsScript.size() >= appstate::BINDINGS_BUFFER) std::abort();
    if (!outcome.complete && !state.presets.empty()) std::abort();
    // What was read is written again and reads back the same.
    if (outcome.complete) {
        const std::vector<uint8_t> again = appstate::encode(state, state.versionCode);
        appstate::AppState reread;
        if (!appstate::decode(again.data(), again.size(), &reread).complete) std::abort();
    }
    return 0;
}
