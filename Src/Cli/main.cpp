// vellumin-cli — looks into, converts and exports .art documents without a window.
//   vellumin-cli info FILE                       JSON summary on standard output
//   vellumin-cli convert IN OUT --format 0|1     rewrites IN as OUT in blob format 0 or 1
//   vellumin-cli export FILE OUT [options]       PNG, JPEG or PSD (Export/CommandLineExport.h)
//   vellumin-cli --help | --version
// Exit codes: 0 success, 1 a file could not be read, rendered or written, 2 wrong usage.
#include "Document/ArtFile.h"
#include "ArtSummary.h"
#include "CliHelp.h"
#include "Export/CommandLineExport.h"
#include "HeadlessGl.h"

#include "Gfx.h"
#include "GfxBlobFormat.h"
#include "GfxInternal.h"
#include "GfxLzma.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FILE = 1;
constexpr int EXIT_USAGE = 2;

int usage()
{
    std::fprintf(stderr,
                 "usage: vellumin-cli info FILE\n"
                 "       vellumin-cli convert IN OUT --format 0|1\n"
                 "       vellumin-cli export FILE OUT [--width W] [--height H] [--dpi D] [--pins A-B]\n"
                 "                           [--no-paper] [--type png|jpeg|psd]\n");
    return EXIT_USAGE;
}

// Words for the codes an engine load or an .art save can give.
std::string describeCode(int32_t code)
{
    switch (code) {
    case GFX_ERR_FAILED: return "out of memory, or the canvas data is damaged";
    case GFX_ERR_TEXTURE_TOO_LARGE: return "an image is too large for the GPU at any size";
    case GFX_ERR_INVALID: return "invalid canvas data (unknown record, version or image encoding)";
    case GFX_ERR_INTERNAL: return "inconsistent canvas data (a reference to a layer that is not there)";
    case ART_ERROR_CANNOT_WRITE: return "the file cannot be written";
    case ART_ERROR_UNSUPPORTED_FORMAT: return "unsupported format";
    default: return "error " + std::to_string(code);
    }
}

std::string describeReadFailure(const ArtReadResult& result)
{
    switch (result.status) {
    case ArtReadStatus::Ok: return "no error";
    case ArtReadStatus::CannotOpen: return "cannot open the file (missing, unreadable or not a regular file)";
    case ArtReadStatus::NotArtFile: return "not a Vellumin .art document (unknown magic)";
    case ArtReadStatus::UnknownKind: return "unknown header kind " + std::to_string(result.header.kind);
    case ArtReadStatus::Damaged: return "the file is damaged (cut short, or a length larger than the file)";
    case ArtReadStatus::BlobRejected:
        return "the canvas could not be loaded: " + describeCode(result.engineError) + " (code " +
               std::to_string(result.engineError) + ")";
    }
    return "unknown failure";
}

int fail(const std::string& path, const std::string& why)
{
    std::fprintf(stderr, "vellumin-cli: %s: %s\n", path.c_str(), why.c_str());
    return EXIT_FILE;
}

// A canvas made from only part of its blob is not the document (ArtFile.h).
std::string describePartialRead(const GfxLoadReport& report)
{
    return "only part of the canvas could be read (" + std::to_string(report.bytesRead) + " of " +
           std::to_string(report.rawBytes) + " bytes, " + std::to_string(report.layersRead) + " layers)";
}

// Loads the document for real: the canvas through the engine.
struct LoadedDocument {
    GfxSystem* system = nullptr;
    GfxSketch* sketch = nullptr;
    ArtReadResult result;
    ~LoadedDocument() { gfxDestroySystem(system); }
};

bool loadDocument(const std::string& path, LoadedDocument* document)
{
    document->system = gfxCreateSystem();
    if (!document->system) {
        fail(path, "out of memory");
        return false;
    }
    // Converting never draws: no pen cells.
    ArtSketchSink sink(document->system, GFX_LOAD_NO_CELLS);
    document->result = readArtFile(path, sink);
    if (document->result.status != ArtReadStatus::Ok) {
        fail(path, describeReadFailure(document->result));
        return false;
    }
    document->sketch = sink.takeSketch();
    if (artLoadIncomplete(sink.report())) {
        fail(path, describePartialRead(sink.report()));
        return false;
    }
    return true;
}

int info(const std::string& path)
{
    ArtBlobBytes blob;
    ArtReadResult result = readArtFile(path, blob);
    if (result.status != ArtReadStatus::Ok) return fail(path, describeReadFailure(result));
    // Decompressed once: the summary walks the raw blob, and the engine loads the same
    // bytes (without pen cells: nothing is drawn here).
    GfxSystem* system = gfxCreateSystem();
    if (!system) return fail(path, "out of memory");
    size_t rawBytes = 0;
    uint8_t* raw = gfxBlobDecompress(system->allocator, blob.bytes.data(), blob.bytes.size(), &rawBytes);
    const auto compressedBytes = static_cast<int64_t>(blob.bytes.size());
    std::vector<uint8_t>().swap(blob.bytes);
    if (!raw) {
        gfxDestroySystem(system);
        return fail(path, "the canvas blob cannot be decompressed");
    }
    ArtBlobSummary summary;
    summarizeRawBlob(raw, rawBytes, compressedBytes, &summary);
    // The summary reads the blob as stored; loading it into the engine checks the
    // rest (images decode, records replay).
    int32_t loadResult = -1;
    GfxLoadReport report;
    HeadlessGl gl;
    if (summary.parseResult == 0 && gl.create()) {
        GfxSketch* sketch = gfxCreateSketchFromRawBlob(system, raw, rawBytes, GFX_LOAD_NO_CELLS, &report);
        loadResult = gfxGetLastError(system);
        if (!sketch && loadResult == 0) loadResult = GFX_ERR_FAILED;
        gfxDestroySketch(sketch);
    } else if (summary.parseResult == 0) {
        std::fprintf(stderr, "vellumin-cli: no OpenGL context (%s): the canvas was not loaded\n", gl.why().c_str());
    }
    system->allocator.release(raw);
    gfxDestroySystem(system);
    const bool partlyRead = loadResult == 0 && artLoadIncomplete(report);
    std::fputs(artSummaryJson(path, result, summary, loadResult, partlyRead).c_str(), stdout);
    if (summary.parseResult != 0)
        return fail(path, "the canvas blob is invalid: " + describeCode(summary.parseResult));
    if (loadResult > 0) return fail(path, "the canvas could not be loaded: " + describeCode(loadResult));
    if (partlyRead) return fail(path, describePartialRead(report));
    return EXIT_OK;
}

int convert(const std::string& in, const std::string& out, int32_t format)
{
    HeadlessGl gl;
    if (!gl.create()) return fail(in, "cannot load the canvas without an OpenGL context: " + gl.why());
    LoadedDocument document;
    if (!loadDocument(in, &document)) return EXIT_FILE;
    // The header and pins go over as they are; the writer picks kind 129 or 130.
    ArtSketchSource source(document.sketch);
    int systemError = 0;
    int32_t code = writeArtFile(&source, &document.result.header, nullptr, out, format, &systemError);
    if (code != ART_OK)
        return fail(out, describeCode(code) + (systemError ? std::string(": ") + std::strerror(systemError) : ""));
    return EXIT_OK;
}

int exportDocument(const std::vector<std::string>& arguments)
{
    CommandLineExportOptions options;
    const std::string wrong = parseExportArguments(arguments, &options);
    if (!wrong.empty()) {
        std::fprintf(stderr, "vellumin-cli: %s\n", wrong.c_str());
        return usage();
    }
    HeadlessGl gl;
    if (!gl.create()) return fail(options.document, "cannot render without an OpenGL context: " + gl.why());
    LoadedDocument document;
    if (!loadDocument(options.document, &document)) return EXIT_FILE;
    // The tiles are the viewport: the loaded view stays as it was saved.
    gfxSetViewport(document.sketch, 0, 0, CLI_TILE_SIZE, CLI_TILE_SIZE);
    ExportCanvas canvas;
    canvas.sketch = document.sketch;
    for (const ArtPin& pin : document.result.header.pins) {
        ExportPin exported;
        exported.name = pin.name;
        std::copy(std::begin(pin.view), std::end(pin.view), exported.view);
        canvas.pins.push_back(exported);
    }
    ExportSettings settings;
    const std::string impossible =
        commandLineExportSettings(options, document.sketch, static_cast<int32_t>(canvas.pins.size()), &settings);
    if (!impossible.empty()) return fail(options.document, impossible);
    // A pin is framed as a window of the image's size showed it.
    canvas.windowWidth = wholePixels(settings.outputRect.width);
    canvas.windowHeight = wholePixels(settings.outputRect.height);
    const std::string failure = runCommandLineExport(canvas, settings, stderr);
    if (!failure.empty()) {
        std::fprintf(stderr, "vellumin-cli: %s\n", failure.c_str());
        return EXIT_FILE;
    }
    return EXIT_OK;
}

bool parseFormat(const char* text, int32_t* format)
{
    if (std::strcmp(text, "0") == 0) *format = 0;
    else if (std::strcmp(text, "1") == 0) *format = 1;
    else return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && isHelpOption(argv[1])) return printCliHelp(stdout);
    if (argc == 2 && isVersionOption(argv[1])) return printCliVersion(stdout);
    if (argc == 3 && std::strcmp(argv[1], "info") == 0) return info(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "export") == 0) return exportDocument({argv + 2, argv + argc});
    int32_t format = 0;
    if (argc == 6 && std::strcmp(argv[1], "convert") == 0 && std::strcmp(argv[4], "--format") == 0 &&
        parseFormat(argv[5], &format))
        return convert(argv[2], argv[3], format);
    return usage();
}
