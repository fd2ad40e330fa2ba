/*
 * Builds the AppContext from built-in JSON texts for identity, window and security, plus the
 * update endpoint and public key, and decodes the built-in icon into raw RGBA bytes. SemVer splits
 * MAJOR.MINOR.PATCH from an optional -pre-release and +build part and orders versions so that a
 * pre-release ranks below its release. Pre-release identifiers are compared one dot-separated
 * piece at a time.
 */
#include "lib/app_context.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <charconv>

namespace trelluna {

namespace {

Result<unsigned> parse_number(std::string_view s) {
    unsigned v = 0;
    // Leading zeros are refused: "07" fails while "0" passes. from_chars also fails on overflow,
    // and the end-pointer check rejects trailing characters.
    if (s.empty() || (s.size() > 1 && s[0] == '0')) return Error("bad version number");
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return Error("bad version number");
    return v;
}

int compare_identifiers(std::string_view a, std::string_view b) {
    auto numeric = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    bool na = numeric(a), nb = numeric(b);
    if (na && nb) {
        // Digit strings of equal length compare lexically in the same order as numerically, and a
        // shorter one is smaller, e.g. "9" < "10". Numeric identifiers rank below non-numeric
        // ones, and the empty string counts as non-numeric.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    if (na != nb) return na ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
    SemVer v;
    std::string_view core = text;
    // '+' is split off first, so a dash inside build metadata stays there: "1.2.3-rc.1+b-7" gives
    // build "b-7", pre-release "rc.1" and core "1.2.3".
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        v.build = std::string(core.substr(plus + 1));
        core = core.substr(0, plus);
    }
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        v.pre_release = std::string(core.substr(dash + 1));
        core = core.substr(0, dash);
    }
    unsigned* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        size_t dot = i < 2 ? core.find('.') : core.size();
        if (dot == std::string_view::npos) return Error("invalid version: " + std::string(text));
        auto n = parse_number(core.substr(0, dot));
        if (!n) return Error("invalid version: " + std::string(text));
        *parts[i] = *n;
        core = i < 2 ? core.substr(dot + 1) : std::string_view();
    }
    return v;
}

int SemVer::compare(const SemVer& o) const {
    if (major != o.major) return major < o.major ? -1 : 1;
    if (minor != o.minor) return minor < o.minor ? -1 : 1;
    if (patch != o.patch) return patch < o.patch ? -1 : 1;
    if (pre_release.empty() || o.pre_release.empty()) {
        if (pre_release.empty() && o.pre_release.empty()) return 0;
        return pre_release.empty() ? 1 : -1;  // a pre-release comes before its release
    }
    std::string_view a = pre_release, b = o.pre_release;
    for (;;) {
        size_t da = a.find('.'), db = b.find('.');
        int c = compare_identifiers(a.substr(0, da), b.substr(0, db));
        if (c) return c;
        // When one list runs out while all pieces so far are equal, the shorter list ranks lower:
        // "alpha" < "alpha.1" returns -1.
        if (da == std::string_view::npos || db == std::string_view::npos) {
            if (da == db) return 0;
            return da == std::string_view::npos ? -1 : 1;
        }
        a = a.substr(da + 1);
        b = b.substr(db + 1);
    }
}

// Rebuilds the text parse accepts, so "1.0.0-rc+x" round-trips.
std::string SemVer::to_string() const {
    std::string s = std::to_string(major) + "." + std::to_string(minor) + "." +
                    std::to_string(patch);
    if (!pre_release.empty()) s += "-" + pre_release;
    if (!build.empty()) s += "+" + build;
    return s;
}

// Windows are compared only by count, and package authors, description and package_name are not
// compared.
bool AppContext::operator==(const AppContext& o) const {
    return product_name == o.product_name && version_text == o.version_text &&
           identifier == o.identifier && package.version == o.package.version &&
           package.name == o.package.name && windows.size() == o.windows.size() &&
           security == o.security && plugins == o.plugins;
}

Result<AppContext> build_app_context() {
    // With exceptions off, bad JSON yields a discarded value instead of throwing.
    Json identity = Json::parse(identity_config_json(), nullptr, false);
    Json window = Json::parse(window_config_json(), nullptr, false);
    Json security = Json::parse(security_config_json(), nullptr, false);
    if (identity.is_discarded() || window.is_discarded() || security.is_discarded())
        return Error("built-in configuration does not parse");
    AppContext ctx;
    // at() throws on a missing key and get() throws on a wrong type; both become one Error.
    try {
        ctx.product_name = identity.at("productName").get<std::string>();
        ctx.version_text = identity.at("version").get<std::string>();
        ctx.identifier = identity.at("identifier").get<std::string>();
        const Json& pkg = identity.at("package");
        ctx.package.name = pkg.at("name").get<std::string>();
        ctx.package.authors = pkg.at("authors").get<std::string>();
        ctx.package.description = pkg.at("description").get<std::string>();
        ctx.package.package_name = pkg.at("packageName").get<std::string>();
    } catch (const std::exception& e) {
        return Error(std::string("built-in identity is incomplete: ") + e.what());
    }
    auto version = SemVer::parse(ctx.version_text);
    if (!version) return version.error();
    ctx.package.version = *version;
    auto main_window = MainWindowSettings::from_json(window);
    if (!main_window) return main_window.error();
    ctx.windows.push_back(*main_window);
    ctx.security = security;
    Json endpoints = Json::array();
    // Only a non-empty endpoint goes in the list; otherwise endpoints stays an empty array.
    if (*update_endpoint()) endpoints.push_back(update_endpoint());
    // Members in the byte order of their keys.
    ctx.plugins = Json::object();
    ctx.plugins["updater"] = Json{{"endpoints", endpoints}, {"pubkey", update_pubkey()}};
    return ctx;
}

Result<std::vector<unsigned char>> default_window_icon_rgba() {
    auto png = app_icon_32_png();
    // The stream does not copy the data; png outlives it because the stream is released right
    // after decoding.
    GInputStream* in = g_memory_input_stream_new_from_data(png.data(), png.size(), nullptr);
    GError* err = nullptr;
    GdkPixbuf* pix = gdk_pixbuf_new_from_stream(in, nullptr, &err);
    g_object_unref(in);
    if (!pix) {
        std::string msg = err ? err->message : "unknown error";
        g_clear_error(&err);
        return Error("application icon does not decode: " + msg);
    }
    int w = gdk_pixbuf_get_width(pix), h = gdk_pixbuf_get_height(pix);
    int channels = gdk_pixbuf_get_n_channels(pix), stride = gdk_pixbuf_get_rowstride(pix);
    const guchar* px = gdk_pixbuf_read_pixels(pix);
    std::vector<unsigned char> rgba;
    if (w == 32 && h == 32 && (channels == 4 || channels == 3)) {
        rgba.reserve(4096);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The row offset uses the pixbuf's rowstride, which can exceed width times
                // channels. Three-channel pixels get an alpha of 255.
                const guchar* p = px + y * stride + x * channels;
                rgba.insert(rgba.end(), {p[0], p[1], p[2], channels == 4 ? p[3] : guchar(255)});
            }
    }
    g_object_unref(pix);
    // 32 * 32 * 4 = 4096; any other size or channel count leaves rgba empty and ends here.
    if (rgba.size() != 4096) return Error("application icon is not 32 x 32");
    return rgba;
}

}  // namespace trelluna
