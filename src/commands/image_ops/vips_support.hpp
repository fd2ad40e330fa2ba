// libvips plumbing shared by the decoders, encoders and the resize pipeline of this area.
#pragma once

#include <vips/vips.h>

#include <memory>
#include <span>
#include <string>
#include <utility>

#include "commands/image_ops/image_codec.hpp"

namespace trelluna::vips_support {

// Owns one reference to a VipsImage.
class ImageRef {
public:
    ImageRef() = default;
    explicit ImageRef(VipsImage* p) : p_(p) {}
    ImageRef(ImageRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ImageRef& operator=(ImageRef&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    ImageRef(const ImageRef&) = delete;
    ImageRef& operator=(const ImageRef&) = delete;
    ~ImageRef() { reset(); }

    VipsImage* get() const { return p_; }
    VipsImage** out() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_) g_object_unref(p_);
        p_ = nullptr;
    }

private:
    VipsImage* p_ = nullptr;
};

// The first line libvips left for the failure, or `fallback`; clears libvips' error text.
// `from_saver` tells whether a saver (rather than a loader further up the pipeline) failed.
std::string take_error(const char* fallback, bool* from_saver = nullptr);

// What the decoder found wrong with the compressed data while it made the pixels (empty: nothing).
// Written by the decoding thread; read once the pipeline has run.
struct DataFault {
    std::string message;
};

struct OpenedImage {
    ImageRef image;
    std::shared_ptr<const DataFault> fault;
};

// Opens a JPEG, PNG or WebP lazily (pixels decode on first use, in sequential order); `shrink`
// (1, 2, 4 or 8) shrinks JPEG and WebP while decoding. The structure is checked now; the
// compressed image data of a JPEG or PNG is checked by the decode itself: a pipeline reading
// damaged or cut data fails, and `fault` then says why. A PNG opens as 8-bit RGB.
Result<OpenedImage> open(std::span<const uint8_t> data, ImageFormat format, int shrink = 1);

// The decoder's finding on the data of an opened image, once a pipeline has read its pixels. It
// wins over the pipeline's own outcome, failure or success: libvips' caches may hand a strip that
// failed to another thread as if it had been made.
Status data_fault(const std::shared_ptr<const DataFault>& fault);

// Refuses a picture whose decoded form would exceed kDecodeMemoryLimit.
Status check_memory_limit(VipsImage* image);

// The EXIF orientation (1 … 8), 1 when absent or invalid.
int orientation_of(VipsImage* image);
inline bool orientation_swaps_axes(int orientation) { return orientation >= 5 && orientation <= 8; }

// Turns the picture upright by its orientation (the picture is first held in memory, since a
// rotation reads out of order).
Result<ImageRef> apply_orientation(ImageRef image);

// 8-bit RGB: alpha dropped, grey replicated, 16-bit reduced, other colour spaces to sRGB.
Result<ImageRef> to_rgb8(ImageRef image);

// Runs the pipeline into a new RGB buffer.
Result<RgbImage> realize_rgb(VipsImage* rgb8);

// A view of `image`'s pixels (no copy); `image` must outlive the result.
ImageRef wrap(const RgbImage& image);

// Streams the pipeline into a JPEG. A decoder failure further up keeps the decoder's message; an
// encoder failure reads "JPEG エンコードに失敗しました: " and the encoder's message. `reserve`:
// the bytes to set aside for the output up front (0: a quarter of a byte a pixel).
Result<std::vector<uint8_t>> save_jpeg(VipsImage* rgb8, unsigned quality, size_t reserve = 0);

}  // namespace trelluna::vips_support
