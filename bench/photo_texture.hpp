// A generated source picture that decodes and compresses like a photograph: fractal value noise
// over many octaves (detail at every scale, falling off like a natural scene's spectrum), hard
// edges between regions, and per-pixel grain. At JPEG Q90 it takes about 3–4 bits a pixel, where
// smooth noise or gradients take well under one and decode unusually cheaply.
#pragma once

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "commands/image_ops/image_codec.hpp"

namespace trelluna::bench {

inline uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    return h ^ (h >> 15);
}

// Smoothly interpolated lattice noise in [-1, 1] with the given period in pixels.
inline float value_noise(uint32_t x, uint32_t y, uint32_t period, uint32_t seed) {
    const uint32_t cx = x / period, cy = y / period;
    const float fx = float(x % period) / period, fy = float(y % period) / period;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto v = [&](uint32_t i, uint32_t j) { return float(hash3(i, j, seed) & 0xFFFF) / 32767.5f - 1; };
    const float top = v(cx, cy) + (v(cx + 1, cy) - v(cx, cy)) * sx;
    const float bottom = v(cx, cy + 1) + (v(cx + 1, cy + 1) - v(cx, cy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// `grain` scales the per-pixel noise; the default gives about 3.5 bits a pixel at Q90.
inline RgbImage photo_texture(uint32_t w, uint32_t h, float grain = 2.0f) {
    RgbImage img = RgbImage::allocate(w, h).value();
    tbb::parallel_for(uint32_t(0), h, [&](uint32_t y) {
        uint8_t* row = img.row(y);
        for (uint32_t x = 0; x < w; ++x) {
            // Octaves from 2048 px down to 2 px, amplitude falling with frequency.
            float lum = 0, warm = 0;
            float amp = 48;
            for (uint32_t period = 2048; period >= 2; period /= 2, amp *= 0.72f) {
                lum += amp * value_noise(x, y, period, period);
                if (period >= 64) warm += amp * 0.5f * value_noise(x, y, period, period + 7);
            }
            // Regions with hard edges (walls, sky lines, leaves against light).
            const float region = value_noise(x, y, 300, 99);
            const float edge = region > 0.15f ? 35.f : region < -0.3f ? -30.f : 0.f;
            const uint32_t n = hash3(x, y, 12345);
            const float g = grain * (float(n & 0xFF) + float((n >> 8) & 0xFF) - 255.f) / 16.f;
            const float base = 118 + lum + edge;
            row[x * 3 + 0] = uint8_t(std::clamp(base + warm + g, 0.f, 255.f));
            row[x * 3 + 1] = uint8_t(std::clamp(base * 0.95f + g + float((n >> 16) & 7) - 3.5f, 0.f, 255.f));
            row[x * 3 + 2] = uint8_t(std::clamp(base * 0.85f - warm + g + float((n >> 19) & 7) - 3.5f, 0.f, 255.f));
        }
    });
    return img;
}

}  // namespace trelluna::bench
