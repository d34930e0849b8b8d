// The incremental stroke rebuild: after every rebuild the curve must be the one a
// rebuild from all kept samples gives, to the bit, whatever the smoothing level, the
// stroke's length or its shape (corners, stalls, jitter, long jumps).
#include "GfxInternal.h"
#include "GfxStrokeBuilder.h"

#include "BudgetAllocator.h"
#include "EngineTestSupport.h"
#include "GlTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

GfxAllocator mallocHooks()
{
    BudgetAllocator::budget = -1;
    return BudgetAllocator::hooks();
}

// A stroke a hand or a driver could give: smooth sweeps, jitter below the filter's
// pixel, hard reversals (corners), stalls with pressure changes, repeated samples and
// the occasional jump longer than the subdivision's extent limit.
std::vector<GfxSample> randomStroke(std::mt19937& random, int32_t count)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> turn(0.0f, 0.3f);
    std::vector<GfxSample> samples;
    samples.reserve(static_cast<size_t>(count));
    float x = 500 + 200 * unit(random), y = 400 + 200 * unit(random), pressure = unit(random);
    float heading = 6.28f * unit(random), speed = 3;
    for (int32_t i = 0; i < count; ++i) {
        const float event = unit(random);
        if (event < 0.02f) heading += 3.0f;                     // a reversal: a corner
        else if (event < 0.04f) speed = 0.3f;                   // jitter within a pixel
        else if (event < 0.05f) pressure = unit(random);        // a pressure jump at a still pen
        else if (event < 0.052f) speed = 700;                   // a jump beyond 500 pixels
        else if (event < 0.06f) speed = 0;                      // the same sample again
        else if (event < 0.2f) speed = 1 + 6 * unit(random);
        heading += turn(random);
        x += speed * std::cos(heading);
        y += speed * std::sin(heading);
        pressure = std::clamp(pressure + 0.05f * turn(random), -0.1f, 1.1f);  // beyond [0, 1] too
        samples.push_back({x, y, pressure});
        if (speed > 100 || speed == 0) speed = 3;
    }
    return samples;
}

::testing::AssertionResult sameBits(const GfxSample* actual, int32_t actualCount, const GfxSample* expected,
                                    int32_t expectedCount)
{
    if (actualCount != expectedCount)
        return ::testing::AssertionFailure() << actualCount << " points instead of " << expectedCount;
    for (int32_t i = 0; i < actualCount; ++i)
        if (std::memcmp(&actual[i], &expected[i], sizeof(GfxSample)) != 0)
            return ::testing::AssertionFailure()
                   << "point " << i << " of " << actualCount << " is (" << actual[i].x << ", " << actual[i].y << ", "
                   << actual[i].pressure << "), expected (" << expected[i].x << ", " << expected[i].y << ", "
                   << expected[i].pressure << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameBounds(const GfxStrokeBounds& actual, const GfxStrokeBounds& expected)
{
    if (std::memcmp(&actual, &expected, sizeof actual) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "bounds (" << actual.x << ", " << actual.y << ", " << actual.width << ", "
                                         << actual.height << ") instead of (" << expected.x << ", " << expected.y
                                         << ", " << expected.width << ", " << expected.height << ")";
}

struct FullRebuild {
    GfxPool<GfxSample> copy, points;
    FullRebuild()
    {
        copy.create(mallocHooks(), 256, 256);
        points.create(mallocHooks(), 256, 256);
    }
};

// Feeds `samples` as begin / extend (one sample a call) / end do, and after every
// rebuild compares the incremental curve with a full rebuild. `checkEvery`: compare
// every n-th rebuild only (the full rebuild is what costs: quadratic in the length),
// but always the last ones and the end.
::testing::AssertionResult matchesFullRebuild(const std::vector<GfxSample>& samples, int32_t level,
                                              int32_t checkEvery = 1)
{
    const GfxSmoothing smoothing = gfxSmoothingForLevel(level);
    GfxPool<GfxSample> raw;
    raw.create(mallocHooks(), 256, 256);
    GfxStrokeRebuilder rebuilder;
    rebuilder.create(mallocHooks());
    rebuilder.begin(smoothing);
    FullRebuild full;
    std::vector<GfxSample> previous;
    raw.push(samples[0]);
    int32_t rebuilds = 0;
    const int32_t lastChecked = static_cast<int32_t>(samples.size()) - 200;
    auto check = [&](const GfxSample* finalSample, int32_t index) -> ::testing::AssertionResult {
        if (rebuilder.update(raw.data(), raw.count()) != GFX_OK) return ::testing::AssertionFailure() << "update failed";
        // The points before firstChanged() are the previous result's, untouched.
        const GfxPool<GfxSample>& points = rebuilder.points();
        const int32_t first = rebuilder.firstChanged();
        if (first < 0 || first > static_cast<int32_t>(previous.size()) || first > points.count())
            return ::testing::AssertionFailure() << "firstChanged " << first << " out of range";
        if (auto same = sameBits(points.data(), first, previous.data(), first); !same) return same << " (unchanged part)";
        previous.assign(points.data(), points.data() + points.count());
        if (++rebuilds % checkEvery != 0 && index < lastChecked && finalSample == nullptr)
            return ::testing::AssertionSuccess();
        GfxStrokeBounds expectedBounds;
        if (gfxRebuildStroke(raw, nullptr, smoothing, full.copy, full.points, &expectedBounds) != GFX_OK)
            return ::testing::AssertionFailure() << "full rebuild failed";
        auto same = sameBits(points.data(), points.count(), full.points.data(), full.points.count());
        if (!same) return same << " after sample " << index << " of " << samples.size() << ", level " << level;
        return sameBounds(rebuilder.bounds(), expectedBounds) << " after sample " << index;
    };
    for (size_t i = 1; i < samples.size(); ++i) {
        const int32_t before = raw.count();
        int32_t kept = 0;
        gfxStrokeFilterSamples(raw, &samples[i], 1, &kept);
        if (!gfxStrokeShouldRebuild(kept, before)) continue;
        if (auto result = check(nullptr, static_cast<int32_t>(i)); !result) return result;
    }
    // The end: the last sample joins unfiltered, as gfxEndElement adds it.
    const GfxSample last{samples.back().x + 2.5f, samples.back().y - 1.5f, 0.5f};
    raw.push(last);
    return check(&last, static_cast<int32_t>(samples.size()));
}

TEST(IncrementalStrokeRebuild, MatchesAFullRebuildAfterEveryExtendAtEveryLevel)
{
    std::mt19937 random(20);
    // Lengths spread over 1 .. 2,000 samples, several strokes at every level.
    std::uniform_real_distribution<float> logLength(0.0f, std::log(2000.0f));
    for (int32_t level = 0; level <= 4; ++level) {
        for (int32_t stroke = 0; stroke < 8; ++stroke) {
            const int32_t length = stroke == 0 ? 1 : stroke == 1 ? 2 : 1 + static_cast<int32_t>(std::exp(logLength(random)));
            const std::vector<GfxSample> samples = randomStroke(random, length);
            EXPECT_TRUE(matchesFullRebuild(samples, level)) << "stroke of " << length << " samples";
        }
    }
}

TEST(IncrementalStrokeRebuild, LongStrokesMatchAFullRebuildAtEveryLevel)
{
    // 20,000 samples: every 250th rebuild and every one of the last 200 samples are
    // compared (a full rebuild after each of 10,000 rebuilds would take minutes).
    std::mt19937 random(7);
    for (int32_t level = 0; level <= 4; ++level)
        EXPECT_TRUE(matchesFullRebuild(randomStroke(random, 20000), level, 250)) << "level " << level;
}

TEST(IncrementalStrokeRebuild, OnlyTheTailChanges)
{
    // A long smooth stroke: a rebuild touches a few points at its end, never the start.
    std::mt19937 random(3);
    for (int32_t level = 0; level <= 4; ++level) {
        GfxStrokeRebuilder rebuilder;
        rebuilder.create(mallocHooks());
        rebuilder.begin(gfxSmoothingForLevel(level));
        std::vector<GfxSample> raw;
        int32_t largestChange = 0;
        for (int32_t i = 0; i < 2000; ++i) {
            raw.push_back({100 + 3.0f * i, 300 + 80 * std::sin(i * 0.01f), 0.5f + 0.3f * std::sin(i * 0.05f)});
            ASSERT_EQ(rebuilder.update(raw.data(), static_cast<int32_t>(raw.size())), GFX_OK);
            if (i > 100) largestChange = std::max(largestChange, rebuilder.points().count() - rebuilder.firstChanged());
        }
        const GfxSmoothing smoothing = gfxSmoothingForLevel(level);
        EXPECT_LE(largestChange, smoothing.passes + 2 * GFX_CURVE_UNIFORM_MAX_STEPS + 4) << "level " << level;
    }
}

TEST(IncrementalStrokeRebuild, RecoversFromRunningOutOfMemory)
{
    std::mt19937 random(5);
    const std::vector<GfxSample> samples = randomStroke(random, 600);
    const GfxSmoothing smoothing = gfxSmoothingForLevel(2);
    for (int32_t budget = 0; budget < 12; ++budget) {
        BudgetAllocator::budget = -1;
        GfxStrokeRebuilder rebuilder;
        rebuilder.create(BudgetAllocator::hooks());
        rebuilder.begin(smoothing);
        std::vector<GfxSample> raw(samples.begin(), samples.begin() + 300);
        ASSERT_EQ(rebuilder.update(raw.data(), static_cast<int32_t>(raw.size())), GFX_OK);
        raw.assign(samples.begin(), samples.end());
        BudgetAllocator::budget = budget;
        const int32_t failed = rebuilder.update(raw.data(), static_cast<int32_t>(raw.size()));
        BudgetAllocator::budget = -1;
        EXPECT_TRUE(failed == GFX_OK || failed == GFX_ERR_FAILED);
        // Memory back: the next update gives the whole curve again.
        ASSERT_EQ(rebuilder.update(raw.data(), static_cast<int32_t>(raw.size())), GFX_OK);
        FullRebuild full;
        GfxPool<GfxSample> pool;
        pool.create(mallocHooks(), 1024, 1024);
        for (const GfxSample& s : raw) pool.push(s);
        ASSERT_EQ(gfxRebuildStroke(pool, nullptr, smoothing, full.copy, full.points, nullptr), GFX_OK);
        EXPECT_TRUE(sameBits(rebuilder.points().data(), rebuilder.points().count(), full.points.data(),
                             full.points.count()))
            << "budget " << budget;
    }
}

TEST(IncrementalStrokeRebuild, RefusesBadArguments)
{
    GfxStrokeRebuilder rebuilder;
    rebuilder.create(mallocHooks());
    rebuilder.begin(gfxSmoothingForLevel(0));
    EXPECT_EQ(rebuilder.update(nullptr, 3), GFX_ERR_INVALID);
    EXPECT_EQ(rebuilder.update(nullptr, -1), GFX_ERR_INVALID);
    rebuilder.begin(GfxSmoothing{GfxStrokeRebuilder::MAX_PASSES + 1, false});
    const GfxSample point{1, 2, 0.5f};
    EXPECT_EQ(rebuilder.update(&point, 1), GFX_ERR_INVALID);
}

// Through the engine: the stored point list of a stroke being drawn is the full
// rebuild of its kept samples after every extend that rebuilds, and after the end.
TEST(IncrementalStrokeRebuild, StoredPointsOfADrawnStrokeAreTheFullRebuild)
{
    ASSERT_TRUE(glTestContextMakeCurrent());
    std::mt19937 random(11);
    for (int32_t level = 0; level <= 4; ++level) {
        GfxSystem* system = gfxCreateSystem();
        GfxSketchAttributes attributes;
        attributes.flags = GFX_SKETCH_SMOOTHING_LEVEL;
        attributes.smoothingLevel = level;
        GfxSketch* sketch = gfxCreateSketch(system, &attributes);
        gfxAddLayer(sketch, nullptr);
        const std::vector<GfxSample> samples = randomStroke(random, 700);
        GfxElementInput input;
        input.kind = GFX_ELEMENT_FREEHAND;
        input.sampleCount = 1;
        input.samples = &samples[0];
        gfxBeginElement(sketch, &input);
        ASSERT_EQ(gfxGetLastError(system), GFX_OK);
        GfxLayer* layer = gfxCurrentLayer(sketch);
        const int32_t index = layer->records.cursor - 1;
        FullRebuild full;
        const GfxSmoothing smoothing = gfxSmoothingForLevel(level);
        auto stored = [&] {
            GfxPool<GfxSample> points;
            points.create(mallocHooks(), 16, 1024);
            float rect[4];
            gfxReadElementGeometry(layer, *gfxRecordAt(layer, index), points, rect);
            return std::vector<GfxSample>(points.data(), points.data() + points.count());
        };
        for (size_t i = 1; i + 1 < samples.size(); ++i) {
            const int32_t before = sketch->rawSamples.count();
            input.samples = &samples[i];
            gfxExtendElement(sketch, &input);
            ASSERT_EQ(gfxGetLastError(system), GFX_OK);
            if (!gfxStrokeShouldRebuild(sketch->rawSamples.count() - before, before)) continue;
            GfxStrokeBounds bounds;
            ASSERT_EQ(gfxRebuildStroke(sketch->rawSamples, nullptr, smoothing, full.copy, full.points, &bounds), GFX_OK);
            const std::vector<GfxSample> points = stored();
            ASSERT_TRUE(sameBits(points.data(), static_cast<int32_t>(points.size()), full.points.data(),
                                 full.points.count()))
                << "level " << level << ", sample " << i;
            const GfxPointListRecord header = gfxReadPayload<GfxPointListRecord>(layer, *gfxRecordAt(layer, index));
            const GfxStrokeBounds storedBounds{header.bounds[0], header.bounds[1], header.bounds[2], header.bounds[3]};
            ASSERT_TRUE(sameBounds(storedBounds, bounds)) << "level " << level << ", sample " << i;
        }
        GfxPool<GfxSample> raw;
        raw.create(mallocHooks(), 1024, 1024);
        for (int32_t i = 0; i < sketch->rawSamples.count(); ++i) raw.push(sketch->rawSamples[i]);
        input.samples = &samples.back();
        gfxEndElement(sketch, &input);
        ASSERT_EQ(gfxGetLastError(system), GFX_OK);
        ASSERT_EQ(gfxRebuildStroke(raw, &samples.back(), smoothing, full.copy, full.points, nullptr), GFX_OK);
        const std::vector<GfxSample> points = stored();
        EXPECT_TRUE(sameBits(points.data(), static_cast<int32_t>(points.size()), full.points.data(), full.points.count()))
            << "level " << level << " at the end";
        gfxDestroySystem(system);
    }
}

}  // namespace
