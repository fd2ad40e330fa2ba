/*
 * Checks fit_within and resize_and_encode_image, both directly and through the resize_image
 * command: sizes and aspect, the choice of output format, EXIF orientation, chroma subsampling by
 * quality, dropped alpha, the WebP side cap, the messages for hostile or cut-short data, and
 * byte-for-byte agreement with libvips' own loader and thumbnailer. Outputs are decoded without
 * orientation, so every check sees the pixels exactly as written.
 */
#include "commands/image_ops/image_ops.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "commands/image_ops/base64.hpp"
#include "commands/image_ops/image_codec.hpp"
#include "commands/image_ops/test_support.hpp"

namespace trelluna {
namespace {

using namespace testing_support;

// Decodes without applying orientation, so a rotation the resize should have baked in is visible.
// On failure it records a test failure and returns an empty 0 × 0 image.
RgbImage decode(const std::vector<uint8_t>& bytes) {
    auto r = decode_rgb(bytes, DecodeOptions{.apply_orientation = false});
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
    return r.ok() ? std::move(r).value() : RgbImage();
}

std::string error_of(const Result<std::vector<uint8_t>>& r) { return r.ok() ? "" : r.error().message(); }

// The JPEG frame's luma sampling factors: 0x22 for 4:2:0, 0x11 for 4:4:4; 0 when no baseline frame.
int luma_sampling(const std::vector<uint8_t>& jpeg) {
    // Scans past the start marker for the baseline frame marker FF C0. Its length, precision,
    // height, width, component count and first component id take bytes i+2 to i+10, so i+11 holds
    // the first component's sampling byte. The loop bound keeps i+11 inside the buffer, and a
    // progressive frame yields 0.
    for (size_t i = 2; i + 12 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return jpeg[i + 11];
    return 0;
}

bool contains(const std::vector<uint8_t>& bytes, const char* text) {
    size_t n = std::strlen(text);
    // Plain byte search, used to make sure no EXIF block is carried into the output.
    for (size_t i = 0; i + n <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, text, n) == 0) return true;
    return false;
}

TEST(FitWithin, LongerSideToMaxNeverEnlarging) {
    struct Case {
        uint32_t w, h, max;
        ImageSize want;
    } cases[] = {
        {8000, 4000, 4096, {4096, 2048}}, {3000, 4000, 1000, {750, 1000}},
        {4001, 3000, 4000, {4000, 2999}}, {5000, 3, 100, {100, 1}},
        {4000, 3000, 4000, {4000, 3000}}, {5000, 5000, 2048, {2048, 2048}},
        {10000, 2, 100, {100, 1}},        {640, 480, 0, {640, 480}},
        {200, 100, 4096, {200, 100}},     {2, 10000, 100, {1, 100}},
    };
    // Traced: 3000 × 4000 into 1000 takes the width < height branch, giving 1000·3000/4000 = 750;
    // 2 × 10000 into 100 gives 0.02, raised to 1.
    for (const Case& c : cases)
        EXPECT_EQ(fit_within(c.w, c.h, c.max), c.want) << c.w << "x" << c.h << " max " << c.max;
}

TEST(ResizeAndEncode, SizesAspectAndFormatsFromEverySource) {
    RgbImage src = make_rgb(400, 300, [](uint32_t x, uint32_t y) {
        return Rgb3{uint8_t(x % 256), uint8_t(y % 256), 128};
    });
    // From each source format, 400 × 300 into 100 gives 100 × 75, while limits of 0 and 1000 both
    // keep the width at 400.
    for (const char* in : {"jpeg", "png", "webp"}) {
        auto bytes = encode_rgb(src, in);
        auto out = resize_and_encode_image(bytes, 100, 85, "jpeg");
        ASSERT_TRUE(out.ok()) << in << ": " << error_of(out);
        EXPECT_EQ(detect_image_format(*out), ImageFormat::Jpeg);
        RgbImage img = decode(*out);
        EXPECT_EQ(img.width(), 100u) << in;
        EXPECT_EQ(img.height(), 75u) << in;

        auto same = resize_and_encode_image(bytes, 0, 85, "jpeg");
        ASSERT_TRUE(same.ok());
        EXPECT_EQ(decode(*same).width(), 400u);  // 0 keeps the size, still re-encoded
        auto bigger = resize_and_encode_image(bytes, 1000, 85, "jpeg");
        ASSERT_TRUE(bigger.ok());
        EXPECT_EQ(decode(*bigger).width(), 400u);  // never enlarged
    }
    // Only "webp" exactly gives WebP.
    auto png = encode_rgb(src, "png");
    EXPECT_EQ(detect_image_format(resize_and_encode_image(png, 100, 80, "webp").value()), ImageFormat::Webp);
    // The comparison is exact and case-sensitive, so even "WEBP" falls through to JPEG.
    for (const char* other : {"WEBP", "png", "", "jpeg"})
        EXPECT_EQ(detect_image_format(resize_and_encode_image(png, 100, 80, other).value()),
                  ImageFormat::Jpeg)
            << other;
}

TEST(ResizeAndEncode, ExifOrientationIsAppliedBeforeSizing) {
    // Stored 400 × 300: left half red, right half blue.
    RgbImage src = make_rgb(400, 300, [](uint32_t x, uint32_t) {
        return x < 200 ? Rgb3{255, 0, 0} : Rgb3{0, 0, 255};
    });
    struct Case {
        int orientation;
        bool red_on_top;
    } cases[] = {{6, true}, {8, false}};
    // Orientation 6 means the stored picture is turned a quarter clockwise to be shown, which
    // brings its red left half to the top; 8 turns it the other way, putting red at the bottom.
    // Upright the picture is 300 × 400, so a limit of 100 gives 75 × 100.
    for (const Case& c : cases) {
        auto out = resize_and_encode_image(encode_rgb(src, "jpeg", c.orientation), 100, 90, "jpeg");
        ASSERT_TRUE(out.ok()) << error_of(out);
        RgbImage img = decode(*out);
        ASSERT_EQ(img.width(), 75u);
        ASSERT_EQ(img.height(), 100u);
        // Column 37 is the middle of 75, and rows 10 and 90 fall well inside the top and bottom
        // halves.
        const uint8_t* top = px(img, 37, 10);
        const uint8_t* bottom = px(img, 37, 90);
        EXPECT_EQ(top[0] > 200, c.red_on_top) << "orientation " << c.orientation;
        EXPECT_EQ(bottom[2] > 200, c.red_on_top) << "orientation " << c.orientation;
        EXPECT_FALSE(contains(*out, "Exif"));  // nothing of the source's metadata survives
    }
}

TEST(ResizeAndEncode, JpegQualityDecidesChromaSubsampling) {
    RgbImage src = make_rgb(64, 64, [](uint32_t x, uint32_t y) { return Rgb3{uint8_t(x * 4), uint8_t(y * 4), 0}; });
    auto png = encode_rgb(src, "png");
    struct Case {
        uint8_t quality;
        int sampling;
    } cases[] = {{0, 0x22}, {50, 0x22}, {89, 0x22}, {90, 0x11}, {100, 0x11}, {200, 0x11}};
    // Quality 0 counts as 1 and 200 as 100, so only the switch at 90 decides the result: 0x22 is
    // 4:2:0 and 0x11 is 4:4:4.
    for (const Case& c : cases) {
        auto out = resize_and_encode_image(png, 0, c.quality, "jpeg");
        ASSERT_TRUE(out.ok()) << error_of(out);
        EXPECT_EQ(luma_sampling(*out), c.sampling) << "quality " << int(c.quality);
    }
}

TEST(ResizeAndEncode, TransparentPixelsKeepTheirStoredColour) {
    std::vector<uint8_t> rgba(32 * 32 * 4);
    // Every pixel is fully transparent with a stored colour of 200, 40, 10; the tolerance of 4
    // allows for JPEG loss.
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 200, rgba[i + 1] = 40, rgba[i + 2] = 10, rgba[i + 3] = 0;
    auto png = encode_samples(rgba.data(), 32, 32, 4, VIPS_FORMAT_UCHAR, "png");
    auto out = resize_and_encode_image(png, 0, 100, "jpeg");
    ASSERT_TRUE(out.ok()) << error_of(out);
    RgbImage img = decode(*out);
    const uint8_t* p = px(img, 16, 16);
    EXPECT_NEAR(p[0], 200, 4);
    EXPECT_NEAR(p[1], 40, 4);
    EXPECT_NEAR(p[2], 10, 4);

    // Grey and 16-bit sources come out as 8-bit RGB too.
    std::vector<uint16_t> grey16(16 * 16, 0x8000);
    auto g = resize_and_encode_image(encode_samples(grey16.data(), 16, 16, 1, VIPS_FORMAT_USHORT, "png"), 0, 100, "jpeg");
    ASSERT_TRUE(g.ok()) << error_of(g);
    // A 16-bit sample of 0x8000 reduced to 8 bits is 0x80, that is 128.
    EXPECT_NEAR(px(decode(*g), 8, 8)[0], 128, 2);
}

// Palettes, grey, alpha and tRNS at every depth, interlacing, CMYK, progressive JPEG and WebP
// with alpha: each resizes, transparent areas showing their stored colour, to JPEG and to WebP.
TEST(ResizeImageCommand, EveryEncodingLibvipsReads) {
    DispatchHarness h;
    for (const EncodedPicture& picture : encoded_pictures()) {
        Outcome o = h.call(
            "resize_image",
            {{"args",
              {{"dataBase64", base64_encode(picture.bytes)}, {"maxSize", 32}, {"quality", 95}}}});
        ASSERT_TRUE(o.ok) << picture.name << ": " << o.value.dump();
        RgbImage img = decode(base64_decode(o.value.get<std::string>()).value());
        // A result of 32 × 16 at maxSize 32 shows each picture is twice as wide as it is tall;
        // WebP is then checked at full size with maxSize 0.
        EXPECT_EQ(img.width(), 32u) << picture.name;
        EXPECT_EQ(img.height(), 16u) << picture.name;
        EXPECT_TRUE(shows_halves(img, picture, 8));

        auto webp = resize_and_encode_image(picture.bytes, 0, 95, "webp");
        ASSERT_TRUE(webp.ok()) << picture.name << ": " << error_of(webp);
        EXPECT_TRUE(shows_halves(decode(*webp), picture, 8));
    }
}

TEST(ResizeAndEncode, WebpIsCappedAtItsLimitKeepingAspect) {
    // The source is 20000 × 100, all one grey. With a limit of 0, 16384 or 20000 the WebP cap of
    // 16,383 applies, and 16383·100/20000 = 81.9 truncates to 81.
    std::vector<uint8_t> wide(20000 * 100 * 3, 90);
    auto png = encode_samples(wide.data(), 20000, 100, 3, VIPS_FORMAT_UCHAR, "png");
    for (uint32_t max : {0u, 16384u, 20000u}) {
        auto out = resize_and_encode_image(png, max, 80, "webp");
        ASSERT_TRUE(out.ok()) << error_of(out);
        ASSERT_EQ(detect_image_format(*out), ImageFormat::Webp);
        RgbImage img = decode(*out);
        EXPECT_EQ(img.width(), 16383u);
        EXPECT_EQ(img.height(), 81u);
    }
    auto exact = resize_and_encode_image(png, 16383, 80, "webp");
    ASSERT_TRUE(exact.ok());
    auto jpeg = resize_and_encode_image(png, 0, 80, "jpeg");  // JPEG keeps the full width
    ASSERT_TRUE(jpeg.ok()) << error_of(jpeg);
    EXPECT_EQ(decode(*jpeg).width(), 20000u);
    // Quality 101 is not clamped on the WebP path, so libwebp refuses the configuration and its
    // error name ends the message.
    EXPECT_EQ(error_of(resize_and_encode_image(png, 100, 101, "webp")),
              "WebP エンコードに失敗しました: VP8_ENC_ERROR_INVALID_CONFIGURATION");
}

// A PNG that is only a signature, an IHDR chunk claiming w × h and IEND.
std::vector<uint8_t> png_header_only(uint32_t w, uint32_t h) {
    // Bytes 8 to 15 are the IHDR length 13 and its type. Width, height, bit depth 8 and colour
    // type 2 (RGB) follow, with default compression, filter and interlace.
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
    };
    be32(w);
    be32(h);
    out.insert(out.end(), {8, 2, 0, 0, 0});
    // CRC-32 with the reflected polynomial, taken over the chunk type and data, which start at
    // byte 12; 0 - (crc & 1) is all ones when the low bit is set.
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 12; i < out.size(); ++i) {
        crc ^= out[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    be32(~crc);
    // IEND has no data, so its CRC is a fixed value. There is no IDAT, so only the header can be
    // read.
    out.insert(out.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
    return out;
}

TEST(ResizeAndEncode, HostileInputFailsWithAClearMessage) {
    RgbImage src = make_rgb(64, 48, [](uint32_t x, uint32_t y) { return Rgb3{uint8_t(x), uint8_t(y), 7}; });
    auto jpeg = encode_rgb(src, "jpeg");
    auto png = encode_rgb(src, "png");
    std::vector<uint8_t> truncated_jpeg(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    std::vector<uint8_t> truncated_png(png.begin(), png.begin() + png.size() / 2);
    // The first 33 bytes are the signature and the whole IHDR chunk (8 + 4 + 4 + 13 + 4), followed
    // by filler in place of the image data.
    std::vector<uint8_t> garbage_png(png.begin(), png.begin() + 33);
    garbage_png.resize(400, 0xAB);
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};

    EXPECT_EQ(error_of(resize_and_encode_image({}, 0, 85, "jpeg")), "The image format could not be determined");
    EXPECT_EQ(error_of(resize_and_encode_image(gif, 0, 85, "jpeg")), "The image format Gif is not supported");
    for (const auto& [name, bad] : {std::pair{"truncated jpeg", &truncated_jpeg},
                                    std::pair{"truncated png", &truncated_png},
                                    std::pair{"garbage png", &garbage_png}}) {
        for (const char* format : {"jpeg", "webp"}) {
            auto r = resize_and_encode_image(*bad, 0, 85, format);
            ASSERT_FALSE(r.ok()) << name << " to " << format;
            EXPECT_FALSE(r.error().message().empty());
            // Each broken input must fail both at its full size and when resampled to 32.
            EXPECT_FALSE(resize_and_encode_image(*bad, 32, 85, format).ok()) << name << " to " << format;
        }
    }
    // A 100000 × 100000 RGB picture would need 3·10^10 bytes, far over the 536,870,912-byte decode
    // limit, so it fails right after the header is opened.
    auto huge = resize_and_encode_image(png_header_only(100000, 100000), 1000, 85, "jpeg");
    ASSERT_FALSE(huge.ok());
    EXPECT_NE(huge.error().message().find("limit"), std::string::npos) << huge.error().message();

    std::vector<uint8_t> too_wide(70000 * 2 * 3, 10);
    // A width of 70000 exceeds the 65,535 a JPEG frame can record. At 4096 it becomes 4096 × 1
    // (4096·2/70000 ≈ 0.12, raised to 1) and encodes.
    auto wide_png = encode_samples(too_wide.data(), 70000, 2, 3, VIPS_FORMAT_UCHAR, "png");
    auto wide = resize_and_encode_image(wide_png, 0, 85, "jpeg");
    ASSERT_FALSE(wide.ok());
    EXPECT_NE(wide.error().message().find("65535"), std::string::npos) << wide.error().message();
    EXPECT_TRUE(resize_and_encode_image(wide_png, 4096, 85, "jpeg").ok());
}

TEST(ResizeImageCommand, RefusesImageDataThatIsCutShortBehindAnIntactEnd) {
    DispatchHarness h;
    RgbImage src = make_rgb(64, 48, [](uint32_t x, uint32_t y) { return Rgb3{uint8_t(x * 4), uint8_t(y * 5), uint8_t(x * y)}; });
    auto jpeg = encode_rgb(src, "jpeg");
    // Interlaced PNG and progressive JPEG take other decoding paths.
    auto save_interlaced = [&](bool jpeg_format) {
        VipsImage* img = vips_image_new_from_memory_copy(src.data(), src.size_bytes(), 64, 48, 3, VIPS_FORMAT_UCHAR);
        void* buf = nullptr;
        size_t len = 0;
        int rc = jpeg_format ? vips_jpegsave_buffer(img, &buf, &len, "interlace", TRUE, nullptr)
                             : vips_pngsave_buffer(img, &buf, &len, "interlace", TRUE, nullptr);
        g_object_unref(img);
        EXPECT_EQ(rc, 0);
        std::vector<uint8_t> out(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + len);
        g_free(buf);
        return out;
    };
    const auto interlaced_png = save_interlaced(false), progressive_jpeg = save_interlaced(true);
    // Stray bytes before a header marker, as some cameras write: a harmless libjpeg warning.
    auto stray = jpeg;
    // jpeg[4..5] is the length of the first segment after the start marker, so 4 + length points
    // at the next marker, where two zero bytes are inserted.
    stray.insert(stray.begin() + 4 + (jpeg[4] << 8 | jpeg[5]), {0, 0});
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        std::string message;
    } cases[] = {
        {"png", png_with_cut_idat(encode_rgb(src, "png")), "PNG image data is truncated"},
        {"interlaced png", png_with_cut_idat(interlaced_png), "PNG image data is truncated"},
        {"jpeg", jpeg_with_cut_scan(jpeg), "JPEG image data is corrupt: Corrupt JPEG data: premature end of data segment"},
        {"progressive jpeg", jpeg_with_cut_scan(progressive_jpeg), "JPEG image data is corrupt: Corrupt JPEG data: premature end of data segment"},
        {"intact interlaced png", interlaced_png, ""},
        {"intact progressive jpeg", progressive_jpeg, ""},
        {"jpeg with stray bytes", stray, ""},
    };
    // An empty message means success. Size 16 turns 64 × 48 into 16 × 12, a factor of 4, so the
    // JPEG cases also take the shrink-by-2 decoding path.
    for (const Case& c : cases)
        for (uint32_t max_size : {0u, 16u})
            EXPECT_EQ(h.error_of("resize_image", {{"args", {{"dataBase64", base64_encode(c.data)}, {"maxSize", max_size}, {"quality", 80}}}}),
                      c.message) << c.name << " at " << max_size;
}

// Pictures of every height around the decoder's ring of rows decode and resize exactly as libvips'
// own loader and thumbnailer make them, and damage far below the first rows is still found.
TEST(ResizeAndEncode, MatchesLibvipsAtEveryHeightAndFindsLateDamage) {
    ensure_vips_started();
    auto thumbnail = [](const std::vector<uint8_t>& jpeg, int width) {
        VipsImage* out = nullptr;
        void* buf = nullptr;
        size_t len = 0;
        EXPECT_EQ(vips_thumbnail_buffer(const_cast<uint8_t*>(jpeg.data()), jpeg.size(), &out, width, "size",
                                        VIPS_SIZE_DOWN, nullptr), 0);
        EXPECT_EQ(vips_jpegsave_buffer(out, &buf, &len, "Q", 85, "strip", TRUE, nullptr), 0);
        g_object_unref(out);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + len);
        g_free(buf);
        return bytes;
    };
    for (uint32_t h : {1u, 127u, 128u, 129u, 1000u}) {
        RgbImage src = make_rgb(60, h, [](uint32_t x, uint32_t y) {
            return Rgb3{uint8_t(x * 7 + y), uint8_t((x ^ y) * 3), uint8_t(y * 11 + (x * y) % 17)};
        });
        for (int quality : {95, 80}) {  // 4:4:4 and 4:2:0
            const auto jpeg = encode_rgb(src, "jpeg", 0, quality);
            VipsImage* theirs = nullptr;
            ASSERT_EQ(vips_jpegload_buffer(const_cast<uint8_t*>(jpeg.data()), jpeg.size(), &theirs, nullptr), 0);
            size_t size = 0;
            void* pixels = vips_image_write_to_memory(theirs, &size);
            g_object_unref(theirs);
            RgbImage ours = decode(jpeg);
            ASSERT_EQ(size, ours.size_bytes()) << h;
            EXPECT_EQ(std::memcmp(pixels, ours.data(), size), 0) << "height " << h << " at Q" << quality;
            g_free(pixels);
        }
        if (h < 1000) continue;
        // Resampled after full decoding, and after shrinking by 2 and 4 while decoding.
        const auto jpeg = encode_rgb(src, "jpeg", 0, 90);
        // Upright the picture is 60 × 1000. A limit of 500 is a factor of 2 with no decode shrink,
        // 200 a factor of 5 with shrink 2, and 100 a factor of 10 with shrink 4. Each output must
        // equal libvips' thumbnail, saved at Q85 without metadata, byte for byte.
        for (uint32_t max_size : {500u, 200u, 100u}) {
            auto out = resize_and_encode_image(jpeg, max_size, 85, "jpeg");
            ASSERT_TRUE(out.ok()) << error_of(out);
            EXPECT_EQ(*out, thumbnail(jpeg, int(max_size))) << "to " << max_size;
        }
        EXPECT_EQ(error_of(resize_and_encode_image(jpeg_with_cut_scan(jpeg), 100, 85, "jpeg")),
                  "JPEG image data is corrupt: Corrupt JPEG data: premature end of data segment");
    }
}

TEST(ResizeImageCommand, ThroughTheDispatcher) {
    DispatchHarness h;
    RgbImage src = make_rgb(300, 200, [](uint32_t x, uint32_t) { return Rgb3{uint8_t(x), 0, 0}; });
    std::string b64 = base64_encode(encode_rgb(src, "png"));
    // The unknown "extra" argument is ignored, and 300 × 200 into 150 gives 150 × 100.
    Outcome ok = h.call("resize_image", {{"args", {{"dataBase64", b64}, {"maxSize", 150}, {"quality", 80}, {"extra", 1}}}});
    ASSERT_TRUE(ok.ok) << ok.value.dump();
    auto bytes = base64_decode(ok.value.get<std::string>());
    ASSERT_TRUE(bytes.ok());
    RgbImage img = decode(*bytes);
    EXPECT_EQ(img.width(), 150u);
    EXPECT_EQ(img.height(), 100u);

    // A data-URL prefix is not base64 and is rejected before decoding; an empty string decodes to
    // no bytes and fails format detection.
    EXPECT_EQ(h.error_of("resize_image", {{"args", {{"dataBase64", "data:image/png;base64," + b64}, {"maxSize", 0}, {"quality", 80}}}}),
              "invalid base64");
    EXPECT_EQ(h.error_of("resize_image", {{"args", {{"dataBase64", ""}, {"maxSize", 0}, {"quality", 80}}}}),
              "The image format could not be determined");
    // Out-of-range and non-integer numbers never reach the body.
    for (Json bad : {Json{{"dataBase64", b64}, {"maxSize", -1}, {"quality", 80}},
                     Json{{"dataBase64", b64}, {"maxSize", 10}, {"quality", 256}},
                     Json{{"dataBase64", b64}, {"maxSize", 1.5}, {"quality", 80}},
                     Json{{"dataBase64", b64}, {"maxSize", 4294967296LL}, {"quality", 80}},
                     Json{{"dataBase64", b64}, {"quality", 80}}}) {
        // Negative, fractional, beyond-uint32_t and missing maxSize values, and a quality above
        // 255, each fail with a string error.
        Outcome o = h.call("resize_image", {{"args", bad}});
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(o.value.is_string()) << o.value.dump();
    }
}

}  // namespace
}  // namespace trelluna
