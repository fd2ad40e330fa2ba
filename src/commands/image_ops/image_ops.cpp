/*
 * Resizes and re-encodes an image over libvips. resize_and_encode_image refuses anything but JPEG,
 * PNG and WebP by signature. resize_opened then opens the data, checks the memory limit, derives
 * the upright size from the EXIF orientation and the target from fit_within, and may reopen JPEG
 * or WebP data shrunk while decoding. Pixels are made 8-bit RGB, resampled in stored orientation,
 * turned upright and encoded. The decoder fault recorded while the lazy pipeline reads pixels is
 * checked after it returns, before its result is.
 */
#include "commands/image_ops/image_ops.hpp"

#include <algorithm>
#include <memory>

#include "commands/image_ops/image_codec.hpp"
#include "commands/image_ops/vips_support.hpp"

namespace trelluna {

using namespace vips_support;

namespace {

// Computes max_size·short/long in single precision, raises it to at least 1 and truncates. For
// example, 4001 × 3000 into 4000 gives 4000·3000/4001 ≈ 2999.25, so 2999, and 5000 × 3 into 100
// gives 0.06, raised to 1.
uint32_t shorter_side(uint32_t max_size, uint32_t short_side, uint32_t long_side) {
    float v = static_cast<float>(max_size) * static_cast<float>(short_side) /
              static_cast<float>(long_side);
    v = std::max(v, 1.0f);
    // Float rounding can make a max_size near UINT32_MAX reach 2^32, which does not fit a
    // uint32_t; returning UINT32_MAX keeps the conversion below defined.
    if (v >= 4294967295.0f) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

}  // namespace

// Maps the overall reduction factor to a decode-time shrink that always leaves at least a factor
// of 2 for vips_resize to finish. A factor of 10 gives 4, leaving 2.5; 16 gives 8; anything under
// 4 gives 1, meaning no shrink.
int load_shrink_for(double factor) {
    if (factor >= 16) return 8;
    if (factor >= 8) return 4;
    if (factor >= 4) return 2;
    return 1;
}

ImageSize fit_within(uint32_t width, uint32_t height, uint32_t max_size) {
    // A limit of 0, or a picture already within the limit, comes back unchanged, so nothing is
    // ever enlarged.
    if (max_size == 0 || (width <= max_size && height <= max_size)) return {width, height};
    if (width < height) return {shorter_side(max_size, width, height), max_size};
    return {max_size, shorter_side(max_size, height, width)};
}

namespace {

// The work of resize_and_encode_image once the source format is known. `fault` receives what the
// decoder finds wrong with the data while the pipeline runs.
Result<std::vector<uint8_t>> resize_opened(std::span<const uint8_t> data, ImageFormat source_format,
                                           uint32_t max_size, uint8_t quality, bool webp,
                                           std::shared_ptr<const DataFault>& fault) {
    auto header = open(data, source_format);
    if (!header) return std::move(header).error();
    fault = header->fault;
    ImageRef image = std::move(header->image);
    TRY_STATUS(check_memory_limit(image.get()));
    const int orientation = orientation_of(image.get());
    const bool swap = orientation_swaps_axes(orientation);
    const uint32_t stored_w = static_cast<uint32_t>(vips_image_get_width(image.get()));
    const uint32_t stored_h = static_cast<uint32_t>(vips_image_get_height(image.get()));
    const uint32_t upright_w = swap ? stored_h : stored_w;
    const uint32_t upright_h = swap ? stored_w : stored_h;

    uint32_t limit = max_size;
    // WebP output is capped at 16,383 a side even when no limit was asked: 20000 × 100 with max 0
    // becomes 16383 × 81.
    if (webp && (limit == 0 || limit > kWebpMaxSide)) limit = kWebpMaxSide;
    const ImageSize target = fit_within(upright_w, upright_h, limit);
    const bool resample = target != ImageSize{upright_w, upright_h};

    if (resample && source_format != ImageFormat::Png) {
        // Takes the smaller of the two ratios, so the shrunk decode never falls below the target
        // on either axis.
        double factor = std::min(double(upright_w) / target.width, double(upright_h) / target.height);
        if (int shrink = load_shrink_for(factor); shrink > 1) {
            // Nothing is decoded until the pixels are read: opening again costs only a header.
            auto shrunk = open(data, source_format, shrink);
            if (!shrunk) return std::move(shrunk).error();
            fault = shrunk->fault;
            image = std::move(shrunk->image);
        }
    }
    auto rgb = to_rgb8(std::move(image));
    if (!rgb) return std::move(rgb).error();
    image = std::move(rgb).value();

    if (resample) {
        // Resample in stored orientation, then turn upright: the same pixels, a smaller rotation.
        const uint32_t out_w = swap ? target.height : target.width;
        const uint32_t out_h = swap ? target.width : target.height;
        // Scales come from the current image, which the reopen may already have shrunk, not from
        // the stored size.
        const double scale = double(out_w) / vips_image_get_width(image.get());
        const double vscale = double(out_h) / vips_image_get_height(image.get());
        ImageRef resized;
        if (vips_resize(image.get(), resized.out(), scale, "vscale", vscale, "kernel",
                        VIPS_KERNEL_LANCZOS3, nullptr) != 0)
            return Error(take_error("failed to build resized image"));
        // Any output not exactly out_w × out_h is refused, so the final size always equals what
        // fit_within gave.
        if (uint32_t(vips_image_get_width(resized.get())) != out_w ||
            uint32_t(vips_image_get_height(resized.get())) != out_h)
            return Error("failed to build resized image");
        image = std::move(resized);
    }

    auto upright = apply_orientation(std::move(image));
    if (!upright) return std::move(upright).error();
    image = std::move(upright).value();

    // JPEG is saved straight from the libvips image; WebP first needs the pixels realised as an
    // RgbImage for encode_webp.
    if (!webp) return save_jpeg(image.get(), quality, data.size() / 2);
    auto pixels = realize_rgb(image.get());
    if (!pixels) return std::move(pixels).error();
    return encode_webp(*pixels, quality);
}

}  // namespace

Result<std::vector<uint8_t>> resize_and_encode_image(std::span<const uint8_t> data,
                                                     uint32_t max_size, uint8_t quality,
                                                     std::string_view format) {
    ImageFormat source_format = detect_image_format(data);
    if (source_format == ImageFormat::Unknown)
        return Error("The image format could not be determined");
    if (source_format != ImageFormat::Jpeg && source_format != ImageFormat::Png &&
        source_format != ImageFormat::Webp)
        return Error(std::string("The image format ") + image_format_name(source_format) +
                     " is not supported");
    std::shared_ptr<const DataFault> fault;
    auto result = resize_opened(data, source_format, max_size, quality, format == "webp", fault);
    TRY_STATUS(data_fault(fault));
    return result;
}

}  // namespace trelluna
