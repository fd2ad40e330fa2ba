/*
 * Checks the region geometry and the parser against worked numbers. Pixel boxes are compared with
 * expected bounds, including infinite, NaN and huge inputs. Masks are checked by counting covered
 * pixels over the box and probing single pixels, for outlines, captured views, seam bands and a
 * shared fixture file. The parser is given one list it must accept and a set of lists it must
 * reject whole.
 */
#include "commands/mosaic_bake/regions.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>

namespace trelluna {
namespace {

// A plain box region. Solid kind with no shape, outline or view, so its mask is WholeBox unless it
// crosses the seam.
Region box_region(double lat, double lng, double w, double h) {
    Region r;
    r.lat = lat, r.lng = lng, r.width_deg = w, r.height_deg = h;
    r.kind = "solid";
    return r;
}

// Only pixels inside the region's box are probed, so the count never includes pixels that contains
// would accept outside it.
size_t covered_count(const Region& r, uint32_t W, uint32_t H) {
    PixelBox b = region_pixel_box(r, W, H);
    RegionMask mask(r, W, H, b);
    size_t n = 0;
    for (uint32_t y = b.py0; y < b.py1; ++y)
        for (uint32_t x = b.px0; x < b.px1; ++x) n += mask.contains(x, y);
    return n;
}

// Take 360×180 with lat 0, lng 15 and a 10 by 20 degree box: u = 15/360 and half width 5/360 give
// columns 10 to 20, and v = 0.5 with half height 20/360 gives rows 80 to 100. For the hostile
// cases, infinite lat makes v -inf, so both rows clamp to 0. Infinite or NaN lng wraps to NaN, so
// both columns are 0. Lat -1e300 puts both row bounds past 180.
TEST(RegionPixelBox, Table) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        uint32_t W, H;
        Region r;
        PixelBox want;
    } cases[] = {
        {4096, 2048, box_region(0, 180, 90, 45), {1536, 2560, 768, 1280}},
        {4096, 2048, box_region(0, -90, 90, 45), {2560, 3584, 768, 1280}},
        {4096, 2048, box_region(0, 0, 1, 45), {0, 4096, 768, 1280}},     // crosses the seam
        {4096, 2048, box_region(0, 359, 4, 45), {0, 4096, 768, 1280}},   // crosses the seam
        {4096, 2048, box_region(0, 180, 360, 45), {0, 4096, 768, 1280}},
        {4096, 2048, box_region(0, 180, 500, 45), {0, 4096, 768, 1280}},
        {4096, 2048, box_region(80, 180, 90, 40), {1536, 2560, 0, 341}},  // clamped at the top
        {360, 180, box_region(0, 15, 10, 20), {10, 20, 80, 100}},
        {3600, 1800, box_region(0, 90, 36, 18), {720, 1080, 810, 990}},
        {360, 180, box_region(-90, 180, 10, 20), {175, 185, 170, 180}},
        // Degenerate and hostile numbers never give a box outside the image.
        {360, 180, box_region(inf, 180, 10, 10), {175, 185, 0, 0}},
        {360, 180, box_region(0, inf, 10, 10), {0, 0, 85, 95}},
        {360, 180, box_region(0, nan, 10, 10), {0, 0, 85, 95}},
        {360, 180, box_region(0, 180, -10, 10), {185, 175, 85, 95}},
        {360, 180, box_region(-1e300, 180, 10, 1e300), {175, 185, 180, 180}},
        {360, 180, box_region(0, 180, inf, inf), {0, 360, 0, 180}},
    };
    for (const Case& c : cases) {
        PixelBox b = region_pixel_box(c.r, c.W, c.H);
        EXPECT_EQ(b, c.want) << "lat " << c.r.lat << " lng " << c.r.lng << " w " << c.r.width_deg
                             << " h " << c.r.height_deg << " → " << b.px0 << "," << b.px1 << ","
                             << b.py0 << "," << b.py1;
    }
    // A zero width gives px0 == px1 and a zero height gives py0 == py1; either makes the box
    // empty.
    EXPECT_TRUE(region_pixel_box(box_region(0, 180, 0, 45), 4096, 2048).empty());
    EXPECT_TRUE(region_pixel_box(box_region(0, 180, 90, 0), 4096, 2048).empty());
}

CapturedView view(std::vector<double> m, ViewShape s) { return CapturedView{std::move(m), std::move(s)}; }
// Column order. With this matrix the clip coordinates equal the direction and w is 1.
std::vector<double> identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
ViewShape rect(double x0, double x1, double y0, double y1) {
    ViewShape s;
    s.type = ViewShape::Type::Rect;
    s.x0 = x0, s.x1 = x1, s.y0 = y0, s.y1 = y1;
    return s;
}

TEST(RegionMask, ViewsOutlinesAndPrecedence) {
    const uint32_t W = 360, H = 180;
    Region outline = box_region(0, 15, 10, 20);
    outline.shape = "polygon";
    outline.points = std::vector<LatLng>{{10, 10}, {10, 20}, {-10, 20}, {-10, 10}};
    // The outline covers lng 10 to 20 and lat -10 to 10, exactly the box: 10 columns by 20 rows.
    EXPECT_EQ(covered_count(outline, W, H), 200u);  // the outline is the box: all of it

    Region triangle = outline;
    triangle.points = std::vector<LatLng>{{10, 10}, {10, 20}, {-10, 20}};
    // The diagonal splits the 200-pixel box, so about 100 pixels are expected; the bounds allow
    // for edge pixels.
    size_t half = covered_count(triangle, W, H);
    EXPECT_GT(half, 80u);
    EXPECT_LT(half, 120u);

    Region two_points = outline;
    two_points.points = std::vector<LatLng>{{10, 10}, {10, 20}};
    // has_outline needs three points and the exact name "polygon", so both of these fall back to
    // the whole box.
    EXPECT_EQ(covered_count(two_points, W, H), 200u);
    Region capital = outline;
    capital.shape = "Polygon";
    capital.points = triangle.points;
    EXPECT_EQ(covered_count(capital, W, H), 200u);

    // A view alone decides: the identity with the whole NDC square covers the whole box…
    Region whole = box_region(0, 180, 90, 45);
    whole.view = view(identity(), rect(-1, 1, -1, 1));
    whole.shape = "polygon";
    whole.points = triangle.points;
    // With the identity, X and Y are direction components within [-1, 1], and the rect bounds are
    // inclusive, so all 90×45 pixels count. The triangle outline is ignored.
    EXPECT_EQ(covered_count(whole, W, H), 90u * 45u);

    // …and x, y in [0, 1] over the whole image is the northern half within 90° of longitude 0.
    Region quarter = box_region(0, 180, 360, 180);
    quarter.view = view(identity(), rect(0, 1, 0, 1));
    // Column 300 has centre 300.5, which maps to -59.5° with positive cosine, so X ≥ 0. Column 180
    // maps to -179.5° and gives X < 0. Row 100 lies below the equator, where dy < 0. Columns 0-89
    // and 270-359 by rows 0-89 give 180×90.
    EXPECT_TRUE(region_mask_contains(quarter, W, H, 10, 10));
    EXPECT_TRUE(region_mask_contains(quarter, W, H, 300, 10));
    EXPECT_FALSE(region_mask_contains(quarter, W, H, 180, 10));
    EXPECT_FALSE(region_mask_contains(quarter, W, H, 10, 100));
    EXPECT_EQ(covered_count(quarter, W, H), 180u * 90u);

    auto behind = identity();
    behind[15] = -1;  // fourth row (0, 0, 0, -1): every direction behind the camera
    Region none = whole;
    none.view = view(behind, rect(-1, 1, -1, 1));
    EXPECT_EQ(covered_count(none, W, H), 0u);
    // Fifteen entries fail the 16-entry check, and a two-point poly fails the three-point check.
    // Either way the mask covers nothing rather than falling back to the box.
    auto fifteen = identity();
    fifteen.pop_back();
    none.view = view(fifteen, rect(-1, 1, -1, 1));
    EXPECT_EQ(covered_count(none, W, H), 0u);
    ViewShape two;
    two.type = ViewShape::Type::Poly;
    two.points = {{0, 0}, {1, 1}};
    none.view = view(identity(), two);
    EXPECT_EQ(covered_count(none, W, H), 0u);

    // Inside the box, the view's own polygon by the even-odd rule.
    ViewShape tri;
    tri.type = ViewShape::Type::Poly;
    tri.points = {{-1, -1}, {1, -1}, {-1, 1}};
    Region poly = box_region(0, 180, 360, 180);
    poly.view = view(identity(), tri);
    // X = sin(90.5°)·cos(-179.5°) ≈ -0.99992, just inside the triangle's left edge at x = -1.
    EXPECT_TRUE(region_mask_contains(poly, W, H, 180, 90));  // direction (-1, 0, 0): X = -1, Y ≈ 0
}

TEST(RegionMask, WithoutAViewASeamRegionKeepsToItsOwnColumns) {
    const uint32_t W = 360, H = 180;
    Region band = box_region(0, 0, 20, 10);
    PixelBox b = region_pixel_box(band, W, H);
    // Lng 0 with width 20 crosses the seam, so the box takes every column. The band is -10 to 10,
    // so columns 350-359 shift to -10..-1 and 20 columns by 10 rows are covered.
    ASSERT_EQ(b, (PixelBox{0, 360, 85, 95}));
    RegionMask mask(band, W, H, b);
    for (uint32_t x : {0u, 5u, 9u, 350u, 355u, 359u}) EXPECT_TRUE(mask.contains(x, 90)) << x;
    for (uint32_t x : {10u, 100u, 180u, 349u}) EXPECT_FALSE(mask.contains(x, 90)) << x;
    EXPECT_EQ(covered_count(band, W, H), 200u);

    // Wrapped lng 359 with width 12 gives band 353 to 365. The vertices unwrap to columns 355 and
    // 365. x = 4 shifts to 364 and lies inside, 352 falls below the band, and 6 shifts to 366
    // beyond it.
    Region outline = box_region(0, -1, 12, 10);
    outline.shape = "polygon";
    outline.points = std::vector<LatLng>{{5, -5}, {5, 5}, {-5, 5}, {-5, -5}};
    RegionMask m2(outline, W, H, region_pixel_box(outline, W, H));
    EXPECT_TRUE(m2.contains(0, 90));
    EXPECT_TRUE(m2.contains(4, 90));
    EXPECT_TRUE(m2.contains(356, 90));
    EXPECT_FALSE(m2.contains(180, 90));
    EXPECT_FALSE(m2.contains(6, 90));
    EXPECT_FALSE(m2.contains(352, 90));

    // A pole region spans every column.
    Region pole = box_region(90, 0, 360, 20);
    // The band runs from -180 to 180, which spans the full 360 columns, so the mask stays
    // WholeBox: 360 columns by rows 0 to 10.
    EXPECT_EQ(covered_count(pole, W, H), 360u * 10u);
}

// The same cases the editor's canvas readers are checked against.
TEST(RegionMask, SharedViewlessCases) {
    std::ifstream in(TRELLUNA_SOURCE_DIR "/tests/fixtures/mosaic-regions.json");
    ASSERT_TRUE(in.good());
    nlohmann::json doc = nlohmann::json::parse(in);
    const uint32_t W = doc["width"], H = doc["height"];
    ASSERT_FALSE(doc["cases"].empty());
    for (const auto& c : doc["cases"]) {
        nlohmann::json r = c["region"];
        // The fixture regions omit kind and strength, which the parser requires, so fixed values
        // are filled in before parsing.
        r["kind"] = "solid";
        r["strength"] = 16;
        auto parsed = parse_regions_json(nlohmann::json::array({r}).dump());
        ASSERT_TRUE(parsed.ok()) << c["name"];
        const Region& region = (*parsed)[0];
        const std::string name = c["name"];
        EXPECT_EQ(covered_count(region, W, H), c["covered"].get<size_t>()) << name;
        PixelBox b = region_pixel_box(region, W, H);
        RegionMask mask(region, W, H, b);
        auto covers = [&](uint32_t x, uint32_t y) {
            // The box test is added because contains does not check the box's bounds in WholeBox
            // mode.
            return x >= b.px0 && x < b.px1 && y >= b.py0 && y < b.py1 && mask.contains(x, y);
        };
        for (const auto& p : c["inside"]) EXPECT_TRUE(covers(p[0], p[1])) << name << " " << p;
        for (const auto& p : c["outside"]) EXPECT_FALSE(covers(p[0], p[1])) << name << " " << p;
    }
}

// The unknown "id" key is ignored and the null color reads as absent. The last record's empty
// matrix and one-point poly pass parsing; only RegionMask treats them as covering nothing.
TEST(ParseRegions, AcceptsTheEditorsRecords) {
    auto r = parse_regions_json(R"(  [
      {"id":"m_1","lat":1,"lng":-2.5,"widthDeg":10,"heightDeg":5,"kind":"pixelate","strength":16},
      {"lat":0,"lng":0,"widthDeg":1,"heightDeg":1,"kind":"solid","strength":4,"color":null,
       "shape":"polygon","points":[{"lat":1,"lng":2},{"lat":3,"lng":4},{"lat":5,"lng":6}],
       "view":{"shape":{"x0":-1,"y0":-1,"x1":1,"y1":1,"type":"rect"},"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]}},
      {"lat":0,"lng":0,"widthDeg":1,"heightDeg":1,"kind":"blur","strength":2,
       "view":{"matrix":[],"shape":{"points":[{"x":0,"y":0}],"type":"poly"}}}
    ]  )");
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 3u);
    EXPECT_EQ((*r)[0].lng, -2.5);
    EXPECT_FALSE((*r)[1].color.has_value());
    EXPECT_EQ((*r)[1].points->size(), 3u);
    EXPECT_EQ((*r)[1].view->matrix.size(), 16u);
    EXPECT_EQ((*r)[2].view->shape.type, ViewShape::Type::Poly);
    EXPECT_TRUE(parse_regions_json("[]").ok());
}

TEST(ParseRegions, RejectsTheWholeListOnAnyFault) {
    const char* base = R"("lat":0,"lng":0,"widthDeg":1,"heightDeg":1)";
    // Wraps the four required geometry fields plus rest into a one-region list, so each entry
    // below differs in a single fault.
    auto region = [&](const std::string& rest) { return "[{" + std::string(base) + rest + "}]"; };
    const std::string bad[] = {
        "",
        "{}",
        R"({"lat":0})",
        "[] []",
        "[],",
        "[1]",
        region(R"(,"kind":"solid")"),                       // strength is required even for solid
        region(R"(,"kind":"solid","strength":null)"),
        region(R"(,"kind":"solid","strength":"4")"),
        region(R"(,"kind":"solid","strength":4,"lat":2)"),  // a key given twice
        region(R"(,"kind":3,"strength":4)"),
        region(R"(,"kind":"solid","strength":4,"color":5)"),
        region(R"(,"kind":"solid","strength":4,"points":[{"lat":1}])"),
        region(R"(,"kind":"solid","strength":4,"view":{"matrix":[1],"shape":{"type":"circle"}})"),
        region(R"(,"kind":"solid","strength":4,"view":{"matrix":[1],"shape":{"x0":0}})"),
        region(R"(,"kind":"solid","strength":4,"view":{"matrix":["1"],"shape":{"type":"poly","points":[]}})"),
        region(R"(,"kind":"solid","strength":4,"view":{"matrix":[],"shape":{"type":"poly","points":[],"type":"rect"}})"),
        region(R"(,"kind":"blur","strength":-1)"),
    };
    // Among the entries, the duplicate "type" is caught inside the nested shape object, which has
    // its own key set, and "[] []" fails as trailing content after a complete value.
    for (const std::string& text : bad) EXPECT_FALSE(parse_regions_json(text).ok()) << text;
}

}  // namespace
}  // namespace trelluna
