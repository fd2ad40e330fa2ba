// Resizing and re-encoding of images: the routine behind `resize_image` and the export's asset
// processing. Pure: reads only its arguments, keeps no state, may run on many threads at once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace trelluna {

struct ImageSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const ImageSize&) const = default;
};

// The size a `width` × `height` picture takes when its longer side is brought down to
// `max_size` (0: unchanged). Never enlarges; the shorter side is max_size·short/long in single
// precision, at least 1, truncated.
ImageSize fit_within(uint32_t width, uint32_t height, uint32_t max_size);

// Decodes JPEG, PNG or WebP (told by signature), turns it upright by its EXIF orientation,
// shrinks the longer side to `max_size` with Lanczos3 (0 keeps the size) and encodes it:
// `format` "webp" (exactly) gives lossy WebP at `quality` (0–100 valid; the picture is further
// capped at 16,383 pixels a side, the format's limit, keeping its aspect); anything else gives
// baseline JPEG at `quality` (0 counts as 1, above 100 as 100; 4:2:0 below 90, else 4:4:4).
// The result carries no metadata. Failures carry the message the command shows as it stands.
Result<std::vector<uint8_t>> resize_and_encode_image(std::span<const uint8_t> data,
                                                     uint32_t max_size, uint8_t quality,
                                                     std::string_view format);

}  // namespace trelluna
