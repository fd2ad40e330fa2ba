/*
 * Builds a temporary folder of real files and checks what plan_asset_response decides for them,
 * and how asset_uri_to_path decodes addresses. Each request is built by `request`, which encodes
 * the absolute path with `encode_component` the way the page would. The first test walks the Range
 * header through whole, partial, clamped, unsatisfiable and ignored forms against a ten-byte
 * video. The second checks which requesters and methods are refused, that HTML and SVG carry a
 * sandbox policy, and that missing files, folders and broken escapes get their own statuses.
 */
#include "platform/asset_protocol.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace trelluna {
namespace {

namespace fs = std::filesystem;

// As the page's encodeURIComponent does it.
std::string encode_component(std::string_view s) {
    // Each byte outside the kept set becomes "%" plus two uppercase hex digits, high nibble first:
    // "/" (0x2F) gives "%2F" and a space gives "%20".
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The folder name holds non-ASCII text and a space, and the video name holds a space and "#", so
// the encoded addresses must survive both.
struct Files {
    fs::path dir;
    fs::path video, page, image;
    Files() {
        // mkdtemp rewrites the trailing XXXXXX in place, which is why it is given the string's own
        // writable buffer.
        std::string t = (fs::temp_directory_path() / "asset-XXXXXX").string();
        dir = mkdtemp(t.data());
        fs::create_directories(dir / "パノラマ 素材");
        video = dir / "パノラマ 素材" / "walk through #1.mp4";
        // Exactly ten bytes; every expected offset, length and "/10" in the range cases depends on
        // this size.
        std::ofstream(video, std::ios::binary) << "0123456789";
        page = dir / "notes.html";
        std::ofstream(page) << "<script>alert(1)</script>";
        image = dir / "logo.SVG";
        std::ofstream(image) << "<svg/>";
    }
    ~Files() {
        // The error_code overload keeps cleanup from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

AssetRequest request(const fs::path& file) {
    AssetRequest r;
    // The whole absolute path is one component, so its slashes are sent as %2F rather than as
    // address separators.
    r.uri = "asset://localhost/" + encode_component(file.string());
    // The app origin's own page; the refusal cases overwrite this to test other requesters.
    r.page_uri = "app://localhost/index.html";
    return r;
}

TEST(AssetProtocol, ServesFilesWithRangesAndHeaders) {
    Files f;
    struct Case {
        const char* name;
        std::optional<std::string> range;
        int status;
        uint64_t offset, length;
        const char* content_range;
    } cases[] = {
        {"whole file", std::nullopt, 200, 0, 10, nullptr},
        {"first bytes", "bytes=0-3", 206, 0, 4, "bytes 0-3/10"},
        {"open end", "bytes=4-", 206, 4, 6, "bytes 4-9/10"},
        {"suffix", "bytes=-3", 206, 7, 3, "bytes 7-9/10"},
        {"end past the size", "bytes=8-100", 206, 8, 2, "bytes 8-9/10"},
        {"suffix longer than the file", "bytes=-50", 206, 0, 10, "bytes 0-9/10"},
        {"start past the end", "bytes=10-", 416, 0, 0, "bytes */10"},
        {"several ranges: whole file", "bytes=0-1,4-5", 200, 0, 10, nullptr},
        {"malformed: whole file", "bytes=x-y", 200, 0, 10, nullptr},
        {"other unit: whole file", "items=0-1", 200, 0, 10, nullptr},
    };
    for (const auto& c : cases) {
        AssetRequest r = request(f.video);
        r.range = c.range;
        AssetPlan p = plan_asset_response(r);
        EXPECT_EQ(p.status, c.status) << c.name;
        const std::string* cr = p.header("Content-Range");
        EXPECT_EQ(cr ? *cr : "", c.content_range ? c.content_range : "") << c.name;
        // Refused answers carry no file slice, so only status and Content-Range are compared for
        // them.
        if (c.status >= 400) continue;
        EXPECT_EQ(p.file, f.video) << c.name;
        EXPECT_EQ(p.offset, c.offset) << c.name;
        EXPECT_EQ(p.length, c.length) << c.name;
        EXPECT_EQ(*p.header("Content-Length"), std::to_string(c.length)) << c.name;
        EXPECT_EQ(*p.header("Content-Type"), "video/mp4") << c.name;
        // The allowed origin is the page's scheme and host, without its path.
        EXPECT_EQ(*p.header("Access-Control-Allow-Origin"), "app://localhost") << c.name;
        EXPECT_EQ(*p.header("Accept-Ranges"), "bytes") << c.name;
        EXPECT_EQ(p.header("Content-Security-Policy"), nullptr) << c.name;
    }
}

TEST(AssetProtocol, RefusesForeignRequestersAndSandboxesActiveDocuments) {
    Files f;
    struct Case {
        const char* name;
        std::string page;
        std::optional<std::string> origin, referer;
        std::string method;
        int status;
    } cases[] = {
        {"own page", "app://localhost/index.html", std::nullopt, std::nullopt, "GET", 200},
        {"own page with origin", "app://localhost/index.html", "app://localhost", "app://localhost/index.html", "GET", 200},
        {"foreign origin", "app://localhost/index.html", "https://example.org", std::nullopt, "GET", 403},
        {"sandboxed frame", "app://localhost/index.html", "null", std::nullopt, "GET", 403},
        {"foreign referer", "app://localhost/index.html", std::nullopt, "https://example.org/x", "GET", 403},
        {"page elsewhere", "https://example.org/", std::nullopt, std::nullopt, "GET", 403},
        {"look-alike origin", "app://localhost.evil/index.html", std::nullopt, std::nullopt, "GET", 403},
        {"no page", "", std::nullopt, std::nullopt, "GET", 403},
        {"write method", "app://localhost/index.html", std::nullopt, std::nullopt, "POST", 405},
    };
    for (const auto& c : cases) {
        AssetRequest r = request(f.video);
        r.page_uri = c.page;
        r.origin = c.origin;
        r.referer = c.referer;
        r.method = c.method;
        AssetPlan p = plan_asset_response(r);
        EXPECT_EQ(p.status, c.status) << c.name;
        if (p.status >= 400) {
            // A refusal must never carry a file to stream.
            EXPECT_TRUE(p.file.empty()) << c.name;
        }
    }

    for (const fs::path& active : {f.page, f.image}) {
        AssetPlan p = plan_asset_response(request(active));
        EXPECT_EQ(p.status, 200);
        ASSERT_NE(p.header("Content-Security-Policy"), nullptr) << active;
        EXPECT_EQ(*p.header("Content-Security-Policy"), "sandbox");
    }
    // The extension is "SVG" in upper case, yet the SVG type is still expected.
    EXPECT_EQ(*plan_asset_response(request(f.image)).header("Content-Type"), "image/svg+xml");

    AssetRequest missing = request(f.dir / "nope.jpg");
    EXPECT_EQ(plan_asset_response(missing).status, 404);
    // The path names the temporary folder itself, which exists but is not a file.
    EXPECT_EQ(plan_asset_response(request(f.dir)).status, 403);  // a folder
    AssetRequest broken = request(f.video);
    // "%2" is cut off before its second hex digit, so the address cannot be decoded.
    broken.uri = "asset://localhost/%2Ftmp%2";
    EXPECT_EQ(plan_asset_response(broken).status, 400);
}

TEST(AssetProtocol, AddressesDecodeToTheirPaths) {
    // "%23" must decode to "#" inside the file name, while a literal "?" begins a query that is
    // dropped.
    EXPECT_EQ(asset_uri_to_path("asset://localhost/%2Fhome%2Fu%2Fa%20b%23c.jpg"), "/home/u/a b#c.jpg");
    EXPECT_EQ(asset_uri_to_path("asset://localhost/%2Fx%2Fy.png?v=2"), "/x/y.png");
    // An encoded NUL byte in the path is refused rather than decoded.
    EXPECT_EQ(asset_uri_to_path("asset://localhost/%2Fa%00b"), std::nullopt);
    EXPECT_EQ(asset_uri_to_path("app://localhost/%2Fa"), std::nullopt);
}

}  // namespace
}  // namespace trelluna
