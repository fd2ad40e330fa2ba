// export_tour end to end through the dispatcher, with real images made in the test.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "commands/export/image_source.hpp"
#include "commands/image_ops/image_ops.hpp"
#include "commands/image_ops/test_support.hpp"
#include "common/zip/zip.hpp"

namespace trelluna {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Makes a fresh folder under /tmp from a mkdtemp template, which rewrites the trailing X
// characters in place, and removes the folder with all its contents when the object goes out of
// scope.
struct Folder {
    fs::path path;
    Folder() {
        char tmpl[] = "/tmp/export-e2e-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~Folder() { fs::remove_all(path); }
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which the
// comparisons after it then catch.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Writes the bytes unchanged, in binary mode so no line endings are translated.
void write(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

// Decodes to RGB and returns width and height; bytes that do not decode give an empty size, so the
// size check fails instead of the test crashing.
ImageSize size_of(const std::string& bytes) {
    auto img = decode_rgb(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                   bytes.size()));
    if (!img) return {};
    return {img->width(), img->height()};
}

// The format is read from the bytes, not from any name, so a .jpg name over WebP content would
// still be caught.
ImageFormat format_of(const std::string& bytes) {
    return detect_image_format(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// A source folder with three real pictures and one non-image, plus the export arguments pointing
// at them; each test builds its own, so files changed by one test never reach another.
struct Tour {
    Folder dir;
    fs::path src;
    Tour() {
        src = dir.path / "src";
        fs::create_directories(src);
        auto gradient = [](uint32_t x, uint32_t y) {
            return Rgb3{uint8_t(x * 2), uint8_t(y * 2), 128};
        };
        // Stored 200 × 100 with orientation 6: upright it is 100 × 200.
        write(src / "lobby.jpg", encode_rgb(make_rgb(200, 100, gradient), "jpeg", 6));
        // These two are stored upright, so their sizes need no turning.
        write(src / "plan.png", encode_rgb(make_rgb(160, 80, gradient), "png"));
        write(src / "roof.webp", encode_rgb(make_rgb(120, 60, gradient), "webp"));
        // Not an image: it must be copied byte for byte and get no variants.
        std::ofstream(src / "clip.mp4", std::ios::binary) << "not really a video";
    }
    Json args(const std::string& output, const std::string& format, bool zip) const {
        std::string tour =
            R"({"scenes":[{"p":"images/s_1_lobby.jpg","m":"images/s_1_mobile_lobby.jpg"},)"
            R"({"p":"images/s_2_plan.png","t":"images/s_2_thumb_plan.png"},)"
            R"({"p":"images/s_3_roof.webp"},{"v":"images/v_1_clip.mp4"}]})";
        // maxImageSize 64 and mobileImageMaxSize 32 bound the longest side: plan's 160 × 80
        // becomes 64 × 32 and 32 × 16.
        Json a = Json::parse(R"({"mode":"webserver","skinCss":"","runtimeJs":"rt",
            "htmlTemplate":"<style>{{SKIN_CSS}}</style>{{RUNTIME_TAG}}<script>{{TOUR_JSON}}</script>","threeJs":"","maxImageSize":64,
            "jpegQuality":80,"generateMobileImages":true,"mobileImageMaxSize":32,
            "panoramaAssetIds":["s_1","s_2","s_3","v_1"],"thumbnailNeededAssetIds":["s_2"]})");
        a["outputPath"] = output;
        a["tourJson"] = tour;
        a["imageFormat"] = format;
        a["zipOutput"] = zip;
        a["assetSources"] = Json::array();
        // Sources are given by path, so the export reads the files itself instead of receiving
        // Base64.
        for (auto [id, name] : {std::pair{"s_1", "lobby.jpg"}, {"s_2", "plan.png"},
                                {"s_3", "roof.webp"}, {"v_1", "clip.mp4"}})
            a["assetSources"].push_back(
                {{"id", id}, {"fileName", name}, {"sourcePath", (src / name).string()}});
        return Json{{"args", a}};
    }
};

// Folder export to JPEG: every picture is re-encoded under a .jpg name whatever its source format,
// the video is copied, and the tour follows the new names.
TEST(ExportDispatch, FolderExportWithRealImages) {
    Tour t;
    DispatchHarness h;
    fs::path out = t.dir.path / "site";
    // The returned value is the folder path exactly as given.
    Outcome o = h.call("export_tour", t.args(out.string(), "jpeg", false));
    ASSERT_TRUE(o.ok) << o.value.dump();
    EXPECT_EQ(o.value, out.string());

    // Lobby is upright 100 × 200, so its longest side 200 drops to 64, giving 32 × 64, and to 32
    // for mobile, giving 16 × 32. Plan's thumbnail keeps its own 160 × 80. Only s_2 is in
    // thumbnailNeededAssetIds, so s_1 and s_3 get no thumbnail.
    struct Expect {
        const char* file;
        ImageSize size;
    } files[] = {
        {"images/s_1_lobby.jpg", {32, 64}},        {"images/s_1_mobile_lobby.jpg", {16, 32}},
        {"images/s_2_plan.jpg", {64, 32}},         {"images/s_2_mobile_plan.jpg", {32, 16}},
        {"images/s_2_thumb_plan.jpg", {160, 80}},  {"images/s_3_roof.jpg", {64, 32}},
        {"images/s_3_mobile_roof.jpg", {32, 16}},
    };
    // Every picture output must be JPEG content at the traced size.
    for (const auto& f : files) {
        std::string bytes = read(out / f.file);
        EXPECT_EQ(format_of(bytes), ImageFormat::Jpeg) << f.file;
        EXPECT_EQ(size_of(bytes), f.size) << f.file;
    }
    // The video arrives as its source bytes and, though listed among the panoramas, gets no mobile
    // copy.
    EXPECT_EQ(read(out / "images/v_1_clip.mp4"), read(t.src / "clip.mp4"));
    EXPECT_FALSE(fs::exists(out / "images/v_1_mobile_clip.mp4"));
    std::string tour = read(out / "tour.json");
    for (const char* ref : {"images/s_2_plan.jpg", "images/s_2_thumb_plan.jpg", "images/s_3_roof.jpg",
                            "images/s_1_mobile_lobby.jpg"})
        EXPECT_NE(tour.find(ref), std::string::npos) << ref;
    // After rewriting no reference keeps the old .png or .webp extension.
    EXPECT_EQ(tour.find(".png"), std::string::npos);
    EXPECT_EQ(tour.find(".webp"), std::string::npos);
}

// With "webp" and zipOutput the command returns the archive's path, and every picture inside it,
// the JPEG source included, becomes WebP.
TEST(ExportDispatch, WebpArchiveWithRealImages) {
    Tour t;
    DispatchHarness h;
    Outcome o = h.call("export_tour", t.args((t.dir.path / "out").string(), "webp", true));
    ASSERT_TRUE(o.ok) << o.value.dump();
    auto archive = zip::Archive::open(o.value.get<std::string>());
    ASSERT_TRUE(archive);
    for (const char* name : {"images/s_1_lobby.webp", "images/s_1_mobile_lobby.webp",
                             "images/s_2_thumb_plan.webp", "images/s_3_roof.webp"}) {
        auto idx = (*archive)->find(name);
        ASSERT_TRUE(idx) << name;
        // Each entry is read with a 1 MiB limit, ample for these small pictures.
        auto bytes = (*archive)->read(*idx, 1 << 20);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(format_of(*bytes), ImageFormat::Webp) << name;
    }
    // The tour document inside the archive names the mobile variant by its new .webp name, though
    // the input tour spelled it .jpg.
    auto tour = (*archive)->read(*(*archive)->find("tour.json"), 1 << 20);
    EXPECT_NE(tour->find("images/s_1_mobile_lobby.webp"), std::string::npos);
}

// Every encoding the page may hand over re-encodes, with its mobile variant and thumbnail:
// palettes with tRNS, grey, alpha, 16-bit, interlaced, CMYK and progressive JPEG, WebP with alpha.
TEST(ExportDispatch, EveryEncodingLibvipsReads) {
    Folder dir;
    // Each picture is named by the format its bytes show, so name and content agree as they would
    // when the page hands them over.
    const std::vector<EncodedPicture> pictures = encoded_pictures();
    Json sources = Json::array(), ids = Json::array();
    std::string tour = "[";
    for (size_t i = 0; i < pictures.size(); ++i) {
        const ImageFormat f = detect_image_format(pictures[i].bytes);
        const std::string id = "p" + std::to_string(i);
        const std::string name = "pic." + std::string(f == ImageFormat::Png    ? "png"
                                                      : f == ImageFormat::Jpeg ? "jpg"
                                                                               : "webp");
        // The file on disk runs id and name together, e.g. p0pic.png, while the tour refers to
        // images/p0_pic.png: the source path plays no part in the output name.
        write(dir.path / (id + name), pictures[i].bytes);
        sources.push_back(
            {{"id", id}, {"fileName", name}, {"sourcePath", (dir.path / (id + name)).string()}});
        ids.push_back(id);
        tour += "\"images/" + id + "_" + name + "\",";
    }
    // The trailing 0 follows the last comma, so the document stays valid JSON.
    tour += "0]";
    // Each output format gets its own site folder and a fresh harness.
    for (const std::string format : {"jpeg", "webp"}) {
        SCOPED_TRACE(format);
        const fs::path out = dir.path / ("site-" + format);
        // 32 bounds the main output and 16 the mobile one; every picture is also asked for a
        // thumbnail below.
        Json args = Json::parse(
            R"({"mode":"webserver","skinCss":"","runtimeJs":"","htmlTemplate":"{{SKIN_CSS}}{{RUNTIME_TAG}}{{TOUR_JSON}}",
            "threeJs":"","maxImageSize":32,"jpegQuality":95,"generateMobileImages":true,"mobileImageMaxSize":16})");
        args["outputPath"] = out.string();
        args["tourJson"] = tour;
        args["imageFormat"] = format;
        args["assetSources"] = sources;
        args["panoramaAssetIds"] = ids;
        args["thumbnailNeededAssetIds"] = ids;
        DispatchHarness h;
        Outcome o = h.call("export_tour", {{"args", args}});
        ASSERT_TRUE(o.ok) << o.value.dump();
        const std::string ext = format == "webp" ? ".webp" : ".jpg";
        for (size_t i = 0; i < pictures.size(); ++i) {
            const std::string id = "p" + std::to_string(i);
            // The same three sizes are expected for every encoding: 32 × 16 main, 16 × 8 mobile
            // and 64 × 32 thumbnail.
            for (auto [prefix, size] :
                 {std::pair{"", ImageSize{32, 16}}, std::pair{"mobile_", ImageSize{16, 8}},
                  std::pair{"thumb_", ImageSize{64, 32}}}) {
                const std::string bytes = read(out / "images" / (id + "_" + prefix + "pic" + ext));
                EXPECT_EQ(size_of(bytes), size) << pictures[i].name << " " << prefix;
            }
            // The main output is decoded again and compared with the source picture through the
            // shared helper.
            const std::string main = read(out / "images" / (id + "_pic" + ext));
            auto img = decode_rgb(std::span<const uint8_t>(
                reinterpret_cast<const uint8_t*>(main.data()), main.size()));
            ASSERT_TRUE(img) << pictures[i].name;
            EXPECT_TRUE(shows_halves(*img, pictures[i], 8));
        }
    }
}

// One decode serves outputs asked in any order: a smaller one may start from the last reduced
// picture, a larger one never does.
TEST(ExportDispatch, OneDecodeServesOutputsInAnyOrder) {
    // Fine stripes along the top (lost in any reduced picture), a red and a blue half below.
    const auto picture = encode_rgb(make_rgb(400, 200, [](uint32_t x, uint32_t y) {
        // The top 50 rows hold stripes four pixels wide, black where x / 4 is even and white where
        // it is odd: x = 2 gives 0 (black), x = 5 gives 1 (white), the pair checked later at full
        // size.
        if (y < 50) return x / 4 % 2 ? Rgb3{255, 255, 255} : Rgb3{0, 0, 0};
        return x < 200 ? Rgb3{200, 40, 40} : Rgb3{40, 40, 200};
    }), "png");
    // One decode for the whole loop; every size below is encoded from this one object.
    auto decoded = default_image_decoder()(std::string_view(reinterpret_cast<const char*>(picture.data()), picture.size()), 0);
    ASSERT_TRUE(decoded) << decoded.error().message();
    // Sides asked in the order 300, 100, 20, 0, 150. A side of 0 keeps the full 400 × 200; after
    // the 20-pixel output, both full size and 150 are larger, so they must come from the full
    // picture and not from the last reduced one.
    for (auto [side, size] : {std::pair{300u, ImageSize{300, 150}}, std::pair{100u, ImageSize{100, 50}},
                              std::pair{20u, ImageSize{20, 10}}, std::pair{0u, ImageSize{400, 200}},
                              std::pair{150u, ImageSize{150, 75}}}) {
        auto bytes = (*decoded)->encode(side, 95, "jpeg");
        ASSERT_TRUE(bytes) << bytes.error().message();
        auto img = decode_rgb(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
        ASSERT_TRUE(img);
        EXPECT_EQ((ImageSize{img->width(), img->height()}), size) << side;
        // Samples three quarters down, below the stripes, at one eighth and seven eighths of the
        // width: the red channel must be strong on the left and the blue channel on the right at
        // every size.
        const uint8_t* left = img->row(img->height() * 3 / 4) + 3 * (img->width() / 8);
        const uint8_t* right = img->row(img->height() * 3 / 4) + 3 * (img->width() * 7 / 8);
        EXPECT_GT(left[0], 150) << side;
        EXPECT_GT(right[2], 150) << side;
        if (side == 0) {  // full size, made from the full picture: the stripes are still there
            const uint8_t* stripes = img->row(10);
            // Pixels 5 and 2 of row 10, three bytes per pixel: a white and a black stripe still
            // far apart.
            EXPECT_GT(std::abs(int(stripes[3 * 5]) - int(stripes[3 * 2])), 150);
        }
    }
    // Once told that no output will be larger than the last reduced one, the full picture goes;
    // asking for it after all is an error, not a blurred copy.
    (*decoded)->expect_at_most(150);
    // Sizes up to the promised 150 still work, and more than once.
    EXPECT_TRUE((*decoded)->encode(100, 90, "jpeg"));
    EXPECT_TRUE((*decoded)->encode(100, 90, "jpeg"));
    // 300 is above the promised 150, so it must fail with the message checked below.
    auto larger = (*decoded)->encode(300, 90, "jpeg");
    ASSERT_FALSE(larger);
    EXPECT_EQ(larger.error().message(), "the picture was already let go at a smaller size");
}

// A broken source makes the whole export fail with the asset's codec message.
TEST(ExportDispatch, UndecodableImageFailsWithItsId) {
    // The message names the asset, its file as the user named it, and the decoder's own words.
    const std::string broken_png = "\x89PNG\r\n\x1a\nbroken";
    // The expected cause comes from the same decoder on the same bytes, so the test does not
    // depend on the decoder's exact wording.
    auto decoded = default_image_decoder()(broken_png, 0);
    ASSERT_FALSE(decoded);
    std::string png_cause = decoded.error().message();
    while (!png_cause.empty() && std::isspace(static_cast<unsigned char>(png_cause.back()))) png_cause.pop_back();
    ASSERT_FALSE(png_cause.empty());
    struct Case {
        const char* file;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"plan.png", broken_png, "resize/encode failed for asset s_2 (plan.png): " + png_cause},
        {"lobby.jpg", "no picture at all",
         "resize/encode failed for asset s_1 (lobby.jpg): The image format could not be determined"},
    };
    // A fresh Tour per case, so the broken file of one case never reaches the next.
    for (const auto& c : cases) {
        Tour t;
        // Overwrites the fixture's good picture under the same name, so only that one asset fails.
        std::ofstream(t.src / c.file, std::ios::binary) << c.bytes;
        DispatchHarness h;
        EXPECT_EQ(h.error_of("export_tour", t.args((t.dir.path / "x").string(), "jpeg", false)), c.message);
    }
}

}  // namespace
}  // namespace trelluna
