/*
 * Tests the two bake commands through the dispatcher. They check pixel-exact results for solid and
 * pixelate regions, the output format chosen by mime, every test encoding and EXIF orientation.
 * They also check the fixed error texts, the JPEG size limit, and the file-to-file command's path
 * checks and all-or-nothing write. The CacheFolder fixture builds a throwaway cache folder for
 * each test, holding a source PNG, with a sibling folder outside it.
 */
#include "commands/mosaic_bake/mosaic_bake.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/app_settings/cache_dir.hpp"
#include "commands/image_ops/base64.hpp"
#include "commands/image_ops/test_support.hpp"

namespace fs = std::filesystem;

namespace trelluna {
namespace {

using namespace testing_support;

// Alternates 4 × 4 squares of dark (10, 20, 30) and light (250, 250, 250).
Rgb3 checker(uint32_t x, uint32_t y) {
    return ((x / 4 + y / 4) % 2) ? Rgb3{250, 250, 250} : Rgb3{10, 20, 30};
}

// Records a test failure, without stopping the test, unless the bytes are PNG, then decodes them.
RgbImage decode_png(const std::vector<uint8_t>& bytes) {
    EXPECT_EQ(detect_image_format(bytes), ImageFormat::Png);
    return decode_rgb(bytes).value();
}

std::string b64(const std::vector<uint8_t>& bytes) { return base64_encode(bytes); }

// Builds the argument object of bake_mosaics: base64 image data, the regions JSON text and the
// output mime.
Json bake_args(const std::string& data, const std::string& regions, const std::string& mime) {
    return {{"args", {{"dataBase64", data}, {"regionsJson", regions}, {"mime", mime}}}};
}

// Calls bake_mosaics and base64-decodes its string result; after recording a failure it returns
// empty bytes.
std::vector<uint8_t> baked(DispatchHarness& h, const Json& args) {
    Outcome o = h.call("bake_mosaics", args);
    EXPECT_TRUE(o.ok) << o.value.dump();
    if (!o.ok) return {};
    return base64_decode(o.value.get<std::string>()).value();
}

TEST(BakeMosaics, SolidAndPixelateHideAKnownPatternPixelByPixel) {
    DispatchHarness h;
    const uint32_t W = 360, H = 180;
    RgbImage src = make_rgb(W, H, checker);
    // A solid box and, after it, a pixelate region over part of it: the later one averages
    // pixels the first has already painted.
    const std::string regions = R"([
      {"id":"a","lat":0,"lng":90,"widthDeg":40,"heightDeg":20,"kind":"solid","strength":16,"color":"#ff0000"},
      {"id":"b","lat":0,"lng":70,"widthDeg":8,"heightDeg":8,"kind":"pixelate","strength":1000}
    ])";
    // As the checks below encode, region a lands on columns 70–109 and rows 80–99 of the 360 × 180
    // picture, and region b on columns 66–73 and rows 86–93.
    RgbImage out = decode_png(baked(h, bake_args(b64(encode_rgb(src, "png")), regions, "image/png")));
    ASSERT_EQ(out.width(), W);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const uint8_t* p = px(out, x, y);
            bool in_solid = x >= 70 && x < 110 && y >= 80 && y < 100;
            bool in_pix = x >= 66 && x < 74 && y >= 86 && y < 94;
            Rgb3 want = checker(x, y);
            if (in_pix) {
                // 4 of its 8 columns are red, the others checker (half dark, half light).
                want = {uint8_t((4 * 8 * 255 + 16 * 10 + 16 * 250) / 64), uint8_t((16 * 20 + 16 * 250) / 64),
                        uint8_t((16 * 30 + 16 * 250) / 64)};
            } else if (in_solid) {
                want = {255, 0, 0};
            }
            // Exact equality holds because the output is PNG, so no lossy step follows the bake.
            ASSERT_TRUE(p[0] == want[0] && p[1] == want[1] && p[2] == want[2])
                << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
}

TEST(BakeMosaics, ReencodesByMimeAndKeepsNothingButPixels) {
    DispatchHarness h;
    RgbImage src = make_rgb(64, 32, checker);
    auto jpeg_src = encode_rgb(src, "jpeg", 0, 80);
    auto png_src = encode_rgb(src, "png");

    // Whitespace around an empty list still parses; the list changes no pixel, yet the output is a
    // fresh encoding.
    auto again = baked(h, bake_args(b64(jpeg_src), " [ ] ", "image/jpeg"));
    EXPECT_EQ(detect_image_format(again), ImageFormat::Jpeg);
    EXPECT_NE(again, jpeg_src);  // re-encoded at quality 92, never the source bytes
    // Only the exact text "image/png" selects PNG.
    for (const char* mime : {"image/webp", "IMAGE/PNG", "", "image/jpeg"})
        EXPECT_EQ(detect_image_format(baked(h, bake_args(b64(png_src), "[]", mime))), ImageFormat::Jpeg) << mime;
    EXPECT_EQ(detect_image_format(baked(h, bake_args(b64(jpeg_src), "[]", "image/png"))), ImageFormat::Png);

    // Transparency is dropped: each transparent pixel keeps its stored colour.
    std::vector<uint8_t> rgba(8 * 8 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 12, rgba[i + 1] = 200, rgba[i + 2] = 99, rgba[i + 3] = 0;
    // An 8 × 8 RGBA PNG in which every pixel has alpha 0.
    RgbImage opaque = decode_png(baked(h, bake_args(b64(encode_samples(rgba.data(), 8, 8, 4, VIPS_FORMAT_UCHAR, "png")), "[]", "image/png")));
    EXPECT_EQ(px(opaque, 3, 3)[0], 12);
    EXPECT_EQ(px(opaque, 3, 3)[1], 200);
    EXPECT_EQ(px(opaque, 3, 3)[2], 99);
}

TEST(BakeMosaics, EveryEncodingLibvipsReads) {
    DispatchHarness h;
    const std::string right_half_black =
        R"([{"lat":0,"lng":270,"widthDeg":180,"heightDeg":180,"kind":"solid","strength":1}])";
    for (const EncodedPicture& picture : encoded_pictures()) {
        // An empty region list round-trips each picture to PNG at its stored width.
        RgbImage same = decode_png(baked(h, bake_args(b64(picture.bytes), "[]", "image/png")));
        ASSERT_EQ(same.width(), kPictureWidth) << picture.name;
        EXPECT_TRUE(shows_halves(same, picture, 0));
        EXPECT_EQ(detect_image_format(
                      baked(h, bake_args(b64(picture.bytes), right_half_black, "image/jpeg"))),
                  ImageFormat::Jpeg)
            << picture.name;
    }
}

TEST(BakeMosaics, ExifOrientationIsAppliedBeforeRegionsAreMapped) {
    DispatchHarness h;
    // Stored 40 × 20, shown upright as 20 × 40. The region is the upper half of what is shown.
    RgbImage src = make_rgb(40, 20, [](uint32_t, uint32_t) { return Rgb3{0, 200, 0}; });
    // lat 45 with a 90-degree height covers the upper half of what is shown, painted blue.
    const std::string upper_half = R"([{"lat":45,"lng":180,"widthDeg":360,"heightDeg":90,"kind":"solid","strength":1,"color":"#0000ff"}])";
    for (int orientation : {6, 8}) {
        RgbImage out = decode_png(baked(h, bake_args(b64(encode_rgb(src, "jpeg", orientation, 100)), upper_half, "image/png")));
        ASSERT_EQ(out.width(), 20u) << orientation;
        ASSERT_EQ(out.height(), 40u) << orientation;
        // Expects strong blue near the top and little blue near the bottom; the thresholds leave
        // room for the lossy JPEG source.
        EXPECT_GT(px(out, 10, 5)[2], 200) << orientation;
        EXPECT_LT(px(out, 10, 35)[2], 50) << orientation;
    }
}

TEST(BakeMosaics, BadInputFailsWithItsFixedText) {
    DispatchHarness h;
    std::string png = b64(encode_rgb(make_rgb(16, 8, checker), "png"));
    std::string jpeg_bytes;
    {
        auto j = encode_rgb(make_rgb(64, 32, checker), "jpeg");
        // Keeps only the first half of the JPEG bytes.
        j.resize(j.size() / 2);
        jpeg_bytes = b64(j);
    }
    // A GIF signature with a tiny header, a format the bake does not decode.
    const std::string gif = b64({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
    // Chunks, segments and end markers intact, the compressed picture between them cut short.
    RgbImage varied = make_rgb(64, 48, [](uint32_t x, uint32_t y) { return Rgb3{uint8_t(x * 4), uint8_t(y * 5), uint8_t(x * y)}; });
    const std::string cut_png = b64(png_with_cut_idat(encode_rgb(varied, "png")));
    const std::string cut_jpeg = b64(jpeg_with_cut_scan(encode_rgb(varied, "jpeg")));
    // A region with every field but strength, which fails to parse.
    const std::string solid_no_strength = R"([{"lat":0,"lng":0,"widthDeg":1,"heightDeg":1,"kind":"solid"}])";
    struct Case {
        std::string data, regions, mime, message;
    } cases[] = {
        {gif, "[]", "image/png", "画像デコード失敗"},
        {b64({'n', 'o', 'p', 'e'}), "[]", "image/png", "画像デコード失敗"},
        {jpeg_bytes, "[]", "image/png", "画像デコード失敗"},
        {"", "[]", "image/png", "画像デコード失敗"},
        {cut_png, "[]", "image/png", "画像デコード失敗"},
        {cut_jpeg, "[]", "image/jpeg", "画像デコード失敗"},
        {gif, "{", "image/png", "画像デコード失敗"},  // the picture is reported first
        {png, "{}", "image/png", "regions JSON のパース失敗"},
        {png, "", "image/png", "regions JSON のパース失敗"},
        {png, "[] x", "image/png", "regions JSON のパース失敗"},
        {png, solid_no_strength, "image/png", "regions JSON のパース失敗"},
        {png.substr(0, png.size() - 2), "[]", "image/png", "Base64デコード失敗: Invalid padding"},
        {png.substr(0, 8) + "\n" + png.substr(8), "[]", "image/png", "Base64デコード失敗: Invalid symbol 10, offset 8."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.error_of("bake_mosaics", bake_args(c.data, c.regions, c.mime)), c.message) << c.message;

    // A region with extra keys and a null colour is accepted and baked black.
    const std::string with_id = R"([{"id":"m_x","lat":0,"lng":180,"widthDeg":360,"heightDeg":180,"kind":"solid","strength":4,"color":null}])";
    // The region covers the whole picture, so any sampled pixel is black.
    RgbImage black = decode_png(baked(h, bake_args(png, with_id, "image/png")));
    EXPECT_EQ(px(black, 5, 5)[0], 0);

    // Missing or mistyped fields never reach the body.
    for (Json bad : {Json{{"args", {{"dataBase64", png}, {"mime", "image/png"}}}},
                     Json{{"args", {{"dataBase64", png}, {"regionsJson", 3}, {"mime", "image/png"}}}},
                     Json{{"dataBase64", png}}}) {
        Outcome o = h.call("bake_mosaics", bad);
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(o.value.is_string()) << o.value.dump();
    }
}

TEST(BakeMosaics, SizesPastTheJpegLimit) {
    DispatchHarness h;
    // A 70000 × 4 picture, three channels, every sample 77.
    std::vector<uint8_t> wide(70000 * 4 * 3, 77);
    std::string png = b64(encode_samples(wide.data(), 70000, 4, 3, VIPS_FORMAT_UCHAR, "png"));
    // Past the JPEG side limit the bake refuses JPEG with its fixed text, while PNG keeps the full
    // width.
    EXPECT_EQ(h.error_of("bake_mosaics", bake_args(png, "[]", "image/jpeg")), "JPEG フォールバックエンコード失敗");
    EXPECT_EQ(decode_png(baked(h, bake_args(png, "[]", "image/png"))).width(), 70000u);
}

// The cache folder of these tests, with a source picture inside it.
struct CacheFolder : ::testing::Test {
    fs::path root, cache, outside;
    std::vector<uint8_t> source;

    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template must be a writable array.
        char tmpl[] = "/tmp/trelluna-bake-XXXXXX";
        root = mkdtemp(tmpl);
        // Points XDG_CACHE_HOME under root; the reset makes effective_cache_dir look it up again
        // after the environment change.
        setenv("XDG_CACHE_HOME", (root / "xdg").c_str(), 1);
        reset_effective_cache_dir();
        cache = effective_cache_dir().value();
        // The source lives in cache/assets, and 'elsewhere' is a sibling of the cache used as the
        // outside target.
        fs::create_directories(cache / "assets");
        fs::create_directories(root / "elsewhere");
        outside = root / "elsewhere";
        source = encode_rgb(make_rgb(64, 32, checker), "png");
        write(cache / "assets" / "pano.png", source);
    }
    void TearDown() override {
        // Reset again so later tests do not keep this test's cache folder.
        reset_effective_cache_dir();
        fs::remove_all(root);
    }
    static void write(const fs::path& p, const std::vector<uint8_t>& bytes) {
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static std::vector<uint8_t> read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static Json to_file(const fs::path& src, const fs::path& dst, const std::string& regions = "[]",
                        const std::string& mime = "image/png") {
        return {{"args", {{"srcPath", src.string()}, {"regionsJson", regions}, {"mime", mime}, {"dstPath", dst.string()}}}};
    }
    // Counts directory entries, used to show that no temporary file remains after a bake.
    size_t entries(const fs::path& dir) {
        return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
};

// A whole-panorama solid region with no colour, so it bakes black.
const char* kBlackBox = R"([{"lat":0,"lng":180,"widthDeg":360,"heightDeg":180,"kind":"solid","strength":1}])";

TEST_F(CacheFolder, BakesFileToFileInsideTheCacheFolder) {
    DispatchHarness h;
    const fs::path src = cache / "assets" / "pano.png", dst = cache / "assets" / "baked.png";
    Outcome o = h.call("bake_mosaics_to_file", to_file(src, dst, kBlackBox));
    ASSERT_TRUE(o.ok) << o.value.dump();
    // On success the command's value is null.
    EXPECT_TRUE(o.value.is_null());
    EXPECT_EQ(px(decode_png(read(dst)), 30, 10)[0], 0);
    // The source stays byte-for-byte unchanged when dst is a different file.
    EXPECT_EQ(read(src), source);

    // In place: the source is read whole before anything is written.
    ASSERT_TRUE(h.call("bake_mosaics_to_file", to_file(src, src, kBlackBox)).ok);
    EXPECT_EQ(px(decode_png(read(src)), 30, 10)[0], 0);
    // Only pano.png and baked.png remain.
    EXPECT_EQ(entries(cache / "assets"), 2u);  // no temporary file left beside them
}

TEST_F(CacheFolder, RefusesPathsOutsideTheCacheFolder) {
    DispatchHarness h;
    const fs::path src = cache / "assets" / "pano.png";
    write(outside / "secret.png", source);
    // cache/link points outside the cache, so paths through it resolve outside.
    fs::create_symlink(outside, cache / "link");
    struct Case {
        fs::path src, dst;
    } cases[] = {
        {outside / "secret.png", cache / "assets" / "out.png"},
        {cache / "link" / "secret.png", cache / "assets" / "out.png"},
        {cache / "assets" / ".." / ".." / ".." / "elsewhere" / "secret.png", cache / "assets" / "out.png"},
        {src, outside / "out.png"},
        {src, cache / "link" / "out.png"},
        {src, cache / "assets" / ".." / ".." / "out.png"},
        {"relative.png", cache / "assets" / "out.png"},
    };
    for (const Case& c : cases) {
        std::string message = h.error_of("bake_mosaics_to_file", to_file(c.src, c.dst));
        // Each refusal names the cache folder; the check does not say whether src or dst was
        // refused.
        EXPECT_NE(message.find("キャッシュフォルダ"), std::string::npos) << c.src << " → " << c.dst << ": " << message;
    }
    // Nothing was written at any refused destination.
    EXPECT_FALSE(fs::exists(outside / "out.png"));
    EXPECT_FALSE(fs::exists(cache / "assets" / "out.png"));
    EXPECT_FALSE(fs::exists(root / "xdg" / "out.png"));
}

TEST_F(CacheFolder, AFailureLeavesBothFilesAsTheyWere) {
    DispatchHarness h;
    const fs::path src = cache / "assets" / "pano.png", dst = cache / "assets" / "old.png";
    const std::vector<uint8_t> old = encode_rgb(make_rgb(8, 8, checker), "png");
    write(dst, old);

    const fs::path missing = cache / "assets" / "missing.png";
    // For a missing source, the read error carries the strerror text.
    EXPECT_EQ(h.error_of("bake_mosaics_to_file", to_file(missing, dst)),
              "元画像読み込み失敗 (" + missing.string() + "): No such file or directory");
    EXPECT_EQ(h.error_of("bake_mosaics_to_file", to_file(src, dst, "[", "image/png")), "regions JSON のパース失敗");
    const fs::path no_folder = cache / "assets" / "nope" / "out.png";
    // The folder of dst does not exist, so creating the temporary file fails with ENOENT.
    EXPECT_EQ(h.error_of("bake_mosaics_to_file", to_file(src, no_folder)),
              "焼き込み結果の書き込み失敗 (" + no_folder.string() + "): No such file or directory");

    // A write that fails part-way (the file-size limit stands in for a full disk).
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // The baked PNG needs more than 100 bytes, so the write fails part-way.
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string message = h.error_of("bake_mosaics_to_file", to_file(src, dst, kBlackBox));
    // Restored at once so the checks below and later tests can write normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(message.rfind("焼き込み結果の書き込み失敗 (" + dst.string() + "): ", 0), 0u) << message;

    // After every failure dst holds its old bytes and src is untouched; only pano.png and old.png
    // remain, with no temporary file.
    EXPECT_EQ(read(dst), old);
    EXPECT_EQ(read(src), source);
    EXPECT_EQ(entries(cache / "assets"), 2u);
}

}  // namespace
}  // namespace trelluna
