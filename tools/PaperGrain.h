// The paper textures Vellumin ships, made here from nothing but arithmetic: nineteen
// grains of different character (smooth and fine papers, coarse tooth, laid and Ingres
// papers with their lines, cold-press and rough watercolour, canvas and linen weaves,
// fibrous and speckled papers, mottled vellum, felt, sandpaper).
//
// Every building block repeats exactly over the tile (lattice noise with whole periods,
// cells, fibres and dots that wrap round, stripes and threads with whole counts), so
// the textures tile without seams: the engine repeats them across the canvas.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace paper_grain {

constexpr int PAPER_SIZE = 512;
constexpr int PAPER_COUNT = 19;
constexpr double TAU = 6.283185307179586;

// A height field over the tile, 0 (a pit) to 1 (the paper's surface), row 0 on top.
using Field = std::vector<float>;

inline uint32_t hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
inline float unit(uint32_t h) { return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF); }

// A small deterministic generator for placing fibres and dots.
struct Random {
    uint32_t state;
    explicit Random(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return unit(state);
    }
};

inline int wrap(int v, int period) { return ((v % period) + period) % period; }

// Value noise on a lattice of periodX × periodY cells across the tile.
inline float valueNoise(float x, float y, int periodX, int periodY, uint32_t seed)
{
    const float u = x * static_cast<float>(periodX) / PAPER_SIZE;
    const float v = y * static_cast<float>(periodY) / PAPER_SIZE;
    const int x0 = static_cast<int>(std::floor(u));
    const int y0 = static_cast<int>(std::floor(v));
    const float fx = u - static_cast<float>(x0);
    const float fy = v - static_cast<float>(y0);
    auto at = [&](int ix, int iy) {
        return unit(hash(static_cast<uint32_t>(wrap(ix, periodX)), static_cast<uint32_t>(wrap(iy, periodY)), seed));
    };
    const float sx = fx * fx * (3 - 2 * fx);
    const float sy = fy * fy * (3 - 2 * fy);
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Octaves of value noise, each with twice the periods, weights falling by `gain`.
inline float fractal(float x, float y, int periodX, int periodY, int octaves, float gain, uint32_t seed)
{
    float value = 0, weight = 0, amplitude = 1;
    for (int octave = 0; octave < octaves; ++octave) {
        value += amplitude * valueNoise(x, y, periodX << octave, periodY << octave, seed + static_cast<uint32_t>(octave) * 101u);
        weight += amplitude;
        amplitude *= gain;
    }
    return value / weight;
}

// Cellular noise: the distance to the nearest of one jittered point per cell on a
// cells × cells grid (wrapping), in cell widths: about 0 at a point, up to ~0.8.
inline float cellular(float x, float y, int cells, uint32_t seed, float* secondNearest = nullptr)
{
    const float size = static_cast<float>(PAPER_SIZE) / static_cast<float>(cells);
    const float u = x / size;
    const float v = y / size;
    const int cx = static_cast<int>(std::floor(u));
    const int cy = static_cast<int>(std::floor(v));
    float nearest = 9, second = 9;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int ix = cx + dx;
            const int iy = cy + dy;
            const uint32_t h = hash(static_cast<uint32_t>(wrap(ix, cells)), static_cast<uint32_t>(wrap(iy, cells)), seed);
            const float px = static_cast<float>(ix) + unit(h);
            const float py = static_cast<float>(iy) + unit(h * 747796405u + 2891336453u);
            const float d = std::sqrt((px - u) * (px - u) + (py - v) * (py - v));
            if (d < nearest) {
                second = nearest;
                nearest = d;
            } else if (d < second) {
                second = d;
            }
        }
    }
    if (secondNearest) *secondNearest = second;
    return nearest;
}

inline Field field(const std::function<float(float, float)>& height)
{
    Field f(static_cast<size_t>(PAPER_SIZE) * PAPER_SIZE);
    for (int y = 0; y < PAPER_SIZE; ++y)
        for (int x = 0; x < PAPER_SIZE; ++x)
            f[static_cast<size_t>(y) * PAPER_SIZE + x] = height(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    return f;
}

// Darkens `f` along `count` fibres: segments of `length` pixels (± half), `width`
// pixels wide, at angles around `angle` (radians) spread by `spread`, each `depth` deep
// at its middle, wrapping round the tile.
inline void fibres(Field& f, int count, float length, float width, float angle, float spread, float depth, uint32_t seed)
{
    Random random(seed);
    for (int i = 0; i < count; ++i) {
        const float cx = random.next() * PAPER_SIZE;
        const float cy = random.next() * PAPER_SIZE;
        const float a = angle + (random.next() - 0.5f) * spread;
        const float l = length * (0.5f + random.next());
        const float bend = (random.next() - 0.5f) * 0.6f;
        const float strength = depth * (0.5f + 0.5f * random.next());
        const int steps = static_cast<int>(l);
        for (int s = 0; s <= steps; ++s) {
            const float t = static_cast<float>(s) / static_cast<float>(std::max(1, steps)) - 0.5f;
            const float along = a + bend * t;
            const float px = cx + std::cos(along) * t * l;
            const float py = cy + std::sin(along) * t * l;
            const float fade = 1.0f - 4.0f * t * t;  // thin at both ends
            const int reach = static_cast<int>(std::ceil(width)) + 1;
            for (int oy = -reach; oy <= reach; ++oy) {
                for (int ox = -reach; ox <= reach; ++ox) {
                    const int x = static_cast<int>(std::floor(px)) + ox;
                    const int y = static_cast<int>(std::floor(py)) + oy;
                    const float d = std::hypot(static_cast<float>(x) + 0.5f - px, static_cast<float>(y) + 0.5f - py);
                    if (d > width) continue;
                    float& cell = f[static_cast<size_t>(wrap(y, PAPER_SIZE)) * PAPER_SIZE + wrap(x, PAPER_SIZE)];
                    cell = std::max(0.0f, cell - strength * fade * (1.0f - d / width) / static_cast<float>(reach));
                }
            }
        }
    }
}

// Round dots of radius up to `radius`, `depth` deep (negative: lighter flecks), wrapping.
inline void speckles(Field& f, int count, float radius, float depth, uint32_t seed)
{
    Random random(seed);
    for (int i = 0; i < count; ++i) {
        const float cx = random.next() * PAPER_SIZE;
        const float cy = random.next() * PAPER_SIZE;
        const float r = radius * (0.3f + 0.7f * random.next());
        const float strength = depth * (0.4f + 0.6f * random.next());
        const int reach = static_cast<int>(std::ceil(r));
        for (int oy = -reach; oy <= reach; ++oy) {
            for (int ox = -reach; ox <= reach; ++ox) {
                const int x = static_cast<int>(std::floor(cx)) + ox;
                const int y = static_cast<int>(std::floor(cy)) + oy;
                const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
                if (d > r) continue;
                float& cell = f[static_cast<size_t>(wrap(y, PAPER_SIZE)) * PAPER_SIZE + wrap(x, PAPER_SIZE)];
                cell = std::clamp(cell - strength * (1.0f - d / r), 0.0f, 1.0f);
            }
        }
    }
}

// A weave of `threads` threads each way across the tile: over one, under one. Each
// thread is a rounded ridge; where a thread passes under, the crossing one shows.
inline float weave(float x, float y, int threads, float gap)
{
    const float pitch = static_cast<float>(PAPER_SIZE) / static_cast<float>(threads);
    const float u = x / pitch;
    const float v = y / pitch;
    const int i = static_cast<int>(std::floor(u));
    const int j = static_cast<int>(std::floor(v));
    const float fu = u - static_cast<float>(i);
    const float fv = v - static_cast<float>(j);
    const bool warpOnTop = ((i + j) & 1) == 0;
    // Across a thread the profile is a rounded ridge with a gap at the edges.
    auto ridge = [gap](float t) {
        const float d = std::fabs(t - 0.5f) * 2.0f;  // 0 in the middle, 1 at the edges
        if (d > 1.0f - gap) return 0.0f;
        return std::sqrt(1.0f - (d / (1.0f - gap)) * (d / (1.0f - gap)));
    };
    // Along its length a thread dips where it goes under.
    auto dip = [](float t) { return 0.75f + 0.25f * std::cos(static_cast<float>(TAU) * (t - 0.5f)); };
    const float warp = ridge(fu) * dip(fv);
    const float weft = ridge(fv) * dip(fu);
    return warpOnTop ? std::max(warp, weft * 0.7f) : std::max(weft, warp * 0.7f);
}

struct Recipe {
    const char* name;
    float contrast;   // how deep the darkest pit is below white
    float tint[3];    // the paper's colour, near white
    std::function<Field()> heights;
};

inline std::vector<Recipe> recipes()
{
    const float white[3] = {1.0f, 0.995f, 0.985f};
    const float cream[3] = {1.0f, 0.975f, 0.93f};
    const float cool[3] = {0.975f, 0.985f, 1.0f};
    const float grey[3] = {0.95f, 0.95f, 0.94f};
    const float kraft[3] = {1.0f, 0.93f, 0.84f};
    std::vector<Recipe> list;
    auto add = [&list](const char* name, float contrast, const float (&tint)[3], std::function<Field()> heights) {
        Recipe r{name, contrast, {tint[0], tint[1], tint[2]}, std::move(heights)};
        list.push_back(std::move(r));
    };
    // 1 Smooth cartridge: the faintest fine grain.
    add("smooth cartridge", 0.10f, white, [] { return field([](float x, float y) { return fractal(x, y, 64, 64, 3, 0.5f, 11); }); });
    // 2 Fine grain.
    add("fine grain", 0.22f, white, [] { return field([](float x, float y) { return fractal(x, y, 128, 128, 2, 0.6f, 23); }); });
    // 3 Medium tooth.
    add("medium tooth", 0.30f, cream, [] {
        return field([](float x, float y) { return 0.7f * fractal(x, y, 64, 64, 3, 0.55f, 37) + 0.3f * valueNoise(x, y, 256, 256, 38); });
    });
    // 4 Coarse tooth: large grains, sharp pits.
    add("coarse tooth", 0.42f, cream, [] {
        return field([](float x, float y) {
            const float n = fractal(x, y, 32, 32, 3, 0.5f, 41);
            return std::pow(n, 0.6f);
        });
    });
    // 5 Laid paper: dense laid lines across, chain lines down, on a fine felt.
    add("laid", 0.26f, cream, [] {
        return field([](float x, float y) {
            const float laid = 0.5f + 0.5f * std::cos(static_cast<float>(TAU) * y * 64.0f / PAPER_SIZE);
            const float chain = std::pow(0.5f + 0.5f * std::cos(static_cast<float>(TAU) * x * 4.0f / PAPER_SIZE), 40.0f);
            const float felt = fractal(x, y, 64, 64, 2, 0.5f, 53);
            return std::clamp(0.55f + 0.25f * laid - 0.35f * chain + 0.2f * (felt - 0.5f), 0.0f, 1.0f);
        });
    });
    // 6 Cold-press watercolour: soft rounded bumps of medium size.
    add("cold press", 0.34f, white, [] {
        return field([](float x, float y) {
            const float bumps = 1.0f - std::min(1.0f, cellular(x, y, 48, 61) / 0.75f);
            return 0.65f * std::sqrt(bumps) + 0.35f * fractal(x, y, 64, 64, 2, 0.5f, 62);
        });
    });
    // 7 Rough watercolour: large rounded bumps over smaller ones, deep between them.
    add("rough watercolour", 0.48f, white, [] {
        return field([](float x, float y) {
            auto bump = [](float distance) {
                const float t = std::min(1.0f, distance / 0.8f);
                return 1.0f - t * t * (3.0f - 2.0f * t);
            };
            const float large = bump(cellular(x, y, 14, 71));
            const float small = bump(cellular(x, y, 40, 73));
            return std::clamp(0.55f * large + 0.3f * small + 0.25f * fractal(x, y, 32, 32, 3, 0.5f, 72), 0.0f, 1.0f);
        });
    });
    // 8 Hot-press: smooth, with faint cloudy mottling.
    add("hot press", 0.12f, white, [] { return field([](float x, float y) { return fractal(x, y, 4, 4, 5, 0.55f, 81); }); });
    // 9 Canvas: a plain weave of heavy threads.
    add("canvas weave", 0.45f, cream, [] {
        return field([](float x, float y) {
            return 0.8f * weave(x, y, 32, 0.12f) + 0.2f * fractal(x, y, 128, 128, 1, 0.5f, 91);
        });
    });
    // 10 Linen: a fine, uneven weave.
    add("linen", 0.32f, grey, [] {
        return field([](float x, float y) {
            const float wobbleX = x + 3.0f * (valueNoise(x, y, 8, 8, 101) - 0.5f);
            const float wobbleY = y + 3.0f * (valueNoise(x, y, 8, 8, 102) - 0.5f);
            return 0.75f * weave(wobbleX, wobbleY, 64, 0.2f) + 0.25f * fractal(x, y, 64, 64, 2, 0.5f, 103);
        });
    });
    // 11 Ingres: laid-like stripes with long fibres.
    add("ingres", 0.30f, cool, [] {
        Field f = field([](float x, float y) {
            const float laid = 0.5f + 0.5f * std::cos(static_cast<float>(TAU) * y * 40.0f / PAPER_SIZE);
            return 0.6f + 0.25f * laid + 0.15f * (fractal(x, y, 32, 128, 2, 0.5f, 111) - 0.5f);
        });
        fibres(f, 260, 60, 1.2f, 0.0f, 0.5f, 0.35f, 112);
        return f;
    });
    // 12 Pastel paper: a honeycomb of shallow cells.
    add("honeycomb pastel", 0.36f, cream, [] {
        return field([](float x, float y) {
            float second = 0;
            const float nearest = cellular(x, y, 64, 121, &second);
            // Raised walls between shallow hollows.
            const float hollow = std::min(1.0f, (second - nearest) * 5.0f);
            return 0.9f - 0.5f * hollow + 0.1f * fractal(x, y, 128, 128, 1, 0.5f, 122);
        });
    });
    // 13 Newsprint: grey, with fine fibres and dark flecks.
    add("newsprint", 0.30f, grey, [] {
        Field f = field([](float x, float y) { return 0.8f + 0.2f * fractal(x, y, 64, 64, 3, 0.5f, 131); });
        fibres(f, 900, 14, 0.8f, 0.0f, 6.3f, 0.25f, 132);
        speckles(f, 160, 1.4f, 0.6f, 133);
        return f;
    });
    // 14 Kraft: long tangled fibres on a brown paper.
    add("kraft", 0.34f, kraft, [] {
        Field f = field([](float x, float y) { return 0.75f + 0.25f * fractal(x, y, 16, 16, 4, 0.5f, 141); });
        fibres(f, 700, 40, 1.0f, 0.3f, 1.6f, 0.35f, 142);
        return f;
    });
    // 15 Rice paper: few, long, pale fibres on a smooth, even sheet.
    add("rice paper", 0.22f, white, [] {
        Field f = field([](float x, float y) { return 0.85f + 0.15f * fractal(x, y, 8, 8, 3, 0.5f, 151); });
        fibres(f, 120, 160, 1.6f, 0.0f, 6.3f, 0.6f, 152);
        return f;
    });
    // 16 Vellum: cloudy mottling, as skin.
    add("vellum", 0.24f, cream, [] {
        return field([](float x, float y) {
            const float clouds = fractal(x, y, 2, 2, 6, 0.6f, 161);
            return std::clamp((clouds - 0.5f) * 1.8f + 0.5f, 0.0f, 1.0f);
        });
    });
    // 17 Recycled: coloured inclusions and specks.
    add("recycled", 0.34f, grey, [] {
        Field f = field([](float x, float y) { return 0.7f + 0.3f * fractal(x, y, 32, 32, 3, 0.5f, 171); });
        speckles(f, 600, 2.2f, 0.7f, 172);
        speckles(f, 200, 3.0f, -0.3f, 173);
        fibres(f, 200, 20, 0.9f, 0.0f, 6.3f, 0.3f, 174);
        return f;
    });
    // 18 Felt: soft, blotchy, with a fuzzy fine layer.
    add("felt", 0.30f, white, [] {
        return field([](float x, float y) {
            return 0.6f * fractal(x, y, 8, 8, 3, 0.5f, 181) + 0.4f * valueNoise(x, y, 256, 256, 182);
        });
    });
    // 19 Sand tooth: very coarse grain, the most contrast of all, still a light sheet.
    add("sand tooth", 0.55f, grey, [] {
        return field([](float x, float y) {
            const float grain = valueNoise(x, y, 170, 170, 191);
            const float lumps = fractal(x, y, 32, 32, 2, 0.5f, 192);
            return std::clamp(0.4f + 0.6f * (std::pow(grain, 1.8f) * 0.7f + lumps * 0.3f), 0.0f, 1.0f);
        });
    });
    return list;
}

// The RGB pixels of paper `number` (1 to 19), rows from the top.
inline std::vector<uint8_t> makePaper(int number)
{
    static const std::vector<Recipe> list = recipes();
    const Recipe& recipe = list.at(static_cast<size_t>(number - 1));
    const Field heights = recipe.heights();
    std::vector<uint8_t> rgb(static_cast<size_t>(PAPER_SIZE) * PAPER_SIZE * 3);
    for (size_t i = 0; i < heights.size(); ++i) {
        const float grey = 1.0f - recipe.contrast * (1.0f - std::clamp(heights[i], 0.0f, 1.0f));
        for (int c = 0; c < 3; ++c) {
            const float channel = grey * recipe.tint[c] * 255.0f + 0.5f;
            rgb[i * 3 + static_cast<size_t>(c)] = static_cast<uint8_t>(std::clamp(channel, 0.0f, 255.0f));
        }
    }
    return rgb;
}

inline std::string paperName(int number) { return recipes().at(static_cast<size_t>(number - 1)).name; }

}  // namespace paper_grain
