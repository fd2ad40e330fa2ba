// Test helpers of the image and document areas: small images made through libvips, and the real
// dispatcher with every command registered, called with the JSON a page would send.
#pragma once

#include <vips/vips.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "commands/image_ops/image_codec.hpp"
#include "common/command.hpp"
#include "lib/commands.hpp"
#include "lib/dispatcher.hpp"
#include "platform/task_runtime.hpp"

namespace trelluna::testing_support {

struct NullEvents : EventSink {
    void emit(const std::string&, Json) override {}
};

struct DispatchHarness {
    TaskRuntime runtime{2, 4};
    NullEvents events;
    Dispatcher dispatcher{runtime, events};

    DispatchHarness() { register_commands(dispatcher); }

    Outcome call(const std::string& name, Json args = Json::object()) {
        std::promise<Outcome> p;
        auto f = p.get_future();
        dispatcher.dispatch(name, std::move(args), [&p](Outcome o) { p.set_value(std::move(o)); });
        return f.get();
    }
    // The rejection's message, or "" when the call succeeded.
    std::string error_of(const std::string& name, Json args) {
        Outcome o = call(name, std::move(args));
        if (o.ok) return "";
        if (o.value.is_string()) return o.value.get<std::string>();
        return o.value.value("message", std::string("<no message>"));
    }
};

// A w × h RGB picture filled by `pixel(x, y)`.
inline RgbImage make_rgb(uint32_t w, uint32_t h, const std::function<Rgb3(uint32_t, uint32_t)>& pixel) {
    RgbImage img = RgbImage::allocate(w, h).value();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            Rgb3 c = pixel(x, y);
            uint8_t* p = img.row(y) + size_t(x) * 3;
            p[0] = c[0], p[1] = c[1], p[2] = c[2];
        }
    return img;
}

// Encodes raw samples (any band count, uchar or ushort) with libvips' saver of `format`
// ("jpeg", "png", "webp"), optionally tagged with an EXIF orientation.
inline std::vector<uint8_t> encode_samples(const void* data, uint32_t w, uint32_t h, int bands,
                                           VipsBandFormat fmt, const std::string& format,
                                           int orientation = 0, int quality = 95) {
    ensure_vips_started();
    size_t bytes = size_t(w) * h * bands * vips_format_sizeof(fmt);
    VipsImage* img = vips_image_new_from_memory_copy(data, bytes, int(w), int(h), bands, fmt);
    if (fmt == VIPS_FORMAT_USHORT) {
        img->Type = bands >= 3 ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_GREY16;
    }
    if (orientation) vips_image_set_int(img, VIPS_META_ORIENTATION, orientation);
    void* buf = nullptr;
    size_t len = 0;
    int rc = -1;
    if (format == "jpeg") rc = vips_jpegsave_buffer(img, &buf, &len, "Q", quality, nullptr);
    else if (format == "png") rc = vips_pngsave_buffer(img, &buf, &len, nullptr);
    else if (format == "webp") rc = vips_webpsave_buffer(img, &buf, &len, "lossless", TRUE, nullptr);
    g_object_unref(img);
    if (rc != 0) throw std::runtime_error(vips_error_buffer());
    std::vector<uint8_t> out(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + len);
    g_free(buf);
    return out;
}

inline std::vector<uint8_t> encode_rgb(const RgbImage& img, const std::string& format,
                                       int orientation = 0, int quality = 95) {
    return encode_samples(img.data(), img.width(), img.height(), 3, VIPS_FORMAT_UCHAR, format,
                          orientation, quality);
}

inline const uint8_t* px(const RgbImage& img, uint32_t x, uint32_t y) {
    return img.row(y) + size_t(x) * 3;
}

}  // namespace trelluna::testing_support
