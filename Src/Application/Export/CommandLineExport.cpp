/*
 * Turns the words after the export command into options, the options into ExportSettings, and then
 * runs the export with its progress on a stream. parseExportArguments fills
 * CommandLineExportOptions. commandLineExportSettings reads those options with the sketch's stroke
 * bounds and its pin count to choose the area, the source rectangle and the output size.
 * runCommandLineExport builds the file names, an offscreen framebuffer sized from the sketch's
 * viewport and a TerminalDisplay, and catches SIGINT only while runExport runs. Each step returns
 * an empty string on success and a message otherwise, so a caller must stop at the first message
 * that is not empty.
 */
#include "Export/CommandLineExport.h"

#include "Export/ExportFramebuffer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstring>
#include <unistd.h>

// [SECTION] Arguments
// [SECTION] Settings
// [SECTION] Progress on a terminal and the run

namespace {

// ---------------------------------------------------------------------------------------
// [SECTION] Arguments
// ---------------------------------------------------------------------------------------

bool parseNumber(const std::string& text, int32_t* value)
{
    // from_chars skips no whitespace and takes no leading '+'. Requiring the stop at the end
    // rejects trailing text such as "12px". An empty string or an out-of-range number leaves an
    // error code set, so both return false.
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, *value);
    return error == std::errc() && stop == end;
}

// The match ignores case, so "JPG" and "Jpeg" both give JPEG. 0 means the name is not known, and
// callers test for 0.
int32_t fileTypeOfName(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "png") return EXPORT_FILE_PNG;
    if (lower == "jpeg" || lower == "jpg") return EXPORT_FILE_JPEG;
    if (lower == "psd") return EXPORT_FILE_PSD;
    return 0;
}

int32_t fileTypeOfPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory, so "out.d/image" gives 0 rather than the
    // type "d/image". "image." passes on an empty name, which matches nothing and also gives 0.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
    return fileTypeOfName(path.substr(dot + 1));
}

}  // namespace

std::string parseExportArguments(const std::vector<std::string>& arguments, CommandLineExportOptions* options)
{
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // Takes the next word by advancing the loop's own index, so a flag's value is never
        // counted as a positional word. A flag given as the last word yields a message instead.
        auto value = [&](const char* flag, std::string* text) -> std::string {
            if (i + 1 >= arguments.size()) return std::string(flag) + " needs a value";
            *text = arguments[++i];
            return {};
        };
        std::string text;
        std::string problem;
        // The three numeric flags share one path. A flag given twice keeps its last value.
        if (word == "--width" || word == "--height" || word == "--dpi") {
            if (!(problem = value(word.c_str(), &text)).empty()) return problem;
            int32_t number = 0;
            // Zero and negatives are refused here, which is what lets 0 in the options mean "not
            // given" later.
            if (!parseNumber(text, &number) || number < 1) return word + " needs a whole number of at least 1, not \"" + text + "\"";
            if (word == "--dpi" && number > EXPORT_DPI_MAX) return "--dpi must be 1 to 1200";
            (word == "--width" ? options->width : word == "--height" ? options->height : options->dpi) = number;
        } else if (word == "--pins") {
            if (!(problem = value("--pins", &text)).empty()) return problem;
            const std::size_t dash = text.find('-');
            int32_t first = 0, last = 0;
            // A single number sets both ends: "3" gives 3-3 through the assignment inside the
            // test. "2-5" splits at the first dash. "-3" leaves an empty first part, which fails
            // to parse.
            const bool range = dash == std::string::npos ? parseNumber(text, &first) && (last = first) > 0
                                                         : parseNumber(text.substr(0, dash), &first) &&
                                                               parseNumber(text.substr(dash + 1), &last);
            // Also refuses a reversed range, since "5-2" gives last < first, and "2--1", since its
            // second part parses as -1.
            if (!range || first < 1 || last < first) return "--pins needs a range such as 2-5, not \"" + text + "\"";
            options->pins = true;
            options->firstPin = first;
            options->lastPin = last;
        } else if (word == "--no-paper") {
            options->noPaper = true;
        } else if (word == "--type") {
            if (!(problem = value("--type", &text)).empty()) return problem;
            options->fileType = fileTypeOfName(text);
            if (options->fileType == 0) return "--type must be png, jpeg or psd, not \"" + text + "\"";
        } else if (word.size() > 1 && word[0] == '-') {
            return "unknown option " + word;
        } else {
            positional.push_back(word);
        }
    }
    // Exactly two plain words are needed: the document first, then the output path.
    if (positional.size() != 2) return "export needs a document and an output file";
    options->document = positional[0];
    options->output = positional[1];
    // An explicit --type wins, and the extension is consulted only when no type was given.
    if (options->fileType == 0) options->fileType = fileTypeOfPath(options->output);
    if (options->fileType == 0) return "cannot tell the file type from " + options->output + ": use --type png|jpeg|psd";
    // Checked only after the type is known, because the type may come from the extension.
    if (options->noPaper && options->fileType != EXPORT_FILE_PNG)
        return "--no-paper needs PNG: JPEG and PSD files always hold the paper";
    return {};
}

// ---------------------------------------------------------------------------------------
// [SECTION] Settings
// ---------------------------------------------------------------------------------------

std::string commandLineExportSettings(const CommandLineExportOptions& options, GfxSketch* sketch, int32_t pinCount,
                                      ExportSettings* settings)
{
    *settings = ExportSettings{};
    settings->basePath = options.output;
    settings->fileType = options.fileType;
    settings->dpi = options.dpi;
    settings->showPaper = options.noPaper ? 0 : 1;
    // Pins have their own limit. Given sizes are checked against it before anything else, so an
    // oversized request fails even for a blank canvas.
    const int32_t limit = options.pins ? EXPORT_PIN_SIZE_MAX : EXPORT_SIZE_MAX;
    if (options.width > limit || options.height > limit)
        return "the image may be at most " + std::to_string(limit) + " pixels a side" +
               (options.pins ? " for pins" : "");

    if (options.pins) {
        // firstPin is at least 1 from parsing, so only the top of the range needs checking. A
        // document with 0 pins refuses every range.
        if (options.lastPin > pinCount)
            return "the document has " + std::to_string(pinCount) + " pin" + (pinCount == 1 ? "" : "s") +
                   ": no pin " + std::to_string(options.lastPin);
        settings->area = EXPORT_AREA_PINS;
        settings->minPin = options.firstPin;
        settings->maxPin = options.lastPin;
        // Width falls back to the height, then to CLI_PIN_DEFAULT_SIZE, and height falls back to
        // width, so one size makes a square: --height 500 gives 500 x 500. The source rectangle
        // stays at its reset value, because each pin frames its own view.
        const int32_t width = options.width ? options.width : options.height ? options.height : CLI_PIN_DEFAULT_SIZE;
        const int32_t height = options.height ? options.height : width;
        settings->outputRect = {0, 0, static_cast<float>(width), static_cast<float>(height)};
        return {};
    }

    GfxSketchAttributes attributes;
    attributes.flags = GFX_SKETCH_STATS;
    // Only the stats are requested. bounds is read below as x, y, width, height of the drawn
    // strokes.
    gfxGetSketchAttributes(sketch, &attributes);
    const float* bounds = attributes.stats.bounds;
    // An empty sketch gives zero, negative or non-finite extents. All of these count as nothing
    // drawn.
    const bool drawn = bounds[2] > 0 && bounds[3] > 0 && std::isfinite(bounds[2]) && std::isfinite(bounds[3]);
    settings->area = EXPORT_AREA_CANVAS;
    if (!drawn) {
        if (!options.width || !options.height)
            return "nothing is drawn: give --width and --height to export the paper alone";
        // With nothing drawn, the paper is taken from the origin at 1:1, at exactly the size
        // given.
        settings->sourceRect = {0, 0, static_cast<float>(options.width), static_cast<float>(options.height)};
        settings->outputRect = settings->sourceRect;
        return {};
    }
    // Height per width of the strokes. It is used only when exactly one size is given.
    const double ratio = static_cast<double>(bounds[3]) / bounds[2];
    int32_t width = options.width;
    int32_t height = options.height;
    if (!width && !height) {
        // The strokes at 1:1, shrunk to the size limit when they are larger.
        const double scale = std::min(1.0, limit / std::max<double>(bounds[2], bounds[3]));
        width = std::max(1, static_cast<int32_t>(std::ceil(bounds[2] * scale)));
        height = std::max(1, static_cast<int32_t>(std::ceil(bounds[3] * scale)));
    } else if (!height) {
        // With bounds of 400 x 300 the ratio is 0.75, so --width 800 gives height int(800.5 *
        // 0.75) = 600.
        height = std::max(1, static_cast<int32_t>((width + 0.5) * ratio));
    } else if (!width) {
        // The same bounds with --height 600 give width int(600.5 / 0.75) = 800.
        width = std::max(1, static_cast<int32_t>((height + 0.5) / ratio));
    }
    // Checked again because a size derived from the aspect can pass the limit even when the given
    // size did not.
    if (width > limit || height > limit) return "the image would be larger than " + std::to_string(limit) + " pixels a side";
    // The strokes fitted into the image's shape, centred.
    const double sourceWidth = std::max<double>(bounds[2], bounds[3] * width / static_cast<double>(height));
    const double sourceHeight = sourceWidth * height / width;
    settings->sourceRect = {static_cast<float>(bounds[0] + (bounds[2] - sourceWidth) / 2),
                            static_cast<float>(bounds[1] + (bounds[3] - sourceHeight) / 2),
                            static_cast<float>(sourceWidth), static_cast<float>(sourceHeight)};
    settings->outputRect = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    return {};
}

// ---------------------------------------------------------------------------------------
// [SECTION] Progress on a terminal and the run
// ---------------------------------------------------------------------------------------

namespace {

// Written only by the handler and reset before each run. sig_atomic_t and volatile make that
// single store visible to the polling loop.
volatile std::sig_atomic_t interrupted = 0;
// Does nothing but set the flag. The export sees it the next time cancelRequested is polled
// between bands.
void onInterrupt(int) { interrupted = 1; }

// Progress for a command-line run. On a terminal it redraws one spinner line for the current row
// and prints a lasting line for each finished file. On a pipe or a file it prints only the lasting
// lines. row_ is the row the spinner shows, and it advances each time line() reports a file.
class TerminalDisplay : public ExportDisplay {
public:
    TerminalDisplay(std::FILE* out, std::vector<std::string> names) : out_(out), names_(std::move(names))
    {
        // Spinner output happens only when the stream exists and is a terminal.
        live_ = out_ && ::isatty(::fileno(out_));
    }
    bool cancelRequested() override
    {
        // Polled between bands, so the spinner turns once per band while the render runs.
        tick();
        return interrupted != 0;
    }
    void pumpEvents() override { tick(); }
    void rowExported(std::size_t row) override { line(row, "exported"); }
    void rowSkipped(std::size_t row) override { line(row, "skipped"); }
    // A tool replaces what it is told to write.
    OverwriteAnswer askOverwrite(const std::string&) override { return OverwriteAnswer::YesToAll; }

private:
    void tick()
    {
        // Stops drawing after the last row. An empty name list draws nothing.
        if (!live_ || row_ >= names_.size()) return;
        static const char spinner[] = "|/-\\";
        // "\r" rewrites the same line, the count is 1-based, and turn_ cycles through the four
        // spinner characters.
        std::fprintf(out_, "\r[%zu/%zu] %s %c", row_ + 1, names_.size(), names_[row_].c_str(), spinner[turn_++ % 4]);
        std::fflush(out_);
    }
    void line(std::size_t row, const char* what)
    {
        if (!out_) return;
        // On a terminal, "\r\033[K" wipes the spinner line before the lasting line is written over
        // it.
        std::fprintf(out_, "%s[%zu/%zu] %s %s\n", live_ ? "\r\033[K" : "", row + 1, names_.size(),
                     names_[row].c_str(), what);
        std::fflush(out_);
        // Points the spinner at the next row, which becomes past the end after the last file.
        row_ = row + 1;
    }

    std::FILE* out_;
    std::vector<std::string> names_;
    bool live_ = false;
    std::size_t row_ = 0;
    unsigned turn_ = 0;
};

// Called only after a cancel has been ruled out. File failures report the errno that was captured,
// and anything else is an engine error turned into words.
std::string describeFailure(const ExportRunResult& result)
{
    const ExportOutcome& outcome = result.outcome;
    if (outcome.status == ExportStatus::FileFailed)
        return result.failedPath + ": cannot be written: " + std::strerror(outcome.fileError);
    switch (outcome.engineError) {
    case GFX_ERR_FAILED: return result.failedPath + ": out of memory rendering the image; try a smaller size";
    case GFX_ERR_GL_SUPPORT:
    case GFX_ERR_GPU_SUPPORT: return result.failedPath + ": the OpenGL context cannot render the canvas";
    default: return result.failedPath + ": the image could not be rendered (error " +
                    std::to_string(outcome.engineError) + ")";
    }
}

}  // namespace

std::string runCommandLineExport(const ExportCanvas& canvas, ExportSettings& settings, std::FILE* terminal)
{
    // The names are computed once, so the progress lines and the files written refer to the same
    // list.
    const std::vector<std::string> names = exportFileNames(settings, canvas.pins);
    TerminalDisplay display(terminal, names);
    float viewport[4] = {0, 0, 0, 0};
    // Reads the viewport as x, y, width, height. The framebuffer covers up to its far corner, so a
    // viewport of (0, 0, 2048, 2048) gives a 2048 x 2048 buffer.
    gfxGetViewport(canvas.sketch, viewport);
    ExportFramebuffer framebuffer(static_cast<int32_t>(viewport[0] + viewport[2]),
                                  static_cast<int32_t>(viewport[1] + viewport[3]));
    // There is no fallback to a window here, so a framebuffer that is not complete ends the run.
    if (!framebuffer.complete()) return "the OpenGL context gives no framebuffer to render into";
    // Cleared before the handler is installed, so a Ctrl+C from an earlier run does not cancel
    // this one.
    interrupted = 0;
    struct sigaction action{}, previous{};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous);
    const ExportRunResult result = runExport(canvas, settings, names, display);
    sigaction(SIGINT, &previous, nullptr);
    // A cancel is reported before the outcome is checked, with the count of files that were
    // finished.
    if (result.cancelled) return "interrupted: " + std::to_string(result.filesWritten) + " file" +
                                 (result.filesWritten == 1 ? "" : "s") + " written, none left half-written";
    if (!result.outcome.ok()) return describeFailure(result);
    return {};
}
