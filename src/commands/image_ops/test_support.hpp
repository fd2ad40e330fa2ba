// Test helpers of the image and document areas: small images made through libvips, and the real
// dispatcher with every command registered, called with the JSON a page would send.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <vips/vips.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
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

// A PNG written by libpng exactly as described: libvips writes neither a palette whose colours it
// has not quantised nor grey with a transparent colour. `sample(x, y)` gives the row's samples of
// one pixel (an index for a palette), each of `bit_depth` bits.
struct PngLayout {
    int colour_type = PNG_COLOR_TYPE_RGB;
    int bit_depth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<png_byte> palette_alpha;      // tRNS of a palette
    std::optional<png_color_16> transparent;  // tRNS of grey or RGB
};

inline std::vector<uint8_t> write_png(
    uint32_t w, uint32_t h, const PngLayout& layout,
    const std::function<std::vector<uint16_t>(uint32_t, uint32_t)>& sample) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test picture");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, layout.bit_depth, layout.colour_type,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), int(layout.palette.size()));
    if (!layout.palette_alpha.empty())
        png_set_tRNS(png, info, layout.palette_alpha.data(), int(layout.palette_alpha.size()),
                     nullptr);
    if (layout.transparent) {
        png_color_16 colour = *layout.transparent;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    // Rows packed as the format stores them: samples of under 8 bits share bytes, 16-bit ones are
    // big-endian.
    std::vector<std::vector<png_byte>> rows(h);
    std::vector<png_bytep> pointers(h);
    for (uint32_t y = 0; y < h; ++y) {
        std::vector<png_byte>& row = rows[y];
        size_t bit = 0;
        for (uint32_t x = 0; x < w; ++x)
            for (uint16_t v : sample(x, y)) {
                if (layout.bit_depth == 16) {
                    row.push_back(png_byte(v >> 8));
                    row.push_back(png_byte(v & 0xFF));
                    continue;
                }
                if (bit % 8 == 0) row.push_back(0);
                row.back() |= png_byte(v << (8 - layout.bit_depth - bit % 8));
                bit += size_t(layout.bit_depth);
            }
        pointers[y] = row.data();
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A picture in one of the encodings libvips and the browsers read: the left half of colour
// `left`, the right half `right`. Where the encoding has transparency the right half is
// transparent (fully, or partly for the 8-bit palette and WebP), so `right` is its stored colour,
// which the RGB working form keeps. `tolerance`: how far a lossy encoding may stray.
struct EncodedPicture {
    std::string name;
    std::vector<uint8_t> bytes;
    Rgb3 left, right;
    int tolerance = 0;
};

inline constexpr uint32_t kPictureWidth = 64, kPictureHeight = 32;

// Every such encoding, as small files.
inline std::vector<EncodedPicture> encoded_pictures() {
    ensure_vips_started();
    const uint32_t w = kPictureWidth, h = kPictureHeight;
    auto half = [w](uint32_t x, uint16_t l, uint16_t r) { return x < w / 2 ? l : r; };
    const Rgb3 warm{200, 40, 10}, cool{20, 90, 220};
    std::vector<EncodedPicture> out;

    for (int depth : {1, 2, 4, 8})
        for (bool trns : {false, true}) {
            PngLayout l{.colour_type = PNG_COLOR_TYPE_PALETTE, .bit_depth = depth};
            l.palette = {{warm[0], warm[1], warm[2]}, {cool[0], cool[1], cool[2]}};
            if (trns)
                l.palette_alpha =
                    depth == 8 ? std::vector<png_byte>{128, 0} : std::vector<png_byte>{255, 0};
            out.push_back({"palette " + std::to_string(depth) + "-bit" + (trns ? " with tRNS" : ""),
                           write_png(w, h, l,
                                     [&](uint32_t x, uint32_t) {
                                         return std::vector<uint16_t>{half(x, 0, 1)};
                                     }),
                           warm, cool});
        }
    {
        PngLayout l{.colour_type = PNG_COLOR_TYPE_PALETTE, .bit_depth = 8, .interlaced = true};
        l.palette = {{warm[0], warm[1], warm[2]}, {cool[0], cool[1], cool[2]}};
        l.palette_alpha = {255, 0};
        out.push_back(
            {"interlaced palette with tRNS",
             write_png(w, h, l,
                       [&](uint32_t x, uint32_t) { return std::vector<uint16_t>{half(x, 0, 1)}; }),
             warm, cool});
    }
    // Grey with a transparent grey value: 1, 8 and 16 bits.
    struct Grey {
        int depth;
        uint16_t dark, light;
        Rgb3 dark_rgb, light_rgb;
    } greys[] = {{1, 0, 1, {0, 0, 0}, {255, 255, 255}},
                 {8, 60, 200, {60, 60, 60}, {200, 200, 200}},
                 {16, 60 << 8, 200 << 8, {60, 60, 60}, {200, 200, 200}}};
    for (const Grey& g : greys) {
        PngLayout l{.colour_type = PNG_COLOR_TYPE_GRAY, .bit_depth = g.depth};
        l.transparent = png_color_16{0, 0, 0, 0, g.light};
        out.push_back({"grey " + std::to_string(g.depth) + "-bit with a transparent value",
                       write_png(w, h, l,
                                 [&](uint32_t x, uint32_t) {
                                     return std::vector<uint16_t>{half(x, g.dark, g.light)};
                                 }),
                       g.dark_rgb, g.light_rgb});
    }
    for (int depth : {8, 16}) {
        const int shift = depth - 8;
        auto grey_alpha = PngLayout{.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA, .bit_depth = depth};
        out.push_back({"grey and alpha " + std::to_string(depth) + "-bit",
                       write_png(w, h, grey_alpha,
                                 [&](uint32_t x, uint32_t) {
                                     return std::vector<uint16_t>{
                                         uint16_t(half(x, 60, 200) << shift),
                                         half(x, depth == 8 ? 255 : 65535, 0)};
                                 }),
                       {60, 60, 60},
                       {200, 200, 200}});
        auto rgba = PngLayout{
            .colour_type = PNG_COLOR_TYPE_RGBA, .bit_depth = depth, .interlaced = depth == 8};
        out.push_back({std::string(depth == 8 ? "interlaced " : "") + "RGBA " +
                           std::to_string(depth) + "-bit",
                       write_png(w, h, rgba,
                                 [&](uint32_t x, uint32_t) {
                                     std::vector<uint16_t> s;
                                     for (int c = 0; c < 3; ++c)
                                         s.push_back(uint16_t(half(x, warm[c], cool[c]) << shift));
                                     s.push_back(half(x, depth == 8 ? 255 : 65535, 0));
                                     return s;
                                 }),
                       warm, cool});
        auto rgb_trns = PngLayout{.colour_type = PNG_COLOR_TYPE_RGB, .bit_depth = depth};
        rgb_trns.transparent =
            png_color_16{0, uint16_t(cool[0] << shift), uint16_t(cool[1] << shift),
                         uint16_t(cool[2] << shift), 0};
        out.push_back({"RGB " + std::to_string(depth) + "-bit with a transparent colour",
                       write_png(w, h, rgb_trns,
                                 [&](uint32_t x, uint32_t) {
                                     std::vector<uint16_t> s;
                                     for (int c = 0; c < 3; ++c)
                                         s.push_back(uint16_t(half(x, warm[c], cool[c]) << shift));
                                     return s;
                                 }),
                       warm, cool});
    }

    // JPEG and WebP through libvips' savers.
    auto samples = [&](int bands, const std::function<uint8_t(uint32_t x, int band)>& value) {
        std::vector<uint8_t> s;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (int b = 0; b < bands; ++b) s.push_back(value(x, b));
        return s;
    };
    auto save = [&](const std::vector<uint8_t>& s, int bands, VipsInterpretation type,
                    const char* saver, bool option) {
        VipsImage* img = vips_image_new_from_memory_copy(s.data(), s.size(), int(w), int(h), bands,
                                                         VIPS_FORMAT_UCHAR);
        img->Type = type;
        void* buf = nullptr;
        size_t len = 0;
        int rc = std::string(saver) == "jpeg"
                     ? vips_jpegsave_buffer(img, &buf, &len, "Q", 95, "interlace", option, nullptr)
                     : vips_webpsave_buffer(img, &buf, &len, "lossless", option, nullptr);
        g_object_unref(img);
        if (rc != 0) throw std::runtime_error(vips_error_buffer());
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + len);
        g_free(buf);
        return bytes;
    };
    const auto rgb =
        samples(3, [&](uint32_t x, int b) { return uint8_t(half(x, warm[b], cool[b])); });
    out.push_back(
        {"baseline JPEG", save(rgb, 3, VIPS_INTERPRETATION_sRGB, "jpeg", false), warm, cool, 12});
    out.push_back(
        {"progressive JPEG", save(rgb, 3, VIPS_INTERPRETATION_sRGB, "jpeg", true), warm, cool, 12});
    out.push_back({"grey JPEG",
                   save(samples(1, [&](uint32_t x, int) { return uint8_t(half(x, 60, 200)); }), 1,
                        VIPS_INTERPRETATION_B_W, "jpeg", false),
                   {60, 60, 60},
                   {200, 200, 200},
                   6});
    // No ink on the left, full black ink on the right: white and the profile's darkest black.
    out.push_back(
        {"CMYK JPEG",
         save(samples(4, [&](uint32_t x, int b) { return uint8_t(b == 3 ? half(x, 0, 255) : 0); }),
              4, VIPS_INTERPRETATION_CMYK, "jpeg", false),
         {255, 255, 255},
         {35, 31, 32},
         24});
    // libwebp's encoders may rewrite the colour of wholly transparent pixels, so the right half is
    // only partly transparent.
    const auto rgba = samples(4, [&](uint32_t x, int b) {
        return uint8_t(b == 3 ? half(x, 255, 64) : half(x, warm[b], cool[b]));
    });
    out.push_back({"lossless WebP with alpha",
                   save(rgba, 4, VIPS_INTERPRETATION_sRGB, "webp", true), warm, cool});
    out.push_back({"lossy WebP with alpha", save(rgba, 4, VIPS_INTERPRETATION_sRGB, "webp", false),
                   warm, cool, 16});
    return out;
}

// Whether `img`, `picture` at any size, shows its two halves (looked at away from the seam), each
// within the picture's tolerance and `slack` for what the output encoding loses.
inline ::testing::AssertionResult shows_halves(const RgbImage& img, const EncodedPicture& picture,
                                               int slack) {
    const uint32_t y = img.height() / 2;
    for (auto [x, want] : {std::pair{img.width() / 8, picture.left},
                           std::pair{img.width() * 7 / 8, picture.right}}) {
        const uint8_t* p = px(img, x, y);
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(p[c]) - int(want[c])) > picture.tolerance + slack)
                return ::testing::AssertionFailure()
                       << picture.name << ": pixel " << x << "," << y << " is " << int(p[0]) << ","
                       << int(p[1]) << "," << int(p[2]) << ", not " << int(want[0]) << ","
                       << int(want[1]) << "," << int(want[2]);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace trelluna::testing_support
