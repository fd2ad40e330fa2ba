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

// The same PNG with the last tenth of its image data cut off, in one IDAT chunk with a valid CRC and IEND kept:
// every chunk is whole, only the compressed stream is short.
inline std::vector<uint8_t> png_with_cut_idat(const std::vector<uint8_t>& png) {
    auto be32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
    auto put32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
    };
    std::vector<uint8_t> idat, out(png.begin(), png.begin() + 8);
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t len = be32(png.data() + at);
        if (std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8) == "IDAT")
            idat.insert(idat.end(), png.begin() + long(at) + 8, png.begin() + long(at) + 8 + len);
        else if (std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8) == "IEND") {
            idat.resize(idat.size() * 9 / 10);
            put32(out, uint32_t(idat.size()));
            size_t type_at = out.size();
            out.insert(out.end(), {'I', 'D', 'A', 'T'});
            out.insert(out.end(), idat.begin(), idat.end());
            uint32_t crc = 0xFFFFFFFF;
            for (size_t i = type_at; i < out.size(); ++i) {
                crc ^= out[i];
                for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
            }
            put32(out, ~crc);
            out.insert(out.end(), png.begin() + long(at), png.end());
            break;
        } else {
            out.insert(out.end(), png.begin() + long(at), png.begin() + long(at) + 12 + len);
        }
        at += 12 + len;
    }
    return out;
}

// The same JPEG with its scan data cut to half and an end-of-image marker appended.
inline std::vector<uint8_t> jpeg_with_cut_scan(const std::vector<uint8_t>& jpeg) {
    size_t scan = 0;
    for (size_t i = 2; i + 3 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            scan = i + 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
            break;
        }
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + long(scan + (jpeg.size() - scan) / 2));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

inline const uint8_t* px(const RgbImage& img, uint32_t x, uint32_t y) {
    return img.row(y) + size_t(x) * 3;
}

}  // namespace trelluna::testing_support
