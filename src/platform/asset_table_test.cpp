#include "platform/asset_table.hpp"

#include <gtest/gtest.h>

#include "embed_assets.hpp"

namespace trelluna {
namespace {

// The start page: every case with a null expected body must get exactly this text back, which is
// how a fallback to the start page is recognised.
constexpr const char* kIndex = "<!DOCTYPE html><html><body><div id=\"app\"></div></body></html>";
constexpr const char* kMainJs = "import('./chunk-A.js');console.log(1)";
constexpr const char* kCss = "body{margin:0}";
constexpr const char* kLogo = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";

// A small table built by the real generator, so the test also proves the packing round-trips.
struct Fixture {
    // Owns the compressed bytes. The entries built below keep raw pointers into these strings, so
    // packed is filled completely before any entry is made and is not changed afterwards.
    std::vector<embed::PackedAsset> packed;
    std::vector<AssetEntry> entries;
    EmbeddedAssetTable table;

    explicit Fixture(std::vector<std::pair<std::string, std::string>> files, bool with_index = true) {
        // Appended last; with_index=false builds a table with no start page for
        // TableWithoutStartPageFails.
        if (with_index) files.emplace_back("/index.html", kIndex);
        // Keys keep their leading slash, the same form find_asset is queried with in the lookup
        // tests.
        for (auto& [k, v] : files) packed.push_back({k, embed::brotli_compress(v)});
        for (auto& p : packed)
            entries.push_back({p.key, reinterpret_cast<const uint8_t*>(p.compressed.data()),
                               p.compressed.size()});
        // Built last, from entries that already point at every packed string.
        table = EmbeddedAssetTable(entries);
    }
};

// A function-local static: built once on the first call and read, never changed, by every test
// that uses it.
Fixture& standard() {
    static Fixture f({{"/assets/index-D8il.js", kMainJs},
                      {"/assets/index-Cc.css", kCss},
                      {"/about.html", "<html><body>about</body></html>"},
                      {"/docs/index.html", "<!DOCTYPE html><p>docs</p>"},
                      {"/logo.svg", kLogo},
                      {"/data.bin", std::string("\x89PNG\r\n\x1a\n....", 12)},
                      {"/notes.xyz", "plain words"},
                      {"/manifest.webmanifest", "{\"name\":\"x\"}"},
                      {"/bad.html", std::string("<html>\xFF\xFEok</html>")}});
    return f;
}

TEST(EmbeddedAssetTable, FindsEveryKeyExactlyAndNothingElse) {
    Fixture& f = standard();
    for (const auto& p : f.packed) EXPECT_TRUE(f.table.find_asset(p.key)) << p.key;
    EXPECT_EQ(*f.table.find_asset("/assets/index-Cc.css"), kCss);
    // Lookup is exact: a different case, a missing leading slash, a trailing space, "/" and the
    // empty string are all absent. Path cleanup is serve_app_request's job, not find_asset's.
    for (const char* absent : {"/Index.html", "index.html", "/assets/index-D8il.JS", "/", "",
                               "/assets/index-D8il.js ", "/zzz"})
        EXPECT_FALSE(f.table.find_asset(absent)) << absent;
}

// Only the intact stream decodes. The entry with one byte after a complete stream is refused too,
// so a decode must use up exactly the whole stored input.
TEST(EmbeddedAssetTable, DamagedEntryCountsAsAbsent) {
    std::string good = embed::brotli_compress("hello world hello world");
    std::string truncated = good.substr(0, good.size() / 2);
    std::string garbage = "not brotli at all";
    std::string trailing = good + "x";
    std::vector<AssetEntry> entries = {
        {"/a", reinterpret_cast<const uint8_t*>(truncated.data()), truncated.size()},
        {"/b", reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size()},
        {"/c", reinterpret_cast<const uint8_t*>(trailing.data()), trailing.size()},
        {"/d", reinterpret_cast<const uint8_t*>(good.data()), good.size()}};
    EmbeddedAssetTable t(entries);
    EXPECT_FALSE(t.find_asset("/a"));
    EXPECT_FALSE(t.find_asset("/b"));
    EXPECT_FALSE(t.find_asset("/c"));
    EXPECT_EQ(*t.find_asset("/d"), "hello world hello world");
}

TEST(EmbeddedAssetTable, LargeFileDecodesWhole) {
    std::string big;
    for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i) + "\n";
    Fixture f({{"/assets/big.js", big}});
    EXPECT_EQ(*f.table.find_asset("/assets/big.js"), big);
}

struct RequestCase {
    const char* url;
    int status;
    // Null here means the test expects kIndex (see the expected_body line below).
    const char* body;  // expected body, or nullptr for "the start page"
    const char* type;
};

TEST(ServeAppRequest, RequestRules) {
    Fixture& f = standard();
    // Shown rules: an empty path, a query, a fragment or a trailing slash give the start page, and
    // an extensionless path finds NAME.html or NAME/index.html. %2F, %5C and a backslash act as
    // separators, while "." and doubled slashes collapse. An unknown path outside assets/ falls
    // back to the start page, typed by its extension (missing.svg). A missing file under assets/
    // is a plain 404 naming the path without its leading slash, and "assets/../" stays a 404.
    // data.bin is typed from its content.
    const RequestCase cases[] = {
        {"app://localhost", 200, nullptr, "text/html"},
        {"app://localhost/", 200, nullptr, "text/html"},
        {"app://localhost/index.html?lang=en#top", 200, nullptr, "text/html"},
        {"app://localhost/index.html/", 200, nullptr, "text/html"},
        {"app://localhost/index", 200, nullptr, "text/html"},
        {"app://localhost/about", 200, "<html><body>about</body></html>", "text/html"},
        {"app://localhost/docs", 200, "<!DOCTYPE html><p>docs</p>", "text/html"},
        {"app://localhost/docs/", 200, "<!DOCTYPE html><p>docs</p>", "text/html"},
        {"app://localhost/assets/index-D8il.js", 200, kMainJs, "text/javascript"},
        {"app://localhost/assets%2Findex-D8il.js", 200, kMainJs, "text/javascript"},
        {"app://localhost/assets%5Cindex-Cc.css", 200, kCss, "text/css"},
        {"app://localhost/assets\\index-Cc.css", 200, kCss, "text/css"},
        {"app://localhost/./assets//index-Cc.css", 200, kCss, "text/css"},
        {"app://localhost/Index.html", 200, nullptr, "text/html"},
        {"app://localhost/scenes/12", 200, nullptr, "text/html"},
        {"app://localhost/logo.svg", 200, kLogo, "image/svg+xml"},
        {"app://localhost/missing.svg", 200, nullptr, "image/svg+xml"},
        {"app://localhost/manifest.webmanifest", 200, "{\"name\":\"x\"}",
         "application/manifest+json"},
        {"app://localhost/data.bin", 200, "\x89PNG\r\n\x1a\n....", "image/png"},
        {"app://localhost/notes.xyz", 200, "plain words", "application/octet-stream"},
        {"https://example.com/assets/index-D8il.js", 200, nullptr, "text/html"},
        {"app://localhost/assets/missing.js", 404, "asset not found: assets/missing.js",
         "text/plain"},
        {"app://localhost/assets/missing.svg", 404, "asset not found: assets/missing.svg",
         "text/plain"},
        {"app://localhost/assets/../index.html", 404, "asset not found: assets/../index.html",
         "text/plain"},
        {"app://localhost/../index.html", 200, nullptr, "text/html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HttpResponse r = serve_app_request(f.table, c.url);
        EXPECT_EQ(r.status, c.status);
        std::string expected_body = c.body ? c.body : kIndex;
        EXPECT_EQ(r.body, expected_body);
        ASSERT_NE(r.header("Content-Type"), nullptr);
        EXPECT_EQ(*r.header("Content-Type"), c.type);
        ASSERT_NE(r.header("Access-Control-Allow-Origin"), nullptr);
        EXPECT_EQ(*r.header("Access-Control-Allow-Origin"), "app://localhost");
        EXPECT_EQ(r.header("Content-Security-Policy"), nullptr);
    }
}

TEST(ServeAppRequest, HtmlIsServedAsValidUtf8) {
    HttpResponse r = serve_app_request(standard().table, "app://localhost/bad.html");
    // Each of the two invalid bytes 0xFF and 0xFE becomes its own U+FFFD (EF BF BD), so an HTML
    // body is always served as valid UTF-8.
    EXPECT_EQ(r.body, "<html>\xEF\xBF\xBD\xEF\xBF\xBDok</html>");
}

TEST(ServeAppRequest, TableWithoutStartPageFails) {
    Fixture f({{"/assets/a.js", "x"}}, /*with_index=*/false);
    HttpResponse r = serve_app_request(f.table, "app://localhost/nowhere");
    // With no /index.html the fallback itself is missing, which is a 500 rather than a 404; the
    // message names the path without its leading slash.
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "asset not found: nowhere");
    EXPECT_EQ(*r.header("Content-Type"), "text/plain");
}

// Escapes are decoded to bytes, and each byte that does not form valid UTF-8 becomes U+FFFD.
// Malformed escapes ("%zz", the cut-off "%4") stay literal text. The overlong pair C0 AF gives two
// replacement characters, not a '/'.
TEST(PercentDecode, InvalidSequencesBecomeReplacementCharacters) {
    EXPECT_EQ(percent_decode_lossy("a%20b%2Fc"), "a b/c");
    EXPECT_EQ(percent_decode_lossy("%E3%81%82"), "\xE3\x81\x82");
    EXPECT_EQ(percent_decode_lossy("%FF"), "\xEF\xBF\xBD");
    EXPECT_EQ(percent_decode_lossy("%zz%4"), "%zz%4");
    EXPECT_EQ(percent_decode_lossy("%C0%AF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong '/'
}

// A known extension decides the type whatever the content looks like. Only for .txt is the content
// consulted, so "<html>" gives text/html and "hello" gives text/plain. No extension gives
// application/octet-stream.
TEST(ContentType, ExtensionBeatsSniffingForBuildOutput) {
    // A script that happens to start like HTML is still a script.
    EXPECT_EQ(content_type_for("assets/x.js", "<!DOCTYPE html>"), "text/javascript");
    EXPECT_EQ(content_type_for("a.woff2", "wOF2"), "font/woff2");
    EXPECT_EQ(content_type_for("a.wasm", std::string("\0asm", 4)), "application/wasm");
    EXPECT_EQ(content_type_for("a.txt", "<html>"), "text/html");
    EXPECT_EQ(content_type_for("a.txt", "hello"), "text/plain");
    EXPECT_EQ(content_type_for("a.csv", "a,b"), "text/csv");
    EXPECT_EQ(content_type_for("noext", "hello"), "application/octet-stream");
}

}  // namespace
}  // namespace trelluna
