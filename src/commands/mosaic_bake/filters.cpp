/*
 * Builds the replacement pixels for blur and pixelate regions and writes a region's covered pixels
 * into the working RGB image. The caller first asks build_region_patch for a patch read from the
 * image as it stands. It then hands that patch, or the parsed solid colour, to bake_region_rows,
 * which copies only the pixels the region's mask covers. Blur runs a separable Gaussian over a
 * crop widened by three σ, and pixelate averages square cells anchored at the box's corner; both
 * split their work across TBB tasks that write disjoint parts of the patch.
 */
#include "commands/mosaic_bake/filters.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace trelluna {

namespace {

// float-to-count conversions clamp first: NaN and negatives give 0, overflow the largest count.
uint32_t to_count(double v) {
    // The test is a negated comparison so that NaN, which fails every comparison, also lands here;
    // casting NaN or an out-of-range value to an integer would be undefined.
    if (!(v > 0)) return 0;
    // 4294967295.0 is UINT32_MAX exactly, so anything at or above it, infinity included,
    // saturates.
    if (v >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

uint8_t to_channel(float v) {
    // Rounding comes before the clamp, so 254.6 gives 255 and -0.4 gives 0; NaN fails r > 0 and
    // gives 0.
    float r = std::round(v);
    if (!(r > 0)) return 0;
    if (r >= 255) return 255;
    return static_cast<uint8_t>(r);
}

Patch blur_patch(const RgbImage& image, const PixelBox& box, float sigma) {
    // The negated test also sends NaN and negative σ to 0. The kernel then uses 0.8 while the
    // margin below stays 0, so the crop is the box itself and its edge pixels repeat.
    if (!(sigma >= FLT_MIN)) sigma = 0;  // 0 and subnormal σ: the slight 0.8 blur
    sigma = std::min(sigma, kMaxBlurSigma);
    // The crop reaches three σ beyond the box on each side; for example σ = 2 gives a margin of 6
    // while the kernel's half width is 5. Any tap past the crop is clamped to its border.
    const uint32_t margin = to_count(std::ceil(double(sigma * 3.0f)));
    const uint32_t W = image.width(), H = image.height();
    const uint32_t left = box.px0 < margin ? 0 : box.px0 - margin;
    const uint32_t top = box.py0 < margin ? 0 : box.py0 - margin;
    // Widened to 64 bits so that px1 + margin cannot wrap before the clamp to the image width.
    const uint32_t right = uint32_t(std::min<uint64_t>(W, uint64_t(box.px1) + margin));
    const uint32_t bottom = uint32_t(std::min<uint64_t>(H, uint64_t(box.py1) + margin));
    const int64_t crop_w = right - left, crop_h = bottom - top;

    const std::vector<float> kernel = gaussian_kernel(sigma);
    const int64_t n = int64_t(kernel.size()), half = n / 2;

    Patch patch{box.width(), box.height(), {}};
    patch.pixels.resize(size_t(patch.width) * patch.height * 3);

    // Column tiles: each holds the row-blurred values of its columns over every row of the crop,
    // so memory stays bounded whatever the box's size. Samples beyond the crop repeat its border.
    constexpr uint32_t kTile = 256;
    // Ceiling division: a 600-wide box gives 3 tiles of 256, 256 and 88 columns.
    const uint32_t tiles = (patch.width + kTile - 1) / kTile;
    tbb::parallel_for(uint32_t(0), tiles, [&](uint32_t t) {
        const uint32_t i0 = t * kTile, tw = std::min(kTile, patch.width - i0);
        const int64_t c0 = int64_t(box.px0 - left) + i0;  // first crop column of the tile
        // Output column i with tap k reads line[i + k], so tw + n - 1 samples cover every tap of
        // every column in the tile.
        std::vector<float> line(size_t(tw + n - 1) * 3);
        // Holds the horizontal-pass result for every crop row of this tile's columns, so the
        // vertical pass can read any row; its size is crop_h × tw × 3 floats.
        std::vector<float> rows(size_t(crop_h) * tw * 3);
        for (int64_t r = 0; r < crop_h; ++r) {
            const uint8_t* src = image.row(uint32_t(top + r)) + size_t(left) * 3;
            for (int64_t k = 0; k < tw + n - 1; ++k) {
                // Clamping repeats the first or last crop column instead of reading outside the
                // crop.
                int64_t c = std::clamp<int64_t>(c0 + k - half, 0, crop_w - 1);
                for (int ch = 0; ch < 3; ++ch) line[k * 3 + ch] = src[c * 3 + ch];
            }
            float* out = &rows[size_t(r) * tw * 3];
            for (uint32_t i = 0; i < tw * 3; ++i) out[i] = 0;
            for (int64_t k = 0; k < n; ++k) {
                const float w = kernel[k];
                const float* in = &line[k * 3];
                for (uint32_t i = 0; i < tw * 3; ++i) out[i] += w * in[i];
            }
        }
        std::vector<float> acc(size_t(tw) * 3);
        for (uint32_t j = 0; j < patch.height; ++j) {
            // This is the crop row of patch row j; the vertical taps around it are clamped to the
            // crop in the same way.
            const int64_t r0 = int64_t(box.py0 - top) + j;
            std::fill(acc.begin(), acc.end(), 0.0f);
            for (int64_t k = 0; k < n; ++k) {
                const int64_t r = std::clamp<int64_t>(r0 + k - half, 0, crop_h - 1);
                const float w = kernel[k];
                const float* in = &rows[size_t(r) * tw * 3];
                for (uint32_t i = 0; i < tw * 3; ++i) acc[i] += w * in[i];
            }
            // Each tile writes only columns i0 … i0 + tw - 1 of every patch row, so no two tasks
            // write the same bytes.
            uint8_t* dst = &patch.pixels[(size_t(j) * patch.width + i0) * 3];
            for (uint32_t i = 0; i < tw * 3; ++i) dst[i] = to_channel(acc[i]);
        }
    });
    return patch;
}

Patch pixelate_patch(const RgbImage& image, const PixelBox& box, double strength) {
    // Strengths of 0.4, 0 and any negative value all round to 0, which is raised to 1 so each
    // pixel is its own cell. 2.5 rounds away from zero to 3, and infinity saturates to one cell
    // covering the whole box.
    uint32_t cell = std::max<uint32_t>(1, to_count(std::round(strength)));
    Patch patch{box.width(), box.height(), {}};
    patch.pixels.resize(size_t(patch.width) * patch.height * 3);
    // Computed in 64 bits because cell may be UINT32_MAX; for example, height 20 with cell 16
    // gives 2 cell rows, the last 4 high.
    const uint32_t cell_rows = uint32_t((uint64_t(patch.height) + cell - 1) / cell);
    tbb::parallel_for(uint32_t(0), cell_rows, [&](uint32_t cr) {
        const uint32_t j0 = cr * cell, j1 = uint32_t(std::min<uint64_t>(patch.height, uint64_t(j0) + cell));
        // i0 is 64-bit so that i0 += cell cannot wrap back below the width and run the loop again.
        for (uint64_t i0 = 0; i0 < patch.width; i0 += cell) {
            const uint32_t i1 = uint32_t(std::min<uint64_t>(patch.width, i0 + cell));
            uint64_t sum[3] = {0, 0, 0};
            for (uint32_t j = j0; j < j1; ++j) {
                const uint8_t* p = image.row(box.py0 + j) + (size_t(box.px0) + i0) * 3;
                for (uint32_t i = uint32_t(i0); i < i1; ++i, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            // Edge cells are clipped to the box, so the count uses their real size; integer
            // division truncates, so 17.5 becomes 17.
            const uint64_t count = uint64_t(i1 - i0) * (j1 - j0);
            const uint8_t avg[3] = {uint8_t(sum[0] / count), uint8_t(sum[1] / count),
                                    uint8_t(sum[2] / count)};
            for (uint32_t j = j0; j < j1; ++j) {
                uint8_t* d = &patch.pixels[(size_t(j) * patch.width + i0) * 3];
                for (uint32_t i = uint32_t(i0); i < i1; ++i, d += 3) std::memcpy(d, avg, 3);
            }
        }
    });
    return patch;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<float> gaussian_kernel(float sigma) {
    if (sigma == 0.0f) sigma = 0.8f;
    // The tap count grows linearly with σ: σ = 1 gives about 4.33, σ = 2 gives 11, and σ = 16
    // about 104.3.
    float a = ((sigma - 0.8f) / 0.3f + 1.0f) * 2.0f + 1.0f;
    if (!(a > 3.0f)) a = 3.0f;
    // The count is truncated and then forced odd so there is one centre tap: 4.33 → 4 → 5, and
    // 104.3 → 105.
    const uint32_t n = to_count(a) | 1u;
    const int64_t half = n / 2;
    std::vector<float> w(n);
    float sum = 0;
    for (uint32_t k = 0; k < n; ++k) {
        float d = float(int64_t(k) - half) / sigma;
        w[k] = std::exp(-0.5f * d * d);
        sum += w[k];
    }
    for (float& v : w) v /= sum;
    return w;
}

std::optional<Patch> build_region_patch(const RgbImage& image, const Region& region,
                                        const PixelBox& box) {
    // Kinds compare exactly, so "Blur" gets no patch. A strength beyond float range becomes
    // infinity and is capped in blur_patch, while a tiny one becomes 0 and gets the slight blur.
    if (region.kind == "blur") return blur_patch(image, box, static_cast<float>(region.strength));
    if (region.kind == "pixelate") return pixelate_patch(image, box, region.strength);
    return std::nullopt;
}

Rgb parse_solid_color(const std::optional<std::string>& color) {
    std::string_view s = color ? std::string_view(*color) : std::string_view("#000000");
    while (!s.empty() && s.front() == '#') s.remove_prefix(1);
    // Short forms such as "#fff" are not expanded and give black.
    if (s.size() < 6) return {0, 0, 0};
    Rgb rgb{};
    for (int i = 0; i < 3; ++i) {
        int hi = hex_digit(s[i * 2]), lo = hex_digit(s[i * 2 + 1]);
        // A non-hex character among the first six, including any byte of a multi-byte UTF-8
        // character, makes the whole colour black.
        if (hi < 0 || lo < 0) return {0, 0, 0};
        rgb[i] = uint8_t(hi * 16 + lo);
    }
    return rgb;
}

void bake_region_rows(RgbImage& image, const Region& region, const PixelBox& box, const Rgb& color,
                      const Patch* patch) {
    if (box.empty()) return;
    const bool solid = region.kind == "solid";
    // A kind that is neither solid nor given a patch changes nothing.
    if (!solid && !patch) return;
    const RegionMask mask(region, image.width(), image.height(), box);
    const uint32_t bw = box.width();
    tbb::parallel_for(box.py0, box.py1, [&](uint32_t y) {
        uint8_t* row = image.row(y) + size_t(box.px0) * 3;
        // For a non-solid region the patch must be box width × box height; image row y maps to
        // patch row y - py0.
        const uint8_t* src = solid ? nullptr : patch->pixel(0, y - box.py0);
        // When the mask takes the whole box, each row is a straight copy with no per-pixel
        // coverage check.
        if (mask.covers_whole_box()) {
            if (!solid) {
                std::memcpy(row, src, size_t(bw) * 3);
            } else {
                for (uint32_t i = 0; i < bw; ++i) std::memcpy(row + size_t(i) * 3, color.data(), 3);
            }
            return;
        }
        std::vector<uint8_t> covered(bw);
        mask.cover_row(y, covered.data());
        for (uint32_t i = 0; i < bw; ++i) {
            if (!covered[i]) continue;
            std::memcpy(row + size_t(i) * 3, solid ? color.data() : src + size_t(i) * 3, 3);
        }
    });
}

}  // namespace trelluna
