// A document drawn like a hand would (small steps, pressure changing slowly), built
// straight as a raw blob so that making it does not dominate a benchmark run: one
// layer, marker pen, strokes of 500 points. Shared by the benchmarks.
#pragma once

#include "GfxBlobFormat.h"
#include "GfxInternal.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

inline constexpr int32_t POINTS_PER_STROKE = 500;

// A raw blob of one layer holding `points` points in strokes of 500, marker pen.
inline std::vector<uint8_t> handDrawnRawBlob(const GfxAllocator& allocator, int64_t points)
{
    GfxPool<GfxSample> scratch;
    scratch.create(allocator, 1024, 1024);
    GfxBlobBuffer b(allocator);
    b.putInt32(GFX_BLOB_VERSION_DELTA5);
    GfxSketchAttributes attributes;
    attributes.currentLayer = 0;
    gfxBlobPutAttributes(&b, attributes);
    const float identity[17] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1};
    b.putFloats(identity, 17);
    b.putInt32(1);
    b.putInt32(0);
    b.putInt32(1);
    gfxBlobPutLayer(&b, GfxBlobLayer{});
    b.putInt32(0);
    const int64_t strokes = (points + POINTS_PER_STROKE - 1) / POINTS_PER_STROKE;
    b.putInt32(static_cast<int32_t>(2 + strokes));
    b.putInt32(0);
    b.putInt32(GFX_BLOB_OPERATION_LAYER_ADDED);
    b.putInt32(0);
    GfxBlobRecord pen;
    pen.type = GFX_RECORD_PEN;
    pen.penType = 0;
    b.putInt32(0);
    gfxBlobPutRecord(&b, pen, GFX_BLOB_VERSION_DELTA5, &scratch);

    std::mt19937 generator(11);
    std::normal_distribution<float> turn(0.0f, 0.25f);
    std::vector<GfxSample> stroke(POINTS_PER_STROKE);
    for (int64_t s = 0; s < strokes; ++s) {
        float x = static_cast<float>(s % 40) * 25.0f, y = static_cast<float>(s % 97) * 8.0f;
        float heading = static_cast<float>(s), pressure = 0.5f;
        for (GfxSample& p : stroke) {
            heading += turn(generator);
            x += 1.8f * std::cos(heading);
            y += 1.8f * std::sin(heading);
            pressure = std::clamp(pressure + turn(generator) * 0.05f, 0.05f, 1.0f);
            p = {x, y, pressure};
        }
        GfxBlobRecord record;
        record.type = GFX_RECORD_FREEHAND;
        record.points = stroke.data();
        record.pointCount = POINTS_PER_STROKE;
        b.putInt32(0);
        gfxBlobPutRecord(&b, record, GFX_BLOB_VERSION_DELTA5, &scratch);
    }
    b.putInt32(0);
    return std::vector<uint8_t>(b.data(), b.data() + b.size());
}

