// The mosaic region list as the bake reads it, and the geometry of one region on an
// equirectangular image: its pixel box and which pixels of the box it covers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace trelluna {

struct LatLng {
    double lat = 0;
    double lng = 0;
};

struct NdcPoint {
    double x = 0;
    double y = 0;
};

// The outline drawn on screen, in normalised device coordinates of the captured matrix.
struct ViewShape {
    enum class Type { Rect, Poly } type = Type::Rect;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // Rect
    std::vector<NdcPoint> points;           // Poly
};

struct CapturedView {
    std::vector<double> matrix;  // 4×4 view-projection, column order; fewer than 16 covers nothing
    ViewShape shape;
};

struct Region {
    double lat = 0;
    double lng = 0;
    double width_deg = 0;
    double height_deg = 0;
    std::string kind;  // "blur", "pixelate", "solid"; anything else changes nothing
    double strength = 0;
    std::optional<std::string> color;
    std::optional<std::string> shape;
    std::optional<std::vector<LatLng>> points;
    std::optional<CapturedView> view;
};

// Blur strengths are bounded here: a larger σ only costs time, the box is flat long before.
inline constexpr float kMaxBlurSigma = 100.0f;

// Exactly one JSON array of regions, white space around it allowed. A key given twice, a missing
// required field, a wrong JSON type, or a blur strength that cannot form a Gaussian (negative)
// fails the whole list. Unknown keys are ignored; an optional field given as null is absent.
Result<std::vector<Region>> parse_regions_json(std::string_view text);

// Half-open bounds [px0, px1) × [py0, py1) within the image.
struct PixelBox {
    uint32_t px0 = 0, px1 = 0, py0 = 0, py1 = 0;
    bool empty() const { return px1 <= px0 || py1 <= py0; }
    uint32_t width() const { return empty() ? 0 : px1 - px0; }
    uint32_t height() const { return empty() ? 0 : py1 - py0; }
    bool operator==(const PixelBox&) const = default;
};

// True when the box crosses longitude 0/360, the image's left and right edge.
bool region_crosses_seam(const Region& region);

PixelBox region_pixel_box(const Region& region, uint32_t width, uint32_t height);

// The outline's vertices in pixel coordinates, in order, not clamped to the image.
std::vector<NdcPoint> latlng_to_pixel(const std::vector<LatLng>& points, uint32_t width,
                                      uint32_t height);

// The even-odd rule for the point (px, py) and the polygon's vertices in order.
bool polygon_contains(const std::vector<NdcPoint>& polygon, double px, double py);

// Which pixels of a region's box it covers, prepared once per region and read concurrently by
// the row pass. A captured view alone decides where present; else a polygon outline; else the
// whole box. A region without a view whose box crosses the seam covers only its own columns on
// both sides of the seam.
class RegionMask {
public:
    RegionMask(const Region& region, uint32_t width, uint32_t height, const PixelBox& box);

    bool contains(uint32_t x, uint32_t y) const;
    // Coverage of row y over the box's columns: covered[i] for column px0 + i.
    void cover_row(uint32_t y, uint8_t* covered) const;
    // Every pixel of the box is covered: the row pass may copy whole rows.
    bool covers_whole_box() const { return mode_ == Mode::WholeBox && !seam_band_; }

private:
    enum class Mode { Nothing, WholeBox, View, Polygon };
    bool column_in_band(uint32_t x, double* shifted_centre) const;
    bool view_covers(double sin_t, double cos_t, double cos_p, double sin_p) const;
    bool row_trig(uint32_t y, double& sin_t, double& cos_t) const;

    const Region& region_;
    uint32_t width_, height_;
    PixelBox box_;
    Mode mode_ = Mode::WholeBox;
    bool seam_band_ = false;   // limit to the region's own columns, wrapped around the seam
    double band_lo_ = 0, band_hi_ = 0;
    std::vector<NdcPoint> polygon_;
    std::vector<double> cos_phi_, sin_phi_;  // per box column, for the view test
};

// The pure per-pixel test: true when the region covers pixel (x, y) of its box.
bool region_mask_contains(const Region& region, uint32_t width, uint32_t height, uint32_t x,
                          uint32_t y);

}  // namespace trelluna
