/*
 * Unit tests for the filters: kernel sizes and normalisation, pixelate cell layout and truncated
 * means, and the blur checked against a direct two-dimensional sum over the same crop. They also
 * cover colour parsing and a row pass that writes only the covered pixels of known kinds. The
 * synthetic images encode coordinates in their pixel values, so the expected means can be worked
 * out by hand.
 */
#include "commands/mosaic_bake/filters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "commands/image_ops/test_support.hpp"

namespace trelluna {
namespace {

using testing_support::make_rgb;
using testing_support::px;

// Builds a region of the given kind at lat 0 and lng 180, with a 360 × 180 degree extent; all
// other fields keep their defaults.
Region kind_region(const std::string& kind, double strength) {
    Region r;
    r.lat = 0, r.lng = 180, r.width_deg = 360, r.height_deg = 180;
    r.kind = kind;
    r.strength = strength;
    return r;
}

TEST(GaussianKernel, SizesGrowWithSigmaAndWeightsSumToOne) {
    struct Case {
        float sigma;
        size_t n;
    } cases[] = {{0, 3}, {0.8f, 3}, {1, 5}, {2, 11}, {4, 25}, {8, 51}, {16, 105}, {40, 265}};
    for (const Case& c : cases) {
        auto k = gaussian_kernel(c.sigma);
        EXPECT_EQ(k.size(), c.n) << c.sigma;
        EXPECT_NEAR(std::accumulate(k.begin(), k.end(), 0.0), 1.0, 1e-5);
        // Equal end weights show that the kernel is symmetric about its centre tap.
        EXPECT_FLOAT_EQ(k.front(), k.back());
    }
}

TEST(PixelatePatch, CellsTileTheBoxFromItsCornerWithTruncatedMeans) {
    // Red is the column, green the row: a cell's means are its middle coordinates, truncated.
    RgbImage img = make_rgb(100, 60, [](uint32_t x, uint32_t y) { return Rgb{uint8_t(x), uint8_t(y), 9}; });
    // Covers columns 10–49 and rows 5–24 of the image.
    PixelBox box{10, 50, 5, 25};  // 40 × 20
    auto patch = build_region_patch(img, kind_region("pixelate", 16), box);
    ASSERT_TRUE(patch);
    ASSERT_EQ(patch->width, 40u);
    ASSERT_EQ(patch->height, 20u);
    struct Cell {
        uint32_t i, j;
        uint8_t r, g;
    } cells[] = {
        {0, 0, 17, 12}, {15, 15, 17, 12},  // columns 10–25, rows 5–20: means 17.5 and 12.5
        {16, 0, 33, 12}, {31, 0, 33, 12},  // second column of cells
        {32, 0, 45, 12}, {39, 19, 45, 22}, // last column is 8 wide (42–49), last row 4 high (21–24)
        {0, 16, 17, 22},
    };
    for (const Cell& c : cells) {
        EXPECT_EQ(patch->pixel(c.i, c.j)[0], c.r) << c.i << "," << c.j;
        EXPECT_EQ(patch->pixel(c.i, c.j)[1], c.g) << c.i << "," << c.j;
    }

    RgbImage pair = make_rgb(2, 1, [](uint32_t x, uint32_t) { return Rgb{uint8_t(10 + x), 0, 0}; });
    // Two pixels with red 10 and 11 average 10.5, which truncates to 10.
    EXPECT_EQ(build_region_patch(pair, kind_region("pixelate", 2), {0, 2, 0, 1})->pixel(0, 0)[0], 10);

    // Strengths below one pixel leave the picture as it is; 2.5 rounds to cells of 3; a strength
    // beyond the box makes one cell; a huge one too.
    for (double s : {0.4, 0.0, -5.0}) {
        auto p = build_region_patch(img, kind_region("pixelate", s), box);
        // With cells of one pixel, patch (7, 3) is image (17, 8), unchanged.
        EXPECT_EQ(p->pixel(7, 3)[0], px(img, 17, 8)[0]) << s;
        EXPECT_EQ(p->pixel(7, 3)[1], px(img, 17, 8)[1]) << s;
    }
    auto three = build_region_patch(img, kind_region("pixelate", 2.5), box);
    // With cells of 3, columns 10–12 average 11 and columns 13–15 average 14.
    EXPECT_EQ(three->pixel(0, 0)[0], 11);
    EXPECT_EQ(three->pixel(3, 0)[0], 14);
    for (double s : {1000.0, 1e300, std::numeric_limits<double>::infinity()}) {
        auto one = build_region_patch(img, kind_region("pixelate", s), box);
        EXPECT_EQ(one->pixel(0, 0)[0], 29) << s;  // mean of columns 10–49
        // Green is the mean of rows 5 … 24, which is 14.5, truncated to 14.
        EXPECT_EQ(one->pixel(39, 19)[1], 14) << s;
    }
}

// Separable Gaussian written plainly: each output pixel sums its own neighbours, clamped to the
// margin crop.
uint8_t reference_blur(const RgbImage& img, const PixelBox& box, float sigma, uint32_t x, uint32_t y, int ch) {
    // Uses the same kernel and margin as blur_patch, but every output pixel sums its n × n
    // neighbourhood directly, with rows and columns each clamped into the crop.
    auto k = gaussian_kernel(sigma);
    int half = int(k.size() / 2);
    uint32_t m = uint32_t(std::ceil(sigma * 3.0f));
    int left = box.px0 < m ? 0 : int(box.px0 - m), top = box.py0 < m ? 0 : int(box.py0 - m);
    int right = int(std::min(img.width(), box.px1 + m)), bottom = int(std::min(img.height(), box.py1 + m));
    float sum = 0;
    for (int a = -half; a <= half; ++a) {
        int yy = std::clamp(int(y) + a, top, bottom - 1);
        float row = 0;
        for (int b = -half; b <= half; ++b) {
            int xx = std::clamp(int(x) + b, left, right - 1);
            row += k[b + half] * px(img, uint32_t(xx), uint32_t(yy))[ch];
        }
        sum += k[a + half] * row;
    }
    // Rounded and clamped as in the filter, so only float rounding can differ.
    return uint8_t(std::clamp(std::round(sum), 0.0f, 255.0f));
}

TEST(BlurPatch, MatchesAPlainGaussianOverTheMarginCrop) {
    RgbImage img = make_rgb(90, 50, [](uint32_t x, uint32_t y) {
        // Every channel varies with the coordinates, so a wrong offset or a swapped axis would
        // show.
        return Rgb{uint8_t((x * 37 + y * 11) % 256), uint8_t((x * x + y) % 256), uint8_t(y * 5)};
    });
    struct Case {
        PixelBox box;
        float sigma;
    } cases[] = {{{20, 60, 10, 40}, 2}, {{0, 30, 0, 12}, 4}, {{50, 90, 30, 50}, 0}, {{30, 40, 20, 30}, 16}};
    for (const Case& c : cases) {
        auto patch = build_region_patch(img, kind_region("blur", c.sigma), c.box);
        ASSERT_TRUE(patch);
        int worst = 0;
        for (uint32_t y = c.box.py0; y < c.box.py1; ++y)
            for (uint32_t x = c.box.px0; x < c.box.px1; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    worst = std::max(worst, std::abs(int(patch->pixel(x - c.box.px0, y - c.box.py0)[ch]) -
                                                     int(reference_blur(img, c.box, c.sigma, x, y, ch))));
        EXPECT_LE(worst, 1) << "sigma " << c.sigma;  // float summation order only
    }
    // Hostile strengths end normally: huge ones are bounded, tiny ones give the slight blur.
    for (double s : {1e30, std::numeric_limits<double>::infinity(), 1e-300})
        EXPECT_TRUE(build_region_patch(img, kind_region("blur", s), {40, 50, 20, 30})) << s;
}

TEST(SolidColour, ParsesSixHexDigitsElseBlack) {
    struct Case {
        std::optional<std::string> text;
        Rgb want;
    } cases[] = {
        {"#ff0000", {255, 0, 0}},  {"ff0000", {255, 0, 0}},   {"##ff0000", {255, 0, 0}},
        {"#ff000080", {255, 0, 0}}, {"#12Ab9f", {0x12, 0xAB, 0x9F}}, {"#fff", {0, 0, 0}},
        {"#12345", {0, 0, 0}},     {"#gg0000", {0, 0, 0}},    {"#ff00é0", {0, 0, 0}},
        {std::nullopt, {0, 0, 0}}, {"", {0, 0, 0}},
    };
    // The cases cover leading '#' counts, digits past six, mixed case, short and non-hex text, a
    // non-ASCII character, and absent and empty input.
    for (const Case& c : cases) EXPECT_EQ(parse_solid_color(c.text), c.want) << c.text.value_or("<absent>");
}

TEST(RowPass, WritesOnlyCoveredPixelsOfKnownKinds) {
    const Rgb grey{100, 100, 100};
    auto fresh = [&] { return make_rgb(360, 180, [&](uint32_t, uint32_t) { return grey; }); };

    // A solid region with a view colours only what the view covers inside its box.
    RgbImage img = fresh();
    Region solid = kind_region("solid", 0);
    // An identity 4 × 4 matrix with a unit shape; the expected coverage comes from
    // region_mask_contains rather than a hand-worked shape.
    solid.view = CapturedView{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {}};
    solid.view->shape.x0 = 0, solid.view->shape.x1 = 1, solid.view->shape.y0 = 0, solid.view->shape.y1 = 1;
    PixelBox box = region_pixel_box(solid, 360, 180);
    bake_region_rows(img, solid, box, {255, 0, 0}, nullptr);
    // Samples every 7th pixel in both directions across the whole image.
    for (uint32_t y = 0; y < 180; y += 7)
        for (uint32_t x = 0; x < 360; x += 7) {
            bool want = region_mask_contains(solid, 360, 180, x, y);
            EXPECT_EQ(px(img, x, y)[0], want ? 255 : 100) << x << "," << y;
        }

    // Kind matching is exact, so a capitalised, unknown or empty kind gets no patch, and the row
    // pass leaves the centre pixel grey.
    for (const char* kind : {"Blur", "mosaic", ""}) {
        RgbImage same = fresh();
        Region r = kind_region(kind, 8);
        PixelBox b = region_pixel_box(r, 360, 180);
        auto patch = build_region_patch(same, r, b);
        EXPECT_FALSE(patch);
        bake_region_rows(same, r, b, {255, 0, 0}, nullptr);
        EXPECT_EQ(px(same, 180, 90)[0], 100) << kind;
    }
}

}  // namespace
}  // namespace trelluna
