/*
 * Reads the region list from JSON into Region records and maps each region onto an equirectangular
 * image of a given width and height. parse_regions_json validates the document through small field
 * readers that throw BadRegion, and turns any thrown exception into an Error result, so a single
 * fault rejects the whole list. region_pixel_box gives the clamped pixel rectangle. RegionMask is
 * then built from a region, the image size and that box; its constructor picks a mode once, and
 * contains and cover_row read only that prepared state. A RegionMask holds a reference to its
 * Region, so the region must outlive the mask.
 */
#include "commands/mosaic_bake/regions.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>
#include <stdexcept>

namespace trelluna {

namespace {

using nlohmann::json;

struct BadRegion : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void bad(const std::string& what) { throw BadRegion(what); }

// An absent key and an explicit null are treated alike: a throw when required, nullptr otherwise.
// Callers check the JSON type themselves afterwards.
const json* member(const json& obj, const char* key, bool required) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) bad(std::string("missing field ") + key);
        return nullptr;
    }
    if (it->is_null()) {
        if (required) bad(std::string("null for required field ") + key);
        return nullptr;
    }
    return &*it;
}

const json& object_at(const json& v, const char* what) {
    if (!v.is_object()) bad(std::string(what) + " is not an object");
    return v;
}

double number(const json& obj, const char* key) {
    const json* v = member(obj, key, true);
    if (!v->is_number()) bad(std::string(key) + " is not a number");
    return v->get<double>();
}

std::optional<std::string> optional_text(const json& obj, const char* key) {
    const json* v = member(obj, key, false);
    if (!v) return std::nullopt;
    if (!v->is_string()) bad(std::string(key) + " is not a string");
    return v->get<std::string>();
}

std::string text(const json& obj, const char* key) {
    const json* v = member(obj, key, true);
    if (!v->is_string()) bad(std::string(key) + " is not a string");
    return v->get<std::string>();
}

const json& array(const json& obj, const char* key) {
    const json* v = member(obj, key, true);
    if (!v->is_array()) bad(std::string(key) + " is not an array");
    return *v;
}

// A poly's points array may be empty or short here; RegionMask applies the three-point rule later.
// Any type other than "rect" or "poly" throws.
ViewShape read_shape(const json& v) {
    const json& obj = object_at(v, "shape");
    ViewShape s;
    std::string type = text(obj, "type");
    if (type == "rect") {
        s.type = ViewShape::Type::Rect;
        s.x0 = number(obj, "x0");
        s.x1 = number(obj, "x1");
        s.y0 = number(obj, "y0");
        s.y1 = number(obj, "y1");
    } else if (type == "poly") {
        s.type = ViewShape::Type::Poly;
        for (const json& p : array(obj, "points")) {
            const json& pt = object_at(p, "point");
            s.points.push_back({number(pt, "x"), number(pt, "y")});
        }
    } else {
        bad("unknown shape type " + type);
    }
    return s;
}

Region read_region(const json& v) {
    const json& obj = object_at(v, "region");
    Region r;
    r.lat = number(obj, "lat");
    r.lng = number(obj, "lng");
    r.width_deg = number(obj, "widthDeg");
    r.height_deg = number(obj, "heightDeg");
    r.kind = text(obj, "kind");
    r.strength = number(obj, "strength");
    r.color = optional_text(obj, "color");
    r.shape = optional_text(obj, "shape");
    if (const json* pts = member(obj, "points", false)) {
        if (!pts->is_array()) bad("points is not an array");
        std::vector<LatLng> points;
        points.reserve(pts->size());
        for (const json& p : *pts) {
            const json& ll = object_at(p, "point");
            points.push_back({number(ll, "lat"), number(ll, "lng")});
        }
        r.points = std::move(points);
    }
    // A present view needs a matrix of numbers of any length and a required shape; the 16-entry
    // rule is applied by RegionMask, not by the parser.
    if (const json* view = member(obj, "view", false)) {
        const json& vo = object_at(*view, "view");
        CapturedView cv;
        for (const json& n : array(vo, "matrix")) {
            if (!n.is_number()) bad("matrix holds a non-number");
            cv.matrix.push_back(n.get<double>());
        }
        cv.shape = read_shape(*member(vo, "shape", true));
        r.view = std::move(cv);
    }
    // A Gaussian needs σ ≥ 0; dropping the region instead would publish what it should hide.
    if (r.kind == "blur" && !(static_cast<float>(r.strength) >= 0.0f)) bad("negative blur strength");
    return r;
}

// Maps any finite longitude into [0, 360). The first fmod gives a value in (-360, 360), adding 360
// makes it positive, and the second fmod folds it back: -90 → -90 → 270 → 270. Infinite or NaN
// input gives NaN.
double wrap_degrees(double lng) { return std::fmod(std::fmod(lng, 360.0) + 360.0, 360.0); }

// round() of a pixel bound, clamped to [0, limit]; NaN gives 0.
uint32_t clamp_bound(double v, uint32_t limit) {
    double r = std::round(v);
    if (!(r > 0)) return 0;
    if (r >= double(limit)) return limit;
    return static_cast<uint32_t>(r);
}

}  // namespace

// The text must be exactly one JSON value, so trailing content such as "[] []" fails. The
// library's parse exceptions derive from std::exception and become Error results just as BadRegion
// does.
Result<std::vector<Region>> parse_regions_json(std::string_view text) {
    try {
        // Duplicate keys are an error: track the keys of every open object.
        std::vector<std::set<std::string>> open_objects;
        // The callback runs during parsing, so a throw here aborts the parse. Returning true keeps
        // every value; the callback only checks and never filters. Each nested object gets its own
        // key set, so a parent and a child may share a key.
        auto on_event = [&](int, json::parse_event_t event, json& parsed) {
            switch (event) {
                case json::parse_event_t::object_start: open_objects.emplace_back(); break;
                case json::parse_event_t::object_end: open_objects.pop_back(); break;
                case json::parse_event_t::key:
                    if (!open_objects.back().insert(parsed.get<std::string>()).second)
                        bad("duplicate key " + parsed.get<std::string>());
                    break;
                default: break;
            }
            return true;
        };
        json doc = json::parse(text.begin(), text.end(), on_event);
        if (!doc.is_array()) bad("not an array");
        std::vector<Region> regions;
        regions.reserve(doc.size());
        for (const json& v : doc) regions.push_back(read_region(v));
        return regions;
    } catch (const std::exception& e) {
        return Error(e.what());
    }
}

// Works in fractions of the image width: u is the centre and width_deg/720 is half the width. The
// region crosses when its left edge is below 0 or its right edge is above 1. For example, lng 0
// with width 1 crosses, while lng 180 with width 360 has edges exactly 0 and 1 and does not. A NaN
// longitude makes both tests false.
bool region_crosses_seam(const Region& r) {
    double u = wrap_degrees(r.lng) / 360.0;
    return r.width_deg / 720.0 > u || u + r.width_deg / 720.0 > 1.0;
}

PixelBox region_pixel_box(const Region& r, uint32_t width, uint32_t height) {
    const double w = width, h = height;
    PixelBox box;
    if (region_crosses_seam(r)) {
        box.px0 = 0;
        box.px1 = width;
    } else {
        double u = wrap_degrees(r.lng) / 360.0;
        double hw = r.width_deg / 360.0 * 0.5;
        box.px0 = clamp_bound((u - hw) * w, width);
        box.px1 = clamp_bound((hw + u) * w, width);
    }
    // v is the centre row as a fraction from the top: lat 90 maps to 0 and lat -90 to 1. For lat
    // 0, height 45 and image height 2048, v = 0.5 and half = 0.125, giving rows 768 to 1280.
    double v = (90.0 - r.lat) / 180.0;
    double hh = r.height_deg / 180.0 * 0.5;
    box.py0 = clamp_bound((v - hh) * h, height);
    box.py1 = clamp_bound((v + hh) * h, height);
    return box;
}

std::vector<NdcPoint> latlng_to_pixel(const std::vector<LatLng>& points, uint32_t width,
                                      uint32_t height) {
    std::vector<NdcPoint> out;
    out.reserve(points.size());
    for (const LatLng& p : points)
        out.push_back({double(width) * (wrap_degrees(p.lng) / 360.0),
                       double(height) * ((90.0 - p.lat) / 180.0)});
    return out;
}

// Casts a ray to the right from (px, py) and flips inside at each edge it crosses. The straddle
// test skips edges with equal y, so the denominator is never zero. With no vertices the loop does
// not run and the result is false.
bool polygon_contains(const std::vector<NdcPoint>& poly, double px, double py) {
    bool inside = false;
    const size_t n = poly.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const NdcPoint& a = poly[i];
        const NdcPoint& b = poly[j];
        if ((py < a.y) != (py < b.y) && px < (py - a.y) * (b.x - a.x) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// With a view, the view alone decides the mode. Without one, an outline named exactly "polygon"
// with at least three points gives Polygon; otherwise the default WholeBox stays. A seam-crossing
// region without a view also gets a column band.
RegionMask::RegionMask(const Region& region, uint32_t width, uint32_t height, const PixelBox& box)
    : region_(region), width_(width), height_(height), box_(box) {
    const bool has_outline = region.shape && *region.shape == "polygon" && region.points &&
                             region.points->size() >= 3;
    if (region.view) {
        const CapturedView& v = *region.view;
        bool usable = v.matrix.size() >= 16 &&
                      (v.shape.type == ViewShape::Type::Rect || v.shape.points.size() >= 3);
        mode_ = usable ? Mode::View : Mode::Nothing;
        if (usable) {
            cos_phi_.resize(box.width());
            sin_phi_.resize(box.width());
            for (uint32_t i = 0; i < box.width(); ++i) {
                double a = (double(box.px0 + i) + 0.5) / double(width) * 360.0;
                if (a > 180.0) a -= 360.0;
                double phi = a * M_PI / 180.0;
                cos_phi_[i] = std::cos(phi);
                sin_phi_[i] = std::sin(phi);
            }
        }
        return;
    }
    if (region_crosses_seam(region)) {
        // Without a view the box spans the whole width; keep to the region's own columns.
        double u = wrap_degrees(region.lng) / 360.0;
        double hw = region.width_deg / 360.0 * 0.5;
        band_lo_ = std::round((u - hw) * width);
        band_hi_ = std::round((hw + u) * width);
        // The band bounds stay in unwrapped column units: lng 0 with width 20 on 360 columns gives
        // -10 and 10. A band as wide as the image needs no limit; a pole region of width 360 gives
        // -180 to 180 and stays WholeBox. Zero, negative or NaN widths leave the band empty, so
        // the mask covers nothing.
        seam_band_ = !(band_hi_ - band_lo_ >= double(width));
        if (!(band_hi_ > band_lo_)) mode_ = Mode::Nothing;
    }
    if (mode_ == Mode::Nothing) return;
    if (has_outline) {
        mode_ = Mode::Polygon;
        if (seam_band_) {
            // Unwrap the vertices around the region's centre so the outline stays in one piece.
            double centre = wrap_degrees(region.lng);
            for (const LatLng& p : *region.points) {
                // d is the vertex's offset from the centre, folded into [-180, 180]. With centre
                // 359 and a vertex at 5, d = -354 + 360 = 6, which gives pixel column 365, the
                // same unwrapped column that column_in_band reports.
                double d = wrap_degrees(p.lng) - centre;
                if (d > 180.0) d -= 360.0;
                if (d < -180.0) d += 360.0;
                polygon_.push_back({double(width) * ((centre + d) / 360.0),
                                    double(height) * ((90.0 - p.lat) / 180.0)});
            }
        } else {
            polygon_ = latlng_to_pixel(*region.points, width, height);
        }
    }
}

// Inside a seam band, the column is tried at its own position and shifted one image width each
// way. The first position inside [band_lo_, band_hi_) supplies a centre in polygon_'s units. With
// band -10..10 on 360 columns, x = 355 shifts to -5 and passes, while x = 10 fails all three
// tries.
bool RegionMask::column_in_band(uint32_t x, double* shifted_centre) const {
    if (!seam_band_) {
        *shifted_centre = double(x) + 0.5;
        return true;
    }
    for (int k = -1; k <= 1; ++k) {
        double col = double(x) + double(k) * double(width_);
        if (col >= band_lo_ && col < band_hi_) {
            *shifted_centre = col + 0.5;
            return true;
        }
    }
    return false;
}

// theta is the row centre's polar angle from the upward axis: 0 at the top row and π at the
// bottom. The -90 and +90 cancel each other.
bool RegionMask::row_trig(uint32_t y, double& sin_t, double& cos_t) const {
    double t = (double(y) + 0.5) / double(height_) * 180.0;
    double theta = ((t - 90.0) + 90.0) * M_PI / 180.0;
    sin_t = std::sin(theta);
    cos_t = std::cos(theta);
    return true;
}

// The direction has y up. (dx, dy, dz, 1) is multiplied by the column-order matrix and divided by
// w. Any w ≤ 0 lies behind the camera and is never covered. Rect bounds are inclusive, and a poly
// uses the even-odd rule.
bool RegionMask::view_covers(double sin_t, double cos_t, double cos_p, double sin_p) const {
    const double* m = region_.view->matrix.data();
    const double dx = sin_t * cos_p, dy = cos_t, dz = sin_t * sin_p;
    const double cw = ((m[3] * dx + m[7] * dy) + m[11] * dz) + m[15];
    if (cw <= 0) return false;
    const double cx = ((m[0] * dx + m[4] * dy) + m[8] * dz) + m[12];
    const double cy = ((m[1] * dx + m[5] * dy) + m[9] * dz) + m[13];
    const double X = cx / cw, Y = cy / cw;
    const ViewShape& s = region_.view->shape;
    if (s.type == ViewShape::Type::Rect) return s.x0 <= X && X <= s.x1 && s.y0 <= Y && Y <= s.y1;
    return polygon_contains(s.points, X, Y);
}

// In View mode, a column outside the box computes its angle directly instead of using the cache.
// WholeBox and Polygon do not test the box bounds: a WholeBox region away from the seam answers
// true at any pixel, so callers must keep x and y within the box.
bool RegionMask::contains(uint32_t x, uint32_t y) const {
    switch (mode_) {
        case Mode::Nothing: return false;
        case Mode::View: {
            double st, ct;
            row_trig(y, st, ct);
            if (x >= box_.px0 && x < box_.px1)
                return view_covers(st, ct, cos_phi_[x - box_.px0], sin_phi_[x - box_.px0]);
            double a = (double(x) + 0.5) / double(width_) * 360.0;
            if (a > 180.0) a -= 360.0;
            double phi = a * M_PI / 180.0;
            return view_covers(st, ct, std::cos(phi), std::sin(phi));
        }
        case Mode::WholeBox: {
            double c;
            return column_in_band(x, &c);
        }
        case Mode::Polygon: {
            double c;
            return column_in_band(x, &c) && polygon_contains(polygon_, c, double(y) + 0.5);
        }
    }
    return false;
}

void RegionMask::cover_row(uint32_t y, uint8_t* covered) const {
    const uint32_t n = box_.width();
    switch (mode_) {
        case Mode::Nothing:
            for (uint32_t i = 0; i < n; ++i) covered[i] = 0;
            return;
        case Mode::View: {
            double st, ct;
            row_trig(y, st, ct);
            for (uint32_t i = 0; i < n; ++i) covered[i] = view_covers(st, ct, cos_phi_[i], sin_phi_[i]);
            return;
        }
        case Mode::WholeBox:
        case Mode::Polygon:
            for (uint32_t i = 0; i < n; ++i) covered[i] = contains(box_.px0 + i, y);
            return;
    }
}

// Builds a fresh mask, precomputation included, on every call.
bool region_mask_contains(const Region& region, uint32_t width, uint32_t height, uint32_t x,
                          uint32_t y) {
    return RegionMask(region, width, height, region_pixel_box(region, width, height)).contains(x, y);
}

}  // namespace trelluna
