// GfxStrokeBuilder — sample filter, curve builder, stroke rebuild and centre lines.
//
// [SECTION] Small helpers
// [SECTION] Sample filter and rebuild rule
// [SECTION] Control points
// [SECTION] Subdivision, uniform sampling, smoothing
// [SECTION] Curve builder
// [SECTION] Stroke rebuild
// [SECTION] Centre lines
#include "GfxStrokeBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// ----------------------------------------------------------------------------------
// [SECTION] Small helpers
// ----------------------------------------------------------------------------------
constexpr double PI = 3.14159265358979323846;

// A working point in double precision. p is the pressure, which is interpolated alongside x and y.
struct CurvePoint {
    double x = 0;
    double y = 0;
    double p = 0;
};

CurvePoint toCurvePoint(const GfxSample& sample) { return {sample.x, sample.y, sample.pressure}; }

GfxSample toSample(const CurvePoint& point)
{
    // Narrowing back to float happens here, once for each emitted point.
    return {static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.p)};
}

// Float bit patterns mapped so that integer order is numeric order (-0 and +0 meet).
int64_t orderedBits(float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Negative patterns are mirrored below zero so that adjacent floats differ by 1. +0 has bits 0
    // and maps to 0; -0 has bits INT32_MIN and also maps to 0; the smallest negative denormal
    // (INT32_MIN + 1) maps to -1. int64 keeps the later subtraction from overflowing.
    return bits < 0 ? static_cast<int64_t>(INT32_MIN) - bits : bits;
}

// The stored points are floats, so "units in the last place" are float ones.
bool withinUlps(double a, double b)
{
    // Both values are compared after narrowing to float.
    float fa = static_cast<float>(a);
    float fb = static_cast<float>(b);
    // This also accepts equal infinities. NaN is never equal, so it falls through to the
    // finiteness test and fails.
    if (fa == fb) return true;
    if (!std::isfinite(fa) || !std::isfinite(fb)) return false;
    int64_t distance = orderedBits(fa) - orderedBits(fb);
    // Example: withinUlps(length, 0.0) accepts only lengths within GFX_CURVE_ZERO_ULPS float steps
    // of zero, that is, the tiniest denormals.
    return (distance < 0 ? -distance : distance) <= GFX_CURVE_ZERO_ULPS;
}

// Pressure is ignored; only the position has to match.
bool coincide(const CurvePoint& a, const CurvePoint& b) { return withinUlps(a.x, b.x) && withinUlps(a.y, b.y); }

double lengthOf(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

CurvePoint midpoint(const CurvePoint& a, const CurvePoint& b)
{
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.p + b.p) * 0.5};
}

// Appends to the output pool and remembers a failure, so deep recursion can stop.
class CurveWriter {
public:
    explicit CurveWriter(GfxPool<GfxSample>& out) : out_(out) {}
    void emit(const CurvePoint& point)
    {
        // After the first failed push, every later emit is dropped, so the pool keeps only the
        // points written before the failure.
        if (!failed_ && !out_.push(toSample(point))) failed_ = true;
    }
    bool failed() const { return failed_; }
    GfxPool<GfxSample>& pool() { return out_; }

private:
    GfxPool<GfxSample>& out_;
    bool failed_ = false;
};

// ----------------------------------------------------------------------------------
// [SECTION] Control points
// ----------------------------------------------------------------------------------
struct Segment {
    // A cubic Bezier from start to end. chord is the straight start-to-end distance. endIsCorner
    // ends the current run, so the next segment gets no incoming tangent.
    CurvePoint start;
    CurvePoint control1;
    CurvePoint control2;
    CurvePoint end;
    double chord = 0;
    bool endIsCorner = false;
};

// Segment from `a` (Pi) to `b` (Pi+1). `before` (Pi-1) is given only when the segment
// continues a run; `after` (Pi+2) only when there is one.
Segment controlPoints(const CurvePoint* before, const CurvePoint& a, const CurvePoint& b, const CurvePoint* after)
{
    Segment segment;
    segment.start = a;
    segment.end = b;
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    double length = lengthOf(dx, dy);
    segment.chord = length;
    // For a zero-length chord, the controls sit on the ends and the end is marked a corner, so the
    // next segment starts a new run and never divides by this length.
    if (withinUlps(length, 0.0)) {
        segment.control1 = a;
        segment.control2 = b;
        segment.endIsCorner = true;
        return segment;
    }
    double ux = dx / length;
    double uy = dy / length;
    // third is the handle length measured along the chord.
    double third = length / 3.0;

    // The end is a corner when there is no next point, when the next point coincides with b, or
    // when the turn is sharp. For example, a right-angle turn gives a dot product of 0, and
    // straight on gives 1.
    bool corner = after == nullptr || coincide(*after, b);
    if (!corner) {
        double nextLength = lengthOf(after->x - b.x, after->y - b.y);
        corner = withinUlps(nextLength, 0.0) ||
                 ((after->x - b.x) / nextLength) * ux + ((after->y - b.y) / nextLength) * uy < GFX_CURVE_CORNER_DOT;
    }
    segment.endIsCorner = corner;

    double startSixth = 0;
    if (before) {
        // Tangent at Pi along Pi+1 - Pi-1. A continued run guarantees it is not
        // zero and meets u at a dot product of at least 0.2.
        double tx = b.x - before->x;
        double ty = b.y - before->y;
        double tangentLength = lengthOf(tx, ty);
        tx /= tangentLength;
        ty /= tangentLength;
        // Dividing by the cosine makes control1 project onto the chord at exactly one third of its
        // length. For example, a tangent 60° off the chord (cos 0.5) gives w = 2 * third; at the
        // lowest cosine of 0.2, w is 5 * third.
        double w = third / (tx * ux + ty * uy);
        // Control pressures move by a sixth of the pressure difference across the neighbouring
        // points.
        startSixth = (b.p - before->p) / 6.0;
        segment.control1 = {a.x + w * tx, a.y + w * ty, a.p + startSixth};
    }

    // At a corner end with an incoming tangent, control2 sits one third further along the chord
    // from control1. Without a tangent, both controls sit on the ends, which makes the segment a
    // straight line.
    if (corner) {
        if (before) {
            const CurvePoint& c1 = segment.control1;
            segment.control2 = {c1.x + third * ux, c1.y + third * uy, c1.p + startSixth};
        } else {
            segment.control1 = a;
            segment.control2 = b;
        }
        return segment;
    }

    // Tangent at Pi+1 along Pi+2 - Pi.
    double sx = after->x - a.x;
    double sy = after->y - a.y;
    double tangentLength = lengthOf(sx, sy);
    sx /= tangentLength;
    sy /= tangentLength;
    // This is the same projection as at the start, so control2 lies one third of the chord back
    // from b along the chord.
    double w = third / (sx * ux + sy * uy);
    double endSixth = (after->p - a.p) / 6.0;
    segment.control2 = {b.x - w * sx, b.y - w * sy, b.p - endSixth};
    // With no incoming tangent, control1 mirrors the end handle: it sits one third of the chord
    // behind control2, along the chord.
    if (!before) {
        const CurvePoint& c2 = segment.control2;
        segment.control1 = {c2.x - third * ux, c2.y - third * uy, c2.p - endSixth};
    }
    return segment;
}

// ----------------------------------------------------------------------------------
// [SECTION] Subdivision, uniform sampling, smoothing
// ----------------------------------------------------------------------------------
double distanceFromLine(const CurvePoint& point, const CurvePoint& lineStart, const CurvePoint& lineEnd)
{
    double dx = lineEnd.x - lineStart.x;
    double dy = lineEnd.y - lineStart.y;
    double length = lengthOf(dx, dy);
    double px = point.x - lineStart.x;
    double py = point.y - lineStart.y;
    // A degenerate line falls back to the distance from lineStart.
    if (length == 0) return lengthOf(px, py);
    // The cross product divided by the line length gives the perpendicular distance.
    return std::fabs(dx * py - dy * px) / length;
}

bool flatEnough(const CurvePoint& p, const CurvePoint& c1, const CurvePoint& c2, const CurvePoint& q,
                const GfxCurveSettings& settings)
{
    // A piece spanning more than the extent on either axis is always split, up to the depth cap.
    if (std::fabs(q.x - p.x) > GFX_CURVE_MAX_EXTENT || std::fabs(q.y - p.y) > GFX_CURVE_MAX_EXTENT) return false;
    // Ends that coincide count as flat, whatever the controls and pressures are.
    if (coincide(p, q)) return true;
    return std::fabs(q.p - p.p) < settings.pressureTolerance &&
           distanceFromLine(c1, p, q) < settings.distanceTolerance &&
           distanceFromLine(c2, p, q) < settings.distanceTolerance;
}

// Emits the end point of every flat-enough piece, splitting at t = 0.5 otherwise.
void subdivide(const CurvePoint& p, const CurvePoint& c1, const CurvePoint& c2, const CurvePoint& q,
               const GfxCurveSettings& settings, int32_t depth, CurveWriter& writer)
{
    if (writer.failed()) return;
    // The depth cap limits a segment to at most 2^GFX_CURVE_MAX_DEPTH emitted points.
    if (depth >= GFX_CURVE_MAX_DEPTH || flatEnough(p, c1, c2, q, settings)) {
        // Only the end is emitted. The start was already written by the previous piece or by
        // gfxBuildCurve, so no point appears twice.
        writer.emit(q);
        return;
    }
    // De Casteljau split at t = 0.5. The left half (p, pc1, left2, split) is recursed first, so
    // the points come out in curve order.
    CurvePoint pc1 = midpoint(p, c1);
    CurvePoint c1c2 = midpoint(c1, c2);
    CurvePoint c2q = midpoint(c2, q);
    CurvePoint left2 = midpoint(pc1, c1c2);
    CurvePoint right1 = midpoint(c1c2, c2q);
    CurvePoint split = midpoint(left2, right1);  // (P + 3 C1 + 3 C2 + Q) / 8
    subdivide(p, pc1, left2, split, settings, depth + 1, writer);
    subdivide(split, right1, c2q, q, settings, depth + 1, writer);
}

// n = chord rounded, 1..10 points at t = i / n; pressure linear between the ends.
void sampleUniformly(const Segment& segment, CurveWriter& writer)
{
    // Example: a chord of 3.4 rounds to 3 steps, at t = 1/3, 2/3 and 1. A chord of 0.2 rounds to 0
    // and is clamped to 1. Chords above the cap give the cap.
    long rounded = std::lround(std::min(segment.chord, static_cast<double>(GFX_CURVE_UNIFORM_MAX_STEPS)));
    int32_t steps = static_cast<int32_t>(std::clamp<long>(rounded, 1, GFX_CURVE_UNIFORM_MAX_STEPS));
    const CurvePoint& p = segment.start;
    const CurvePoint& c1 = segment.control1;
    const CurvePoint& c2 = segment.control2;
    const CurvePoint& q = segment.end;
    // i starts at 1 because t = 0 is the start point, which has already been emitted.
    for (int32_t i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        double mt = 1.0 - t;
        double b0 = mt * mt * mt;
        double b1 = 3.0 * mt * mt * t;
        double b2 = 3.0 * mt * t * t;
        double b3 = t * t * t;
        // Pressure follows t linearly and ignores the control pressures.
        writer.emit({b0 * p.x + b1 * c1.x + b2 * c2.x + b3 * q.x, b0 * p.y + b1 * c1.y + b2 * c2.y + b3 * q.y,
                     p.p + (q.p - p.p) * t});
    }
}

GfxSample weighted(const GfxSample& previous, double previousWeight, const GfxSample& self, double selfWeight,
                   const GfxSample& next, double nextWeight)
{
    // Each component is narrowed to float after mixing, so results depend on this exact order of
    // operations.
    return {static_cast<float>(previousWeight * previous.x + selfWeight * self.x + nextWeight * next.x),
            static_cast<float>(previousWeight * previous.y + selfWeight * self.y + nextWeight * next.y),
            static_cast<float>(previousWeight * previous.pressure + selfWeight * self.pressure +
                               nextWeight * next.pressure)};
}

// In-place sweeps over out[first..last] (each reads its already updated predecessor),
// then the pressures of that range clamped to [0, 1].
void smoothRange(GfxPool<GfxSample>& out, int32_t first, int32_t last, int32_t passes, double previousWeight,
                 double selfWeight, double nextWeight)
{
    // Callers pass first >= 1 and last <= count - 2, so out[i - 1] and out[i + 1] always exist.
    if (first > last) return;
    for (int32_t pass = 0; pass < passes; ++pass)
        for (int32_t i = first; i <= last; ++i)
            out[i] = weighted(out[i - 1], previousWeight, out[i], selfWeight, out[i + 1], nextWeight);
    // Clamping happens only after all passes, so intermediate sweeps may carry pressures outside
    // [0, 1].
    for (int32_t i = first; i <= last; ++i) out[i].pressure = std::clamp(out[i].pressure, 0.0f, 1.0f);
}

// Step 4: the run is out[runStart] (S0) .. out[last] (Sm); S1 .. Sm-2 are smoothed.
void smoothRun(GfxPool<GfxSample>& out, int32_t runStart, int32_t passes)
{
    int32_t last = out.count() - 1;
    // Sm-1 and Sm are left as they are. For example, a run S0..S4 smooths only S1 and S2, using
    // weights 0.2, 0.6 and 0.2.
    smoothRange(out, runStart + 1, last - 2, passes, 0.2, 0.6, 0.2);
}

int32_t nextUsable(const GfxSample* points, int32_t count, int32_t from)
{
    while (from < count && !gfxStrokePointUsable(points[from])) ++from;
    return from;
}

}  // namespace

// ----------------------------------------------------------------------------------
// [SECTION] Sample filter and rebuild rule
// ----------------------------------------------------------------------------------
GfxSmoothing gfxSmoothingForLevel(int32_t smoothingLevel)
{
    switch (smoothingLevel) {
    case 1: return {8, false};
    case 2: return {16, false};
    case 3: return {24, false};
    case 4: return {16, true};
    // Level 0, negative levels and any unlisted level give 4 passes without uniform sampling.
    default: return {4, false};
    }
}

bool gfxStrokePointUsable(const GfxSample& point)
{
    // A point is usable when all three values are finite and within their limits.
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.pressure) &&
           std::fabs(point.x) <= GFX_STROKE_COORDINATE_LIMIT && std::fabs(point.y) <= GFX_STROKE_COORDINATE_LIMIT &&
           std::fabs(point.pressure) <= GFX_STROKE_PRESSURE_LIMIT;
}

bool gfxStrokeSampleKept(const GfxSample& lastKept, const GfxSample& sample)
{
    float dx = sample.x - lastKept.x;
    float dy = sample.y - lastKept.y;
    // Squared distances avoid a square root. Both tests are strict, so a move of exactly the keep
    // distance with no larger pressure change is dropped.
    return dx * dx + dy * dy > GFX_STROKE_KEEP_DISTANCE_SQUARED ||
           std::fabs(sample.pressure - lastKept.pressure) > GFX_STROKE_KEEP_PRESSURE_CHANGE;
}

int32_t gfxStrokeFilterSamples(GfxPool<GfxSample>& raw, const GfxSample* samples, int32_t count, int32_t* keptCount)
{
    // keptCount is zeroed before validation, so it reads 0 on GFX_ERR_INVALID.
    if (keptCount) *keptCount = 0;
    if (count < 0 || (count > 0 && !samples)) return GFX_ERR_INVALID;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const GfxSample& sample = samples[i];
        if (!gfxStrokePointUsable(sample)) continue;
        // Each sample is compared with the last point in raw, which may come from an earlier call,
        // because raw is appended to and never reset here. The first usable sample into an empty
        // pool is always kept.
        if (raw.count() > 0 && !gfxStrokeSampleKept(raw.back(), sample)) continue;
        if (!raw.push(sample)) {
            // On a failed push, raw keeps the samples already added, and keptCount reports how
            // many that is.
            if (keptCount) *keptCount = kept;
            return GFX_ERR_FAILED;
        }
        ++kept;
    }
    if (keptCount) *keptCount = kept;
    return GFX_OK;
}

bool gfxStrokeShouldRebuild(int32_t keptCount, int32_t poolCountBefore)
{
    // The % binds before +. So a rebuild happens when at least 2 samples were kept, or when 1 was
    // kept and the pool held an odd count before. Example: a count of 4 before with 1 kept gives
    // 1, no rebuild; 5 before with 1 kept gives 2, rebuild.
    return keptCount + poolCountBefore % 2 >= 2;
}

// ----------------------------------------------------------------------------------
// [SECTION] Curve builder
// ----------------------------------------------------------------------------------
int32_t gfxBuildCurve(const GfxSample* points, int32_t count, const GfxCurveSettings& settings,
                      GfxPool<GfxSample>& out)
{
    // out is reset before validation, so an invalid call leaves it empty.
    out.reset();
    if (count < 0 || (count > 0 && !points) || settings.smoothingPasses < 0) return GFX_ERR_INVALID;
    CurveWriter writer(out);

    int32_t a = nextUsable(points, count, 0);
    // When no point is usable, the result is an empty curve and GFX_OK.
    if (a >= count) return GFX_OK;
    writer.emit(toCurvePoint(points[a]));

    int32_t before = -1;  // Pi-1 while the segment continues a run, else -1
    int32_t runStart = 0; // output index of the point that started the current run
    int32_t b = nextUsable(points, count, a + 1);
    // Each segment joins consecutive usable points a and b; after is the next usable point beyond
    // b, if any.
    while (b < count && !writer.failed()) {
        int32_t after = nextUsable(points, count, b + 1);
        // When a neighbour is absent, its default value is never read, because a null pointer is
        // passed instead.
        CurvePoint pointBefore = before >= 0 ? toCurvePoint(points[before]) : CurvePoint{};
        CurvePoint pointAfter = after < count ? toCurvePoint(points[after]) : CurvePoint{};
        Segment segment = controlPoints(before >= 0 ? &pointBefore : nullptr, toCurvePoint(points[a]),
                                        toCurvePoint(points[b]), after < count ? &pointAfter : nullptr);
        if (settings.uniform)
            sampleUniformly(segment, writer);
        else
            subdivide(segment.start, segment.control1, segment.control2, segment.end, settings, 0, writer);
        if (writer.failed()) break;

        // The last segment has no after point, so it is always a corner. Every run, including the
        // last, is therefore smoothed here in non-uniform mode. The next run starts at the corner
        // point just emitted.
        if (segment.endIsCorner) {
            if (!settings.uniform && settings.smoothingPasses > 0) smoothRun(out, runStart, settings.smoothingPasses);
            runStart = out.count() - 1;
            before = -1;
        } else {
            // The segment continued the run, so its start becomes the next segment's Pi-1.
            before = a;
        }
        a = b;
        b = after;
    }
    // On failure, out keeps the points written before the failed push.
    if (writer.failed()) return GFX_ERR_FAILED;
    if (settings.uniform && settings.smoothingPasses > 0)
        smoothRange(out, 1, out.count() - 2, settings.smoothingPasses, 0.5, 0.0, 0.5);
    return GFX_OK;
}

GfxStrokeBounds gfxStrokeBoundsOf(const GfxSample* points, int32_t count)
{
    GfxStrokeBounds bounds;
    // A null or empty input gives default bounds.
    if (!points || count <= 0) return bounds;
    float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (int32_t i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    bounds.x = minX;
    bounds.y = minY;
    bounds.width = maxX - minX;
    bounds.height = maxY - minY;
    return bounds;
}

// ----------------------------------------------------------------------------------
// [SECTION] Stroke rebuild
// ----------------------------------------------------------------------------------
namespace {

bool sameSample(const GfxSample& a, const GfxSample& b)
{
    // Exact float equality; a sample that differs only slightly still counts as a new point.
    return a.x == b.x && a.y == b.y && a.pressure == b.pressure;
}

}  // namespace

int32_t gfxRebuildStroke(const GfxPool<GfxSample>& raw, const GfxSample* finalSample, GfxSmoothing smoothing,
                         GfxPool<GfxSample>& copy, GfxPool<GfxSample>& points, GfxStrokeBounds* bounds)
{
    copy.reset();
    int32_t rawCount = raw.count();
    // Room for one extra point is reserved even when finalSample is not appended.
    if (!copy.reserveMore(rawCount + 1)) return GFX_ERR_FAILED;
    for (int32_t i = 0; i < rawCount; ++i) copy.push(raw[i]);  // room reserved above: cannot fail
    // The final sample is skipped when it repeats the last raw point exactly, so the curve gets no
    // zero-length tail.
    if (finalSample && !(rawCount > 0 && sameSample(raw[rawCount - 1], *finalSample))) copy.push(*finalSample);

    GfxCurveSettings settings;
    settings.distanceTolerance = GFX_STROKE_REBUILD_DISTANCE_TOLERANCE;
    settings.pressureTolerance = GFX_STROKE_REBUILD_PRESSURE_TOLERANCE;
    settings.smoothingPasses = smoothing.passes;
    settings.uniform = smoothing.uniform;
    int32_t result = gfxBuildCurve(copy.data(), copy.count(), settings, points);
    // Bounds are written only after a successful build; on failure, *bounds is left as it was.
    if (result == GFX_OK && bounds) *bounds = gfxStrokeBoundsOf(points.data(), points.count());
    return result;
}

// ----------------------------------------------------------------------------------
// [SECTION] Centre lines
// ----------------------------------------------------------------------------------
namespace {

// Points are appended without resetting out. Reserving first means the pushes below cannot fail
// partway.
int32_t copyPoints(const GfxSample* points, int32_t count, GfxPool<GfxSample>& out)
{
    if (count < 0 || (count > 0 && !points)) return GFX_ERR_INVALID;
    if (!out.reserveMore(count)) return GFX_ERR_FAILED;
    for (int32_t i = 0; i < count; ++i) out.push(points[i]);
    return GFX_OK;
}

int32_t rectangleOutline(const float* rect, GfxPool<GfxSample>& out)
{
    // rect holds a centre and a size: the corners lie at x ± width / 2 and y ± height / 2. The
    // outline is closed by repeating the first corner, with pressure 1 throughout.
    float x = rect[0], y = rect[1], halfWidth = rect[2] / 2, halfHeight = rect[3] / 2;
    const GfxSample corners[5] = {{x - halfWidth, y - halfHeight, 1.0f},
                                  {x + halfWidth, y - halfHeight, 1.0f},
                                  {x + halfWidth, y + halfHeight, 1.0f},
                                  {x - halfWidth, y + halfHeight, 1.0f},
                                  {x - halfWidth, y - halfHeight, 1.0f}};
    return copyPoints(corners, 5, out);
}

int32_t ellipseOutline(const float* rect, GfxPool<GfxSample>& out)
{
    if (!out.reserveMore(GFX_ELLIPSE_CENTRE_LINE_STEPS + 1)) return GFX_ERR_FAILED;
    double x = rect[0], y = rect[1], halfWidth = rect[2] / 2.0, halfHeight = rect[3] / 2.0;
    for (int32_t i = 0; i < GFX_ELLIPSE_CENTRE_LINE_STEPS; ++i) {
        // Example: with 4 steps, the angles are 0°, 90°, 180° and 270°, giving the points (x + hw,
        // y), (x, y + hh), (x - hw, y) and (x, y - hh).
        double angle = i * (360.0 / GFX_ELLIPSE_CENTRE_LINE_STEPS) * PI / 180.0;
        out.push({static_cast<float>(x + std::cos(angle) * halfWidth), static_cast<float>(y + std::sin(angle) * halfHeight),
                  1.0f});
    }
    // out was reset by gfxBuildCentreLine, so out[0] is the first ellipse point, and this closes
    // the loop.
    out.push(out[0]);
    return GFX_OK;
}

}  // namespace

int32_t gfxBuildCentreLine(int32_t kind, const GfxSample* points, int32_t pointCount, const float* rect,
                           float buildScale, GfxPool<GfxSample>& out)
{
    out.reset();
    switch (kind) {
    case GFX_ELEMENT_FREEHAND: {
        // A non-finite, zero or negative build scale falls back to 1.
        double scale = std::isfinite(buildScale) && buildScale > 0 ? buildScale : 1.0;
        GfxCurveSettings settings;
        // The tolerance shrinks as the scale grows, down to a floor. For example, a scale of 2
        // halves it unless that would fall below the minimum.
        settings.distanceTolerance =
            std::max(GFX_CENTRE_LINE_DISTANCE_TOLERANCE / scale, static_cast<double>(GFX_CENTRE_LINE_MIN_DISTANCE_TOLERANCE));
        settings.pressureTolerance = GFX_CENTRE_LINE_PRESSURE_TOLERANCE;
        settings.smoothingPasses = 0;
        settings.uniform = false;
        return gfxBuildCurve(points, pointCount, settings, out);
    }
    case GFX_ELEMENT_LINE:
        if (pointCount < 2) return GFX_ERR_INVALID;
        // Only the first two points are used; any extra points are ignored.
        return copyPoints(points, 2, out);
    case GFX_ELEMENT_MULTI_LINE:
    case GFX_ELEMENT_POLYGON:
        // Points are copied as given; a polygon is not closed here.
        return copyPoints(points, pointCount, out);
    case GFX_ELEMENT_RECTANGLE:
        if (!rect) return GFX_ERR_INVALID;
        return rectangleOutline(rect, out);
    case GFX_ELEMENT_ELLIPSE:
        if (!rect) return GFX_ERR_INVALID;
        return ellipseOutline(rect, out);
    case GFX_ELEMENT_IMAGE:
        // Images have no centre line: out stays empty and the call succeeds.
        return GFX_OK;
    default:
        return GFX_ERR_INVALID;
    }
}

// ----------------------------------------------------------------------------------
// [SECTION] Incremental stroke rebuild
// ----------------------------------------------------------------------------------
bool GfxStrokeRebuilder::create(const GfxAllocator& allocator)
{
    // The allocator is kept so that update can create the pass pools on first use.
    allocator_ = allocator;
    // Creation stops at the first pool that fails.
    return segments_.create(allocator, GFX_STROKE_REBUILD_ROOM, GFX_STROKE_REBUILD_ROOM) &&
           output_.create(allocator, GFX_STROKE_REBUILD_ROOM, GFX_STROKE_REBUILD_ROOM) &&
           boundsSoFar_.create(allocator, GFX_STROKE_REBUILD_ROOM, GFX_STROKE_REBUILD_ROOM);
}

void GfxStrokeRebuilder::destroy()
{
    segments_.destroy();
    output_.destroy();
    boundsSoFar_.destroy();
    for (GfxPool<GfxSample>& pass : passes_) pass.destroy();
}

void GfxStrokeRebuilder::begin(GfxSmoothing smoothing)
{
    smoothing_ = smoothing;
    consumed_ = 0;
    firstChanged_ = 0;
    // The pass pools are not reset here. After begin, consumed_ is 0, so the next update takes the
    // full-restart path, and that path calls resetRun.
    segments_.reset();
    output_.reset();
    boundsSoFar_.reset();
}

GfxStrokeBounds GfxStrokeRebuilder::bounds() const
{
    GfxStrokeBounds bounds;
    if (boundsSoFar_.count() == 0) return bounds;
    // The last prefix entry covers every output point.
    const BoundsSoFar& all = boundsSoFar_[boundsSoFar_.count() - 1];
    bounds.x = all.minX;
    bounds.y = all.minY;
    bounds.width = all.maxX - all.minX;
    bounds.height = all.maxY - all.minY;
    return bounds;
}

// Starts an open run at `start` (its S0): pass 0 holds only that point.
bool GfxStrokeRebuilder::resetRun(const GfxSample& start)
{
    // The run's S0 is the output point pushed just before this call. runChangedFrom_ = 0 makes the
    // next finishRun rewrite the whole run.
    runStart_ = output_.count() - 1;
    runChangedFrom_ = 0;
    for (int32_t k = 0; k <= smoothing_.passes; ++k) passes_[k].reset();
    return passes_[0].push(start);
}

// Brings every pass of the open run up to date from the first point that can have
// changed, and writes the run's final points to the output from there. The sweeps
// are the ones of gfxBuildCurve (IMPORTANT: same weights, same order, same float
// rounding), so the points are the same to the bit.
bool GfxStrokeRebuilder::finishRun()
{
    const bool smooth = smoothing_.passes > 0;
    const int32_t passCount = smooth ? smoothing_.passes : 0;
    const GfxPool<GfxSample>& emitted = passes_[0];
    const int32_t last = emitted.count() - 1;             // Sm, run-relative
    const int32_t rangeEnd = last - (smoothing_.uniform ? 1 : 2);  // last point a sweep changes
    // These weights and ranges match gfxBuildCurve. Uniform mode uses 0.5, 0 and 0.5 up to the
    // second-to-last point; otherwise the weights are 0.2, 0.6 and 0.2 up to Sm-2.
    const double previousWeight = smoothing_.uniform ? 0.5 : 0.2;
    const double selfWeight = smoothing_.uniform ? 0.0 : 0.6;
    const double nextWeight = smoothing_.uniform ? 0.5 : 0.2;
    // A pass reads the next point of the pass before it: each pass can change one
    // point further back than the one before it, but never S0.
    for (int32_t k = 1; k <= passCount; ++k) {
        GfxPool<GfxSample>& pass = passes_[k];
        const GfxPool<GfxSample>& previous = passes_[k - 1];
        // Pass k at index i reads previous[i + 1], so a change from index c in pass k-1 reaches
        // back to c-1. Example: runChangedFrom_ = 10 makes pass 2 recompute from index 8.
        const int32_t from = std::max(1, runChangedFrom_ - k);
        pass.truncate(from);
        if (pass.count() == 0 && !pass.push(previous[0])) return false;  // S0 never changes
        // Reserving first means the unchecked pushes below cannot fail.
        if (!pass.reserveMore(last + 1 - pass.count())) return false;
        for (int32_t i = pass.count(); i <= last; ++i) {
            // Points beyond rangeEnd are copied unsmoothed, just as smoothRange leaves them.
            if (i <= rangeEnd)
                pass.push(weighted(pass[i - 1], previousWeight, previous[i], selfWeight, previous[i + 1], nextWeight));
            else
                pass.push(previous[i]);
        }
    }
    const GfxPool<GfxSample>& final = passes_[passCount];
    // Changes in the final pass reach passCount points further back than in pass 0. The min below
    // stops the truncation from reaching past the run points already in output_.
    int32_t from = passCount > 0 ? std::max(1, runChangedFrom_ - passCount) : runChangedFrom_;
    from = std::min(from, output_.count() - runStart_);
    output_.truncate(runStart_ + from);
    if (!output_.reserveMore(last + 1 - from)) return false;
    for (int32_t i = from; i <= last; ++i) {
        GfxSample point = final[i];
        // Only the points a sweep changed are clamped, as smoothRange does.
        if (smooth && i >= 1 && i <= rangeEnd) point.pressure = std::clamp(point.pressure, 0.0f, 1.0f);
        output_.push(point);
    }
    // firstChanged_ keeps the lowest output index rewritten by this update; the prefix bounds are
    // rebuilt from there.
    firstChanged_ = std::min(firstChanged_, runStart_ + from);
    // Every point of the run is now current in all passes.
    runChangedFrom_ = last + 1;
    return true;
}

int32_t GfxStrokeRebuilder::update(const GfxSample* input, int32_t count)
{
    if (count < 0 || (count > 0 && !input) || smoothing_.passes < 0 || smoothing_.passes > MAX_PASSES)
        return GFX_ERR_INVALID;
    // Pass pools 0..smoothing_.passes are created lazily with the stored allocator.
    for (int32_t k = 0; k <= smoothing_.passes; ++k)
        if (!passes_[k].data() && !passes_[k].create(allocator_, GFX_STROKE_REBUILD_ROOM, GFX_STROKE_REBUILD_ROOM))
            return GFX_ERR_FAILED;
    // Input is taken as the whole stroke so far, indexed from 0. A shorter input cannot extend
    // what was built, so everything is rebuilt.
    if (count < consumed_) consumed_ = 0;  // not the stroke built so far: start over
    firstChanged_ = output_.count();

    // The last segment built had no point after it: it is the first to change.
    int32_t segment = consumed_ >= 2 ? consumed_ - 2 : 0;
    bool continues = false;
    if (segment == 0) {
        segments_.reset();
        output_.reset();
        firstChanged_ = 0;
        if (count == 0) {
            boundsSoFar_.reset();
            consumed_ = 0;
            return GFX_OK;
        }
        // The first input point is the first output point and the S0 of the first run.
        if (!output_.push(input[0]) || !resetRun(input[0])) {
            consumed_ = 0;
            return GFX_ERR_FAILED;
        }
    } else {
        const SegmentStart start = segments_[segment];
        if (start.runStart != runStart_) {
            consumed_ = 0;  // cannot happen: the last update leaves the segment's run open
            // consumed_ is now 0, so the recursive call takes the full-restart path and does not
            // recurse again.
            return update(input, count);
        }
        segments_.truncate(segment);
        continues = start.continuesRun != 0;
        // The open run is the one the segment belongs to: the last update left it open.
        passes_[0].truncate(start.outputCount - runStart_);
        runChangedFrom_ = std::min(runChangedFrom_, passes_[0].count());
    }

    // Runs close at corners only for non-uniform smoothing with passes. Otherwise the stroke stays
    // one run, matching gfxBuildCurve's single smoothRange in uniform mode.
    const bool smoothRuns = !smoothing_.uniform && smoothing_.passes > 0;
    bool failed = false;
    for (; segment + 1 < count && !failed; ++segment) {
        const int32_t emittedBefore = passes_[0].count();
        // The record stores the segment's output start, its run and its continuation flag, so a
        // later update can rewind to this segment.
        if (!segments_.push({runStart_ + emittedBefore, runStart_, continues ? 1 : 0})) {
            failed = true;
            break;
        }
        const bool hasAfter = segment + 2 < count;
        // The previous input point is the incoming tangent only while the run continues, just as
        // gfxBuildCurve does with before = a.
        const CurvePoint before = continues ? toCurvePoint(input[segment - 1]) : CurvePoint{};
        const CurvePoint after = hasAfter ? toCurvePoint(input[segment + 2]) : CurvePoint{};
        const Segment piece = controlPoints(continues ? &before : nullptr, toCurvePoint(input[segment]),
                                            toCurvePoint(input[segment + 1]), hasAfter ? &after : nullptr);
        // Points go into pass 0, which is the unsmoothed run; finishRun copies them to output_.
        CurveWriter writer(passes_[0]);
        if (smoothing_.uniform) sampleUniformly(piece, writer);
        else {
            GfxCurveSettings settings;
            // These are the same tolerances gfxRebuildStroke uses, so the subdivision matches a
            // full rebuild.
            settings.distanceTolerance = GFX_STROKE_REBUILD_DISTANCE_TOLERANCE;
            settings.pressureTolerance = GFX_STROKE_REBUILD_PRESSURE_TOLERANCE;
            subdivide(piece.start, piece.control1, piece.control2, piece.end, settings, 0, writer);
        }
        if (writer.failed()) {
            failed = true;
            break;
        }
        // Earlier points of the run are untouched; recomputation starts from the lowest index
        // emitted into.
        runChangedFrom_ = std::min(runChangedFrom_, emittedBefore);
        continues = !piece.endIsCorner;
        // A corner closes the run for good (unless it is the stroke's provisional end):
        // its points are final, and the next run starts at the corner.
        if (piece.endIsCorner && hasAfter && smoothRuns) {
            if (!finishRun() || !resetRun(output_[output_.count() - 1])) failed = true;
        }
    }
    // The open run is always finished, so output_ includes the provisional tail.
    if (!failed && !finishRun()) failed = true;
    if (failed) {
        consumed_ = 0;  // the state is partial: the next update builds everything again
        return GFX_ERR_FAILED;
    }
    consumed_ = count;

    // Bounds of every prefix, so a rebuild rescans only the points it changed.
    boundsSoFar_.truncate(firstChanged_);
    if (!boundsSoFar_.reserveMore(output_.count() - boundsSoFar_.count())) {
        consumed_ = 0;
        return GFX_ERR_FAILED;
    }
    // Entry i holds the bounds of output_[0..i]. Example: the points (0,0), (2,-1), (1,3) give
    // min/max entries of {0,0,0,0}, then {0,-1,2,0}, then {0,-1,2,3}.
    for (int32_t i = boundsSoFar_.count(); i < output_.count(); ++i) {
        const GfxSample& p = output_[i];
        if (i == 0) {
            boundsSoFar_.push({p.x, p.y, p.x, p.y});
            continue;
        }
        const BoundsSoFar& b = boundsSoFar_[i - 1];
        boundsSoFar_.push({std::min(b.minX, p.x), std::min(b.minY, p.y), std::max(b.maxX, p.x), std::max(b.maxY, p.y)});
    }
    return GFX_OK;
}
