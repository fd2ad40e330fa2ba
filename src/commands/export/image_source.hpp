// Images of an export are decoded once; every output of the asset (main file, mobile variant,
// thumbnail) is encoded from that one decoded picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace trelluna {

class DecodedImage {
public:
    virtual ~DecodedImage() = default;
    // Longest side brought down to `max_side` (0 keeps the size, never enlarges), encoded as WebP
    // when `format` is exactly "webp", else JPEG, at `quality` (1–100). Outputs asked from the
    // largest to the smallest cost least: each may start from the one before.
    virtual Result<std::string> encode(uint32_t max_side, uint8_t quality, const std::string& format) = 0;
    // Outputs asked from now on have a longest side of at most `max_side` (0: any size), so what
    // only larger ones would need may be let go.
    virtual void expect_at_most(uint32_t max_side) { (void)max_side; }
};

// `largest_side` is the longest side any output of this image will have (0: full size), so the
// decoder may shrink while decoding as far as that allows.
using ImageDecoder = std::function<Result<std::unique_ptr<DecodedImage>>(
    std::string_view encoded_bytes, uint32_t largest_side)>;

// The decoder used by exports (JPEG, PNG and WebP, upright by EXIF orientation).
ImageDecoder default_image_decoder();

}  // namespace trelluna
