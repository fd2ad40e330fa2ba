/*
 * Checks the context built from the compiled-in configuration, the semantic-version ordering used
 * when comparing release offers, and the default window icon. The context test builds twice and
 * requires equal results, so building is repeatable. The icon test decodes the source PNG with
 * gdk-pixbuf and compares it row by row with the built-in decoding.
 */
#include "lib/app_context.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>

namespace trelluna {
namespace {

TEST(AppContext, IdentityAndWindowFromTheBuiltInConfiguration) {
    auto ctx = build_app_context();
    ASSERT_TRUE(ctx) << ctx.error().message();
    EXPECT_EQ(ctx->product_name, "Trelluna 360");
    EXPECT_EQ(ctx->identifier, "com.trelluna360.studio");
    EXPECT_EQ(ctx->package.version.to_string(), "1.1.1");
    EXPECT_TRUE(ctx->package.version.pre_release.empty());
    ASSERT_EQ(ctx->windows.size(), 1u);
    const MainWindowSettings& w = ctx->windows.front();
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Trelluna 360");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.width, 1400);
    EXPECT_EQ(w.height, 900);
    EXPECT_EQ(w.min_width, 1100);
    EXPECT_EQ(w.min_height, 600);
    EXPECT_FALSE(w.max_width);
    EXPECT_TRUE(w.center && w.resizable && w.decorations && w.visible);
    EXPECT_FALSE(w.drag_drop_enabled || w.incognito || w.zoom_hotkeys_enabled);
    // The update feed is a build option: no address or key is built in by default.
    EXPECT_EQ(ctx->plugins.dump(), R"({"updater":{"endpoints":[],"pubkey":""}})");
    // No content security policy is built in, so the csp entry reads as null.
    EXPECT_TRUE(ctx->security["csp"].is_null());

    // A second build must equal the first under AppContext's operator==, so building from the same
    // compiled-in data gives the same context.
    auto again = build_app_context();
    ASSERT_TRUE(again);
    EXPECT_TRUE(*ctx == *again);
}

TEST(SemVer, ReleaseFeedComparison) {
    auto current = SemVer::parse("1.1.1");
    ASSERT_TRUE(current);
    struct Case {
        const char* offered;
        int expected;  // sign of offered.compare(current)
    } cases[] = {{"1.1.1", 0},  {"1.1.0", -1},      {"1.0.9", -1},       {"0.9.99", -1},
                 {"1.1.2", 1},  {"1.2.0", 1},       {"2.0.0", 1},        {"1.1.10", 1},
                 {"1.1.2-beta", 1}, {"1.1.1-rc.1", -1}, {"1.1.1+build5", 0}};
    // Results are checked against exactly -1, 0 or 1, not just their sign. For example, 1.1.10
    // beats 1.1.1 because patch numbers compare as numbers, and 1.1.1-rc.1 ranks below 1.1.1
    // because a pre-release precedes its release.
    for (const auto& c : cases) {
        auto v = SemVer::parse(c.offered);
        ASSERT_TRUE(v) << c.offered;
        EXPECT_EQ(v->compare(*current), c.expected) << c.offered;
    }
    // Numeric pre-release identifiers compare as numbers (2 < 10), and a numeric identifier ranks
    // below an alphanumeric one (10 < beta). A shorter identifier list that is a prefix of a
    // longer one ranks lower (alpha < alpha.2).
    auto a = SemVer::parse("1.0.0-alpha.2"), b = SemVer::parse("1.0.0-alpha.10"),
         c = SemVer::parse("1.0.0-alpha.beta"), d = SemVer::parse("1.0.0-alpha");
    EXPECT_LT(a->compare(*b), 0);
    EXPECT_LT(b->compare(*c), 0);
    EXPECT_LT(d->compare(*a), 0);
    // Rejected inputs cover fewer or more than three parts, a leading zero, non-digits, a sign and
    // an empty part.
    for (const char* bad : {"", "1", "1.1", "1.1.1.1", "01.1.1", "a.b.c", "1.-1.1", "1..1"})
        EXPECT_FALSE(SemVer::parse(bad)) << bad;
}

TEST(AppContext, DefaultWindowIconIsTheDecoded32PxIcon) {
    auto rgba = default_window_icon_rgba();
    ASSERT_TRUE(rgba) << rgba.error().message();
    // 32 × 32 pixels × 4 bytes (RGBA) = 4096.
    ASSERT_EQ(rgba->size(), 4096u);
    GError* err = nullptr;
    GdkPixbuf* file = gdk_pixbuf_new_from_file(TRELLUNA_SOURCE_DIR "/config/icons/32x32.png", &err);
    ASSERT_NE(file, nullptr);
    const guchar* px = gdk_pixbuf_read_pixels(file);
    // Pixbuf rows may be padded, so each source row starts at y × rowstride while the packed
    // buffer's rows start at y × 128.
    int stride = gdk_pixbuf_get_rowstride(file);
    // Four channels means the file decodes with alpha, so its pixel bytes line up with the RGBA
    // layout.
    ASSERT_EQ(gdk_pixbuf_get_n_channels(file), 4);
    for (int y = 0; y < 32; ++y)
        ASSERT_EQ(0, memcmp(rgba->data() + y * 128, px + y * stride, 128)) << "row " << y;
    g_object_unref(file);
}

}  // namespace
}  // namespace trelluna
