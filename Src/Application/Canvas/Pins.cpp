#include "Canvas/Pins.h"

#include "Commands/CommandRegistry.h"
#include "Document/DocumentController.h"
#include "App/Fatal.h"
#include "Tools/ViewNavigation.h"
#include "Support/Utf8Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

// [SECTION] Window and matrix helpers
// [SECTION] Creating and applying pins
// [SECTION] Navigation and the pin map
// [SECTION] Editing and resetting the list
// [SECTION] File records
// [SECTION] Commands

namespace {

// ---------------------------------------------------------------------------------------
// [SECTION] Window and matrix helpers
// ---------------------------------------------------------------------------------------

constexpr int32_t PIN_NUMBER_LIMIT = 1000000000;

struct WindowSize {
    float width = 0;
    float height = 0;
};

// The client size as the engine's viewport holds it (the shell keeps the two equal).
WindowSize windowSize(GfxSketch* canvas)
{
    float viewport[4] = {0, 0, 0, 0};
    gfxGetViewport(canvas, viewport);
    return {viewport[2], viewport[3]};
}

bool validIndex(const PinList& list, int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(list.pins.size());
}

// The 2-D part of a column-major 4 x 4 matrix: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    double a, b, c, d, tx, ty;
};
Affine affineOf(const float* m) { return {m[0], m[1], m[4], m[5], m[12], m[13]}; }
double determinant(const Affine& m) { return m.a * m.d - m.b * m.c; }

// The canvas point a pin names: the one its matrix takes to (0, 0), the window centre.
bool pinnedCanvasPoint(const Pin& pin, double* x, double* y)
{
    const Affine m = affineOf(pin.view);
    const double det = determinant(m);
    if (det == 0 || !std::isfinite(det)) return false;
    *x = (-m.d * m.tx + m.c * m.ty) / det;
    *y = (m.b * m.tx - m.a * m.ty) / det;
    return true;
}

// The canvas mirrored left to right about the window centre.
GfxGesture horizontalFlip(const WindowSize& size)
{
    GfxGesture flip;
    flip.kind = GFX_GESTURE_SCALE;
    flip.centreX = size.width / 2;
    flip.centreY = size.height / 2;
    flip.scaleX = -1.0f;
    flip.scaleY = 1.0f;
    return flip;
}

// The number of a default name "Pin %d", or 0.
int32_t defaultNameNumber(const std::string& name)
{
    static constexpr std::string_view prefix = "Pin ";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
    int64_t number = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || number < 1) return 0;
    return static_cast<int32_t>(std::min<int64_t>(number, PIN_NUMBER_LIMIT));
}

bool usableView(const float* view)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(view[i])) return false;
    const double det = determinant(affineOf(view));
    return det != 0 && std::isfinite(det);
}

}  // namespace

// One view gesture, begun and ended at once.
void Pins::applyViewGesture(const GfxGesture& gesture)
{
    gfxBeginViewGesture(document_.canvas(), &gesture);
    document_.checkEngine();
    gfxEndViewGesture(document_.canvas(), &gesture);
    document_.checkEngine();
}

void Pins::resetView()
{
    if (list_.hooks.resetView) {
        list_.hooks.resetView();
        return;
    }
    gfxResetView(document_.canvas());
    document_.checkEngine();
}

void Pins::reportViewScaled(float ratio)
{
    if (list_.hooks.viewScaled) list_.hooks.viewScaled(ratio);
}

void Pins::gotoCurrentAndRedraw()
{
    gotoCurrentPin();
    document_.requestRedraw();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Creating and applying pins
// ---------------------------------------------------------------------------------------

void Pins::createPin()
{
    if (static_cast<int32_t>(list_.pins.size()) >= MAX_PINS) {
        showWarning(&document_, PIN_LIMIT_MESSAGE);
        return;
    }
    document_.markChanged();
    Pin pin;
    float scale = 1.0f;
    gfxGetView(document_.canvas(), pin.view, &scale);
    const WindowSize size = windowSize(document_.canvas());
    pin.view[12] -= size.width / 2;
    pin.view[13] -= size.height / 2;
    pin.name = "Pin " + std::to_string(list_.nextNumber);
    if (list_.nextNumber < PIN_NUMBER_LIMIT) ++list_.nextNumber;
    list_.pins.push_back(pin);
    const int32_t index = static_cast<int32_t>(list_.pins.size()) - 1;
    list_.listeners.notify(PinNotice::Added, index);
    list_.current = index;
    gotoCurrentAndRedraw();
}

void Pins::gotoCurrentPin()
{
    if (list_.current < 0) {
        list_.listeners.notify(PinNotice::Current, -1);
        return;
    }
    if (!validIndex(list_, list_.current)) return;

    // Back into window terms for the window as it is now.
    const WindowSize size = windowSize(document_.canvas());
    float matrix[16];
    std::copy(std::begin(list_.pins[list_.current].view), std::end(list_.pins[list_.current].view), matrix);
    matrix[12] += size.width / 2;
    matrix[13] += size.height / 2;

    document_.tools().finishInteraction();
    resetView();

    // A mirrored view is an unmirrored one followed by a left-right flip about the
    // window centre; the flip undoes itself, so the unmirrored part is the flip of the
    // matrix. Told by the determinant, which also catches a mirror turned by 90 degrees
    // (where both diagonal terms are 0).
    const bool mirrored = determinant(affineOf(matrix)) < 0;
    if (mirrored) {
        matrix[0] = -matrix[0];
        matrix[4] = -matrix[4];
        matrix[8] = -matrix[8];
        matrix[12] = size.width - matrix[12];
    }
    GfxGesture gesture;
    gfxGestureFromMatrix(matrix, &gesture);
    applyViewGesture(gesture);
    if (mirrored) applyViewGesture(horizontalFlip(size));

    reportViewScaled(gesture.scaleX);
    list_.listeners.notify(PinNotice::Current, list_.current);
}

bool Pins::gotoPin(int32_t index)
{
    if (!validIndex(list_, index)) return false;
    list_.current = index;
    gotoCurrentAndRedraw();
    return true;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Navigation and the pin map
// ---------------------------------------------------------------------------------------

void Pins::gotoNextPin()
{
    const int32_t count = static_cast<int32_t>(list_.pins.size());
    if (list_.current < 0) list_.current = count > 0 ? 0 : -1;
    else if (list_.current < count - 1) ++list_.current;
    gotoCurrentAndRedraw();
}

void Pins::gotoPreviousPin()
{
    const int32_t count = static_cast<int32_t>(list_.pins.size());
    if (list_.current < 0) list_.current = count - 1;
    else if (list_.current > 0) --list_.current;
    gotoCurrentAndRedraw();
}

void Pins::gotoLastPin()
{
    list_.current = static_cast<int32_t>(list_.pins.size()) - 1;
    gotoCurrentAndRedraw();
}

void Pins::gotoFirstPin()
{
    list_.current = list_.pins.empty() ? -1 : 0;
    gotoCurrentAndRedraw();
}

bool Pins::screenPosition(int32_t index, float* x, float* y)
{
    if (!validIndex(list_, index)) return false;
    double canvasX = 0;
    double canvasY = 0;
    if (!pinnedCanvasPoint(list_.pins[static_cast<size_t>(index)], &canvasX, &canvasY)) return false;
    float matrix[16];
    float scale = 1.0f;
    gfxGetView(document_.canvas(), matrix, &scale);
    const Affine view = affineOf(matrix);
    *x = static_cast<float>(view.a * canvasX + view.c * canvasY + view.tx);
    *y = static_cast<float>(view.b * canvasX + view.d * canvasY + view.ty);
    return true;
}

// Fits the box into the window as "View All Strokes" fits the strokes: the box fills
// the window in its tighter direction, its centre at the window centre.
void Pins::fitBoxIntoWindow(double x, double y, double width, double height)
{
    const WindowSize size = windowSize(document_.canvas());
    if (size.width <= 0 || size.height <= 0) {
        showWarning(&document_, PIN_MAP_LIMIT_MESSAGE);
        return;
    }
    // Pins in a row (or a column) still fit: a side of 0 does not limit the scale.
    const double byWidth = width > 0 ? size.width / width : std::numeric_limits<double>::infinity();
    const double byHeight = height > 0 ? size.height / height : std::numeric_limits<double>::infinity();
    const double scale = std::min(byWidth, byHeight);

    document_.tools().finishInteraction();
    const float before = viewScaleOf(document_.canvas());
    const double resulting = std::fabs(static_cast<double>(before) * scale);
    const bool inRange = resulting > FIT_SCALE_LOWEST && resulting < FIT_SCALE_HIGHEST;
    const float centreX = static_cast<float>(x + width / 2);
    const float centreY = static_cast<float>(y + height / 2);
    for (const GfxGesture& gesture : fitGestures(centreX, centreY, static_cast<float>(scale), size.width, size.height))
        applyViewGesture(gesture);

    document_.markChanged();
    clearCurrentPin();
    const float after = viewScaleOf(document_.canvas());
    if (before != 0) reportViewScaled(after / before);
    document_.requestRedraw();
    if (!inRange) showWarning(&document_, PIN_MAP_LIMIT_MESSAGE);
}


void Pins::pinMap()
{
    bool any = false;
    double left = 0, bottom = 0, right = 0, top = 0;
    for (int32_t index = 0; index < static_cast<int32_t>(list_.pins.size()); ++index) {
        float x = 0, y = 0;
        if (!screenPosition(index, &x, &y)) continue;
        if (!any) {
            left = right = x;
            bottom = top = y;
            any = true;
        }
        left = std::min<double>(left, x);
        right = std::max<double>(right, x);
        bottom = std::min<double>(bottom, y);
        top = std::max<double>(top, y);
    }
    if (!any) return;
    // One pin (or pins on one spot) has nothing to fit, but its marker is still shown.
    if (right > left || top > bottom) fitBoxIntoWindow(left, bottom, right - left, top - bottom);
    list_.mapShown = true;
    document_.requestRedraw();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Editing and resetting the list
// ---------------------------------------------------------------------------------------

void Pins::reset()
{
    list_.current = -1;
    list_.listeners.notify(PinNotice::Current, -1);
    while (!list_.pins.empty()) {
        list_.listeners.notify(PinNotice::Removed, static_cast<int32_t>(list_.pins.size()) - 1);
        list_.pins.pop_back();
    }
    list_.nextNumber = 1;
    list_.mapShown = false;
}

void Pins::clearCurrentPin()
{
    list_.current = -1;
    list_.listeners.notify(PinNotice::Current, -1);
}

bool Pins::renamePin(int32_t index, const std::string& name)
{
    if (!validIndex(list_, index)) return false;
    list_.pins[static_cast<size_t>(index)].name =
        utf8Prefix(name, std::numeric_limits<std::size_t>::max(), PIN_NAME_MAX_CHARACTERS);
    document_.markChanged();
    list_.listeners.notify(PinNotice::Renamed, index);
    document_.requestRedraw();
    return true;
}

bool Pins::deletePin(int32_t index)
{
    if (!validIndex(list_, index)) return false;
    list_.pins.erase(list_.pins.begin() + index);
    if (list_.current == index) list_.current = -1;
    else if (list_.current > index) --list_.current;
    document_.markChanged();
    list_.listeners.notify(PinNotice::Removed, index);
    list_.listeners.notify(PinNotice::Current, list_.current);
    document_.requestRedraw();
    return true;
}

bool Pins::movePin(int32_t from, int32_t to)
{
    if (!validIndex(list_, from) || !validIndex(list_, to)) return false;
    Pin moved = list_.pins[static_cast<size_t>(from)];
    list_.pins.erase(list_.pins.begin() + from);
    list_.pins.insert(list_.pins.begin() + to, moved);
    list_.current = to;
    document_.markChanged();
    list_.listeners.notify(PinNotice::Moved, to);
    list_.listeners.notify(PinNotice::Current, to);
    document_.requestRedraw();
    return true;
}

// ---------------------------------------------------------------------------------------
// [SECTION] File records
// ---------------------------------------------------------------------------------------

std::vector<PinFileRecord> pinFileRecords(const PinList& list)
{
    std::vector<PinFileRecord> records;
    records.reserve(list.pins.size());
    for (const Pin& pin : list.pins) {
        PinFileRecord record;
        std::copy(std::begin(pin.view), std::end(pin.view), record.view);
        record.name = pin.name;
        records.push_back(std::move(record));
    }
    return records;
}

void Pins::loadFileRecords(const std::vector<PinFileRecord>& records)
{
    reset();
    int32_t highestNumber = 0;
    for (const PinFileRecord& record : records) {
        if (static_cast<int32_t>(list_.pins.size()) >= MAX_PINS) break;
        // A pin that names no point could never be returned to.
        if (!usableView(record.view)) continue;
        Pin pin;
        std::copy(std::begin(record.view), std::end(record.view), pin.view);
        pin.name = utf8Prefix(record.name, std::numeric_limits<std::size_t>::max(), PIN_NAME_MAX_CHARACTERS);
        highestNumber = std::max(highestNumber, defaultNameNumber(pin.name));
        list_.pins.push_back(std::move(pin));
        list_.listeners.notify(PinNotice::Added, static_cast<int32_t>(list_.pins.size()) - 1);
    }
    // New pins never take a default name an opened pin already carries.
    const int32_t count = static_cast<int32_t>(list_.pins.size());
    list_.nextNumber = std::min(std::max(highestNumber, count), PIN_NUMBER_LIMIT - 1) + 1;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Commands
// ---------------------------------------------------------------------------------------

void registerPinCommands(CommandRegistry& registry)
{
    static constexpr struct {
        const char* name;
        void (Pins::*operation)();
    } PIN_COMMANDS[] = {
        {"hotkeyCreatePin", &Pins::createPin},
        {"hotkeyGotoNextPin", &Pins::gotoNextPin},
        {"hotkeyGotoPreviousPin", &Pins::gotoPreviousPin},
        {"hotkeyGotoLastPin", &Pins::gotoLastPin},
        {"hotkeyGotoFirstPin", &Pins::gotoFirstPin},
        {"hotkeyPinMap", &Pins::pinMap},
    };
    for (const auto& command : PIN_COMMANDS) {
        auto operation = command.operation;
        registry.registerCommand(command.name, onDocument([operation](DocumentController& c) { (c.pins().*operation)(); }));
    }
}
