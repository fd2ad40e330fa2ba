// The three kinds of mosaic and the row pass that burns a region into the working image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/image_ops/image_codec.hpp"
#include "commands/mosaic_bake/regions.hpp"

namespace trelluna {

// Replacement pixels of a whole box, RGB, box width × box height.
struct Patch {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* pixel(uint32_t i, uint32_t j) const { return &pixels[(size_t(j) * width + i) * 3]; }
};

using Rgb = std::array<uint8_t, 3>;

// Normalised Gaussian weights for σ (0 is taken as 0.8); the size grows with σ and is odd.
std::vector<float> gaussian_kernel(float sigma);

// The blur or pixelate patch of a non-empty box, from the image in its current state; none for
// any other kind.
std::optional<Patch> build_region_patch(const RgbImage& image, const Region& region,
                                        const PixelBox& box);

// "#rrggbb" (any number of leading "#", anything after six digits ignored); black otherwise.
Rgb parse_solid_color(const std::optional<std::string>& color);

// Writes the covered pixels of the box: the colour for "solid", the patch's pixel for the others
// with a patch. Rows run in parallel on the process-wide pool; returns when all are written.
void bake_region_rows(RgbImage& image, const Region& region, const PixelBox& box, const Rgb& color,
                      const Patch* patch);

}  // namespace trelluna
