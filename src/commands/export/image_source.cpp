/*
 * Decodes an export image once with libvips and keeps it as a VipsDecodedImage, from which each
 * requested output is resized and encoded as JPEG or WebP. The decoder reads the upright size from
 * the header and the orientation. For JPEG and WebP it may reload the image shrunk while decoding
 * when largest_side allows; PNG is always decoded at full size. The decoded object keeps the full
 * pixels plus the last resized result. Outputs asked largest first can start from that reduced
 * copy, and expect_at_most releases the full pixels once the copy covers every later size.
 */
#include "commands/export/image_source.hpp"

#include <algorithm>

#include "commands/image_ops/image_codec.hpp"
#include "commands/image_ops/image_ops.hpp"
#include "commands/image_ops/vips_support.hpp"

namespace trelluna {

using namespace vips_support;

namespace {

class VipsDecodedImage final : public DecodedImage {
public:
    // upright_w and upright_h are the picture's full upright size, even when `pixels` were shrunk
    // during decoding.
    VipsDecodedImage(RgbImage pixels, uint32_t upright_w, uint32_t upright_h)
        : pixels_(std::move(pixels)), full_w_(upright_w), full_h_(upright_h) {}

    Result<std::string> encode(uint32_t max_side, uint8_t quality, const std::string& format) override {
        const bool webp = format == "webp";
        uint32_t limit = max_side;
        // WebP output is capped at kWebpMaxSide; a max_side of 0 is capped too.
        if (webp && (limit == 0 || limit > kWebpMaxSide)) limit = kWebpMaxSide;
        // Sizes follow the picture's full size, whatever the decoder shrank it to.
        const ImageSize target = fit_within(full_w_, full_h_, limit);
        // A smaller output is made from the last reduced picture when that is still large enough:
        // the mobile variant and the thumbnail then read a fraction of the full picture's pixels.
        const bool from_reduced = reduced_covers(target);
        // The full pixels are gone after expect_at_most, so a target larger than the reduced copy
        // can no longer be made.
        if (!from_reduced && !pixels_.data()) return Error("the picture was already let go at a smaller size");
        const RgbImage& source = from_reduced ? reduced_ : pixels_;
        ImageRef image = wrap(source);
        RgbImage resized_pixels;
        if (target != ImageSize{source.width(), source.height()}) {
            // Scaled from this source's own size, so that the output lands on the target exactly.
            const double h = double(target.width) / source.width();
            const double v = double(target.height) / source.height();
            ImageRef resized;
            if (vips_resize(image.get(), resized.out(), h, "vscale", v, "kernel",
                            VIPS_KERNEL_LANCZOS3, nullptr) != 0)
                return Error(take_error("failed to build resized image"));
            auto realized = realize_rgb(resized.get());
            if (!realized) return std::move(realized).error();
            resized_pixels = std::move(*realized);
            image = wrap(resized_pixels);
        }
        Result<std::vector<uint8_t>> bytes = Error("");
        if (webp) {
            // encode_webp takes an RgbImage, so the WebP path realizes the pixels first; the JPEG
            // path saves from the vips image directly.
            auto rgb = realize_rgb(image.get());
            if (!rgb) return std::move(rgb).error();
            bytes = encode_webp(*rgb, quality);
        } else {
            bytes = save_jpeg(image.get(), quality);
        }
        if (!bytes) return std::move(bytes).error();
        // The ImageRef wrapping the pixels is released before reduced_ is replaced, so no vips
        // image still points at pixels being moved or freed.
        image = ImageRef();
        // Only a resized result becomes the new reduced copy. Asking 4096, 2048 and then 256 makes
        // the 2048 output from the 4096 copy, and the 256 output from the 2048 one.
        if (resized_pixels.data()) reduced_ = std::move(resized_pixels);
        return std::string(bytes->begin(), bytes->end());
    }

    // With 0, meaning any size, the full pixels are kept.
    void expect_at_most(uint32_t max_side) override {
        if (max_side != 0 && reduced_covers(fit_within(full_w_, full_h_, max_side))) pixels_ = RgbImage();
    }

private:
    // The copy must cover the target on both sides, so resizing from it never enlarges.
    bool reduced_covers(ImageSize target) const {
        return reduced_.data() && reduced_.width() >= target.width && reduced_.height() >= target.height;
    }

    RgbImage pixels_;
    RgbImage reduced_;  // the last resized picture made, kept for smaller outputs
    uint32_t full_w_, full_h_;
};

}  // namespace

ImageDecoder default_image_decoder() {
    return [](std::string_view encoded, uint32_t largest_side) -> Result<std::unique_ptr<DecodedImage>> {
        std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size());
        ImageFormat format = detect_image_format(data);
        if (format == ImageFormat::Unknown) return Error("The image format could not be determined");
        if (format != ImageFormat::Jpeg && format != ImageFormat::Png && format != ImageFormat::Webp)
            return Error(std::string("The image format ") + image_format_name(format) +
                         " is not supported");
        auto header = open(data, format);
        if (!header) return std::move(header).error();
        // The fault handle follows whichever image is kept, shrunk or not. It is checked after
        // each pixel-reading step, because a fault in the data may appear only when pixels are
        // actually read.
        std::shared_ptr<const DataFault> fault = header->fault;
        ImageRef image = std::move(header->image);
        // The memory limit is checked on the header's image, before any pixels are decoded.
        TRY_STATUS(check_memory_limit(image.get()));
        const int orientation = orientation_of(image.get());
        const bool swap = orientation_swaps_axes(orientation);
        const uint32_t w = static_cast<uint32_t>(vips_image_get_width(image.get()));
        const uint32_t h = static_cast<uint32_t>(vips_image_get_height(image.get()));
        // When the orientation turns the picture a quarter, width and height swap: a 4000×3000
        // image becomes 3000×4000 upright.
        const uint32_t upright_w = swap ? h : w, upright_h = swap ? w : h;

        if (largest_side != 0 && format != ImageFormat::Png) {
            ImageSize target = fit_within(upright_w, upright_h, largest_side);
            // The smaller of the two axis ratios is used, so a picture shrunk by it still covers
            // the target on both sides.
            double factor = std::min(double(upright_w) / target.width, double(upright_h) / target.height);
            if (int shrink = load_shrink_for(factor); shrink > 1) {
                auto shrunk = open(data, format, shrink);
                if (!shrunk) return std::move(shrunk).error();
                fault = shrunk->fault;
                image = std::move(shrunk->image);
            }
        }
        auto rgb = to_rgb8(std::move(image));
        if (!rgb) return std::move(rgb).error();
        auto upright = apply_orientation(std::move(rgb).value());
        // A data fault is reported ahead of the step's own error, since the fault is likely what
        // caused it.
        TRY_STATUS(data_fault(fault));
        if (!upright) return std::move(upright).error();
        auto pixels = realize_rgb(upright->get());
        TRY_STATUS(data_fault(fault));
        if (!pixels) return std::move(pixels).error();
        return std::unique_ptr<DecodedImage>(
            std::make_unique<VipsDecodedImage>(std::move(*pixels), upright_w, upright_h));
    };
}

}  // namespace trelluna
