// Decoding and encoding of JPEG, PNG and WebP through libvips and libwebp, shared by the resize
// step and the mosaic bake. Formats are told by their signature, never by a name or a MIME type.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace trelluna {

enum class ImageFormat { Unknown, Jpeg, Png, Webp, Gif, Bmp, Tiff, Ico, Heif, Avif, Jxl, Psd };

ImageFormat detect_image_format(std::span<const uint8_t> data);
const char* image_format_name(ImageFormat format);

// The decoder may allocate at most this much for the decoded picture; width and height are not
// limited otherwise.
inline constexpr uint64_t kDecodeMemoryLimit = 536'870'912;
// The largest side a JPEG frame header can record.
inline constexpr uint32_t kJpegMaxSide = 65'535;
// The largest side libwebp accepts.
inline constexpr uint32_t kWebpMaxSide = 16'383;

using Rgb3 = std::array<uint8_t, 3>;

// 8-bit RGB, three bytes a pixel, rows top to bottom without padding.
class RgbImage {
public:
    RgbImage() = default;
    // Zero-filled; fails when the memory cannot be had.
    static Result<RgbImage> allocate(uint32_t width, uint32_t height);
    static RgbImage adopt(uint32_t width, uint32_t height, uint8_t* malloced_pixels);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    size_t stride() const { return size_t(width_) * 3; }
    size_t size_bytes() const { return stride() * height_; }
    uint8_t* data() { return pixels_.get(); }
    const uint8_t* data() const { return pixels_.get(); }
    uint8_t* row(uint32_t y) { return pixels_.get() + stride() * y; }
    const uint8_t* row(uint32_t y) const { return pixels_.get() + stride() * y; }

private:
    struct Free {
        void operator()(uint8_t* p) const;
    };
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::unique_ptr<uint8_t, Free> pixels_;
};

struct DecodeOptions {
    // Turn the picture upright by its EXIF orientation.
    bool apply_orientation = true;
};

// Decodes JPEG, PNG or WebP into the RGB working form: alpha dropped without blending (a
// transparent pixel keeps its stored colour), grey copied into three channels, 16-bit samples
// reduced to 8 bits. Errors: "The image format could not be determined", "The image format X is
// not supported", the memory limit, or the decoder's own message.
Result<RgbImage> decode_rgb(std::span<const uint8_t> data, const DecodeOptions& options = {});

// Baseline JPEG with the standard tables scaled by `quality` (0 counts as 1, above 100 as 100);
// chroma 4:2:0 below quality 90, else 4:4:4; no metadata. Sides above 65,535 are refused.
Result<std::vector<uint8_t>> encode_jpeg(const RgbImage& image, unsigned quality);
// 8-bit RGB PNG, default compression, adaptive filter per row, no metadata.
Result<std::vector<uint8_t>> encode_png(const RgbImage& image);
// Lossy WebP through libwebp's advanced interface: default preset, the given quality, method 3.
Result<std::vector<uint8_t>> encode_webp(const RgbImage& image, unsigned quality);

// Starts libvips once per process (thread-safe); every function above calls it.
void ensure_vips_started();
// Keeps libvips' optional modules out of this process (a home set by the user wins). It changes
// the environment, so the program calls it at start, before any other thread runs.
void keep_vips_modules_out();

}  // namespace trelluna
