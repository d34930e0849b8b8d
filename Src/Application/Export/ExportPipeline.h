// ExportPipeline — "Export Image..." (Ctrl+E, "menuExport", 10017): the options
// dialog, the save dialog, and the files written with the progress dialog.
//
//   exportImage
//     1. settings to their defaults at the first export of the run (then kept)
//     2. the options dialog (ExportOptionsModel.h); Cancel ends the export
//     3. the save dialog, in the folder of the last export (else the document's, else
//        home), named after the document ("Untitled") with the type's extension;
//        Cancel goes back to the options with the choices kept
//     4. the interaction in progress finished (twice for a selection or pins)
//     5. the progress dialog with the file names, the loop of ExportRun.h rendering
//        off-screen (ExportFramebuffer.h) at the window's size
//     6. a failure told in a warning box; the dialog closes
//
// Failure messages: the engine out of memory, any other render failure, a file that
// could not be written (with the system's reason), and any PSD failure.
#pragma once

#include "Export/ExportRun.h"
#include "Export/ExportSettings.h"

#include <string>

class DocumentController;

inline constexpr const char* EXPORT_MEMORY_MESSAGE =
    "Insufficient CPU memory to perform this operation. Try a smaller image size.";
inline constexpr const char* EXPORT_IMAGE_MESSAGE = "Error creating this image. Check the image dimensions.";
inline constexpr const char* EXPORT_PSD_MESSAGE = "PSD file could not be generated";
inline constexpr const char* OVERWRITE_CAPTION = "Overwrite the file ?";

// The handler of "menuExport". True when files were written (or an export was begun
// and cancelled); false when a dialog ended it before.
bool exportImage(DocumentController& controller);

// The process-wide settings (kept from one export to the next) and whether they were
// set yet; forgetting them makes the next export start from the defaults again.
ExportSettings& exportSettings();
void forgetExportSettings();

// What the options dialog reads from the document now.
ExportEnvironment exportEnvironment(DocumentController& controller);
// The document's pins as the export needs them.
ExportCanvas exportCanvas(DocumentController& controller);

// The text of the question before a pin's file is replaced.
std::string overwriteQuestion(const std::string& fileName);
// The message for a failed file of `fileType`; empty for no failure.
std::string exportFailureMessage(int32_t fileType, const ExportOutcome& outcome, const std::string& path);
