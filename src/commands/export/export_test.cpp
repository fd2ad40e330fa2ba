/*
 * Tests the tour export through export_tour_core with a fake codec whose "encoded" output is a
 * text recording the source, side, quality and format it was asked for, so every output file can
 * be checked byte for byte. Events records each progress payload and lets a test hook one before
 * it is stored, which the cancellation cases use to raise the process-wide cancel flag partway
 * through. The tests cover the naming and path helpers, each output mode (folder, archive, viewer
 * package, single page), password envelopes, a memory-capped child that streams large assets,
 * cleanup after failure or cancellation, argument decoding, and archives read by outside tools.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "commands/export/encryption.hpp"
#include "commands/export/export_assets.hpp"
#include "commands/export/export_tour.hpp"
#include "commands/export/export_writers.hpp"
#include "common/base64.hpp"
#include "common/cancel_flags.hpp"
#include "common/zip/zip.hpp"

namespace trelluna {
namespace {

namespace fs = std::filesystem;

// Thread-safe recorder: the hook and the append run under one mutex, and the hook sees each event
// before it is stored.
struct Events : EventSink {
    std::mutex mu;
    std::vector<Json> seen;
    std::function<void(const Json&)> on_event;
    void emit(const std::string& name, Json payload) override {
        // Every event the export sends must be a progress event.
        EXPECT_EQ(name, "export_progress");
        std::lock_guard lock(mu);
        if (on_event) on_event(payload);
        seen.push_back(std::move(payload));
    }
    // The stage of each recorded event, in the order they were emitted.
    std::vector<std::string> stages() {
        std::vector<std::string> out;
        for (auto& e : seen) out.push_back(e["stage"]);
        return out;
    }
};

// Stands in for the image codec: "encodes" to a text that records what was asked.
struct FakeImage : DecodedImage {
    // The input bytes as text, so every output shows which asset it came from.
    std::string source;
    // Any format other than exactly "webp" records as jpeg; "PIXELS" asked at 4096 and quality 85
    // gives ENC(PIXELS,4096,85,jpeg).
    Result<std::string> encode(uint32_t max_side, uint8_t quality, const std::string& format) override {
        return "ENC(" + source + "," + std::to_string(max_side) + "," + std::to_string(quality) +
               "," + (format == "webp" ? "webp" : "jpeg") + ")";
    }
};
// Counts decoder calls across all threads; a test resets it before the export it measures.
std::atomic<int> g_decodes{0};
ImageDecoder fake_decoder() {
    return [](std::string_view bytes, uint32_t) -> Result<std::unique_ptr<DecodedImage>> {
        ++g_decodes;
        // Inputs beginning "BAD" fail with "not an image", which the failure cases use to check
        // the codec error's shape.
        if (bytes.rfind("BAD", 0) == 0) return Error("not an image");
        auto img = std::make_unique<FakeImage>();
        img->source = std::string(bytes);
        return std::unique_ptr<DecodedImage>(std::move(img));
    };
}

// A fresh folder from a mkdtemp template, removed with all its contents on destruction.
struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/export-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Common arguments: one picture whose name has a space and an upper-case extension, and one video,
// both inline as Base64. The tour already spells the picture as images/a_1_Foto_1.JPG, matching
// the exported name where the space turns into an underscore, so the export has only the extension
// to rewrite.
ExportArgs base_args(const std::string& output, const std::string& mode) {
    ExportArgs a;
    a.output_path = output;
    a.mode = mode;
    a.tour_json = R"({"scenes":[{"image":"images/a_1_Foto_1.JPG","thumb":"images/a_1_thumb_Foto_1.JPG",)"
                  R"("mobile":"images/a_1_mobile_Foto_1.JPG"},{"video":"images/v_2_clip.mp4"}]})";
    a.skin_css = "body{}";
    a.html_template = "<style>{{SKIN_CSS}}</style>{{RUNTIME_TAG}}<script>t={{TOUR_JSON}}</script>";
    a.runtime_js = "runtime();";
    a.max_image_size = 4096;
    a.jpeg_quality = 85;
    // The fourth field, a source path, is empty: the bytes come from the Base64 field.
    a.assets = {{"a_1", "Foto 1.JPG", base64_encode("PIXELS"), std::nullopt},
                {"v_2", "clip.mp4", base64_encode("VIDEO"), std::nullopt}};
    return a;
}

TEST(ExportNames, Rules) {
    EXPECT_EQ(encoded_file_name("photo", "jpeg"), "photo.jpg");
    // Only the last extension is replaced: pano.tar.png becomes pano.tar.jpg, and a name without
    // one simply gains .jpg.
    EXPECT_EQ(encoded_file_name("pano.tar.png", "jpeg"), "pano.tar.jpg");
    EXPECT_EQ(encoded_file_name("pano.jpg", "webp"), "pano.webp");
    // The format match is exact, so "WEBP" falls back to .jpg.
    EXPECT_EQ(encoded_file_name("pano.jpg", "WEBP"), "pano.jpg");
    EXPECT_TRUE(is_reencodable_image("A.JPEG"));
    EXPECT_FALSE(is_reencodable_image("a.gif"));
    for (const char* ok : {"a_1", "scene.2-x", "A"}) EXPECT_TRUE(is_safe_asset_id(ok)) << ok;
    // Refused: empty, the dot names, anything with a separator, a space or a non-ASCII letter.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "a b", "ä"})
        EXPECT_FALSE(is_safe_asset_id(bad)) << bad;
    // A first argument of 0 picks a default from the second, 1 for 1 and 4 for 8; a larger request
    // is capped by the second, 64 on 8 giving 8, and a smaller one is kept.
    EXPECT_EQ(export_worker_count(0, 1), 1u);
    EXPECT_EQ(export_worker_count(0, 8), 4u);
    EXPECT_EQ(export_worker_count(64, 8), 8u);
    EXPECT_EQ(export_worker_count(3, 8), 3u);
    // An extension is added only when the name has none; a leading dot does not count as one, but
    // a trailing dot does.
    EXPECT_EQ(with_default_extension("/out/tour", "zip"), "/out/tour.zip");
    EXPECT_EQ(with_default_extension("/out/.tour", "html"), "/out/.tour.html");
    EXPECT_EQ(with_default_extension("/out/tour.htm", "html"), "/out/tour.htm");
    EXPECT_EQ(with_default_extension("/out/tour.", "html"), "/out/tour.");
    // The type follows the extension regardless of case; a name with no extension or an unknown
    // one falls back to application/octet-stream.
    EXPECT_EQ(data_uri_mime_type("CLIP.MP4"), "video/mp4");
    EXPECT_EQ(data_uri_mime_type("a.bin"), "application/octet-stream");
    EXPECT_EQ(data_uri_mime_type("ab"), "application/octet-stream");
    EXPECT_TRUE(is_stored_media("X.JPG"));
    EXPECT_FALSE(is_stored_media("a.svg"));
}

TEST(ExtraFilePaths, Table) {
    struct Case {
        const char* path;
        const char* refusal;  // prefix of the message, or nullptr when accepted
    } cases[] = {
        {"README.txt", nullptr},
        {"server-auth/nginx.conf", nullptr},
        {"./a", nullptr},
        {".../a", nullptr},
        {"ab:c", nullptr},
        {"", nullptr},
        {"/etc/passwd", "invalid extra_files path (absolute path not allowed): "},
        {"\\x", "invalid extra_files path (absolute path not allowed): "},
        {"C:", "invalid extra_files path (drive letter not allowed): "},
        {"c:/x", "invalid extra_files path (drive letter not allowed): "},
        {"../x", "invalid extra_files path (path traversal not allowed): "},
        {"a/../x", "invalid extra_files path (path traversal not allowed): "},
        {"a\\..", "invalid extra_files path (path traversal not allowed): "},
    };
    // The check returns a message when it refuses and nothing when it accepts; the message is the
    // refusal prefix followed by the path as given. ".../a" passes because three dots are not
    // "..", "ab:c" is not read as a drive, and the empty path passes here but write_extra_files
    // still refuses it.
    for (const auto& c : cases) {
        auto r = validate_extra_file_path(c.path);
        if (!c.refusal) {
            EXPECT_FALSE(r) << c.path;
        } else {
            ASSERT_TRUE(r) << c.path;
            EXPECT_EQ(*r, std::string(c.refusal) + c.path);
        }
    }
    TempDir t;
    // Backslashes act as separators when writing: kit\nginx.conf lands in kit/nginx.conf.
    ASSERT_TRUE(write_extra_files(t.path.string(), {{"README.txt", "hi"}, {"kit\\nginx.conf", "x"}}));
    EXPECT_EQ(read(t.path / "README.txt"), "hi");
    EXPECT_EQ(read(t.path / "kit/nginx.conf"), "x");
    EXPECT_FALSE(write_extra_files(t.path.string(), {{"", "x"}}));
    // Files are written in order and the first refused path stops the run: ok.txt already exists,
    // no.txt never does, and nothing appears above the folder.
    auto refused = write_extra_files(t.path.string(), {{"ok.txt", "1"}, {"../evil", "2"}, {"no.txt", "3"}});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(fs::exists(t.path / "ok.txt"));
    EXPECT_FALSE(fs::exists(t.path / "no.txt"));
    EXPECT_FALSE(fs::exists(t.path.parent_path() / "evil"));
}

TEST(ExportTour, FolderModeRewritesReferencesAndMakesVariants) {
    TempDir t;
    Events ev;
    ExportArgs a = base_args((t.path / "site").string(), "webserver");
    a.generate_mobile_images = true;
    a.panorama_asset_ids = {"a_1", "v_2"};
    a.thumbnail_needed_asset_ids = {"a_1", "v_2"};
    a.include_embed_snippet = true;
    // Reset so the count below covers this export only.
    g_decodes = 0;
    auto out = export_tour_core(a, ev, fake_decoder());
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(*out, a.output_path);
    EXPECT_EQ(g_decodes.load(), 1);  // one decode serves main file, mobile variant and thumbnail
    fs::path site = a.output_path;
    // The main output uses max_image_size 4096 and quality 85; mobile uses the defaults 2048 and
    // 70; the thumbnail uses 320 and 70, all three from one decode of PIXELS.
    EXPECT_EQ(read(site / "images/a_1_Foto_1.jpg"), "ENC(PIXELS,4096,85,jpeg)");
    EXPECT_EQ(read(site / "images/a_1_mobile_Foto_1.jpg"), "ENC(PIXELS,2048,70,jpeg)");
    EXPECT_EQ(read(site / "images/a_1_thumb_Foto_1.jpg"), "ENC(PIXELS,320,70,jpeg)");
    EXPECT_EQ(read(site / "images/v_2_clip.mp4"), "VIDEO");
    EXPECT_FALSE(fs::exists(site / "images/v_2_mobile_clip.mp4"));
    std::string tour = read(site / "tour.json");
    EXPECT_NE(tour.find("images/a_1_Foto_1.jpg"), std::string::npos);
    EXPECT_NE(tour.find("images/a_1_thumb_Foto_1.jpg"), std::string::npos);
    EXPECT_NE(tour.find("images/a_1_mobile_Foto_1.jpg"), std::string::npos);
    // No reference keeps the upper-case .JPG, so all three picture references were rewritten.
    EXPECT_EQ(tour.find(".JPG"), std::string::npos);
    EXPECT_EQ(read(site / "skyweavejs.bundle.umd.js"), "runtime();");
    // RUNTIME_TAG becomes a deferred script tag naming the runtime file, and TOUR_JSON the same
    // rewritten document that tour.json holds.
    EXPECT_EQ(read(site / "index.html"),
              "<style>body{}</style><script defer src=\"skyweavejs.bundle.umd.js\"></script>"
              "<script>t=" + tour + "</script>");
    // The embed snippet is checked by its length only.
    EXPECT_EQ(read(site / "embed.html").size(), 153u);
    // Four progress steps in all, as the final event's current and total show, ending with a null
    // message.
    EXPECT_EQ(ev.stages(),
              (std::vector<std::string>{"processing", "processing", "writing", "writing", "done"}));
    EXPECT_EQ(ev.seen.front()["message"], "画像処理を開始");
    EXPECT_EQ(ev.seen.back().dump(), R"({"stage":"done","current":4,"total":4,"message":null})");
}

// Both archive modes from the same arguments: a plain zip and a viewer package, each with a
// password and two extra files.
TEST(ExportTour, ArchiveModesAndTheirEntries) {
    TempDir t;
    for (bool viewer : {false, true}) {
        Events ev;
        ExportArgs a = base_args((t.path / "tour").string(), "pwa");
        a.zip_output = true;
        a.viewer_package = viewer;
        a.extra_files = {{"README.txt", "read me"}, {"server-auth/.htaccess", "deny"}};
        a.password = "secret";
        auto out = export_tour_core(a, ev, fake_decoder());
        ASSERT_TRUE(out) << out.error().message();
        // The extension follows the mode and is added to the extensionless output path: .zip for
        // an archive, .tltour for a viewer package.
        EXPECT_EQ(*out, (t.path / (viewer ? "tour.tltour" : "tour.zip")).string());
        auto archive = zip::Archive::open(*out);
        ASSERT_TRUE(archive) << archive.error().message();
        std::vector<std::string> names;
        for (const auto& e : (*archive)->entries()) names.push_back(e.name);
        // Entry order: assets in input order, then tour.json, the runtime, the page, and the extra
        // files as given.
        EXPECT_EQ(names, (std::vector<std::string>{"images/a_1_Foto_1.jpg", "images/v_2_clip.mp4",
                                                   "tour.json", "skyweavejs.bundle.umd.js",
                                                   "index.html", "README.txt",
                                                   "server-auth/.htaccess"}));
        const auto& e = (*archive)->entries();
        // Media entries are stored as they are; text entries are compressed, with Zstandard in a
        // viewer package and Deflate otherwise.
        EXPECT_EQ(e[0].method, zip::Method::Stored);
        EXPECT_EQ(e[1].method, zip::Method::Stored);
        EXPECT_EQ(e[2].method, viewer ? zip::Method::Zstd : zip::Method::Deflate);
        EXPECT_EQ(e[6].method, viewer ? zip::Method::Zstd : zip::Method::Deflate);
        // Every entry carries the same earliest DOS time, so the archive's bytes do not depend on
        // when it was made.
        for (const auto& entry : e) EXPECT_EQ(entry.mtime, zip::kEarliestDosTime);
        auto tour = (*archive)->read(*(*archive)->find("tour.json"), 1 << 20);
        ASSERT_TRUE(tour);
        // With a password, tour.json in the archive is an envelope that the password opens back
        // into the rewritten document.
        auto plain = decrypt_tour_json(*tour, "secret");
        ASSERT_TRUE(plain) << *tour;
        EXPECT_NE(plain->find("images/a_1_Foto_1.jpg"), std::string::npos);
    }
}

TEST(ExportTour, SingleFileEmbedsReferencesOnce) {
    TempDir t;
    Events ev;
    fs::path video = t.path / "clip.mp4";
    // The video lives on disk and is given by path instead of Base64.
    std::ofstream(video) << "VIDEO";
    ExportArgs a = base_args((t.path / "tour").string(), "singlefile");
    a.assets.clear();
    a.asset_sources = {{"v_2", "clip.mp4", std::nullopt, video.string()}};
    // One document, four cases: two equal references, one reference followed by an extra letter,
    // and a template placeholder written inside the tour itself.
    a.tour_json = R"({"a":"images/v_2_clip.mp4","b":"images/v_2_clip.mp4","c":"images/v_2_clip.mp4x","d":"{{RUNTIME_TAG}}"})";
    auto out = export_tour_core(a, ev, fake_decoder());
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(*out, (t.path / "tour.html").string());
    std::string uri = "data:video/mp4;base64," + base64_encode("VIDEO");
    // Every occurrence becomes the data URI, even inside images/v_2_clip.mp4x, whose trailing x
    // stays; the runtime is inlined as a script; and {{RUNTIME_TAG}} inside the document stays as
    // text, so placeholders are filled in the template only.
    EXPECT_EQ(read(*out), "<style>body{}</style><script>runtime();</script><script>t={\"a\":\"" + uri +
                              "\",\"b\":\"" + uri + "\",\"c\":\"" + uri +
                              "x\",\"d\":\"{{RUNTIME_TAG}}\"}</script>");

    // Same export with a password: the embedded assets move into the encrypted envelope, so no
    // data URI shows in the clear.
    a.password = "pw";
    auto locked = export_tour_core(a, ev, fake_decoder());
    ASSERT_TRUE(locked);
    std::string page = read(*locked);
    EXPECT_EQ(page.find("data:video"), std::string::npos);
    EXPECT_NE(page.find("\"encrypted\":true"), std::string::npos);
    // The envelope holds the document as the clear page has it, before the page's escaping.
    const std::string before = "<style>body{}</style><script>runtime();</script><script>t=";
    ASSERT_EQ(page.substr(0, before.size()), before);
    // Nine is the length of "</script>", so the envelope is whatever lies between the fixed
    // opening and the closing tag.
    ASSERT_EQ(page.substr(page.size() - 9), "</script>");
    auto opened =
        decrypt_tour_json(page.substr(before.size(), page.size() - before.size() - 9), "pw");
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(*opened, "{\"a\":\"" + uri + "\",\"b\":\"" + uri + "\",\"c\":\"" + uri +
                           "x\",\"d\":\"{{RUNTIME_TAG}}\"}");
}

// A page, an XML file or a file of unknown kind reaches the tour's site only as text, so that no
// address of the site runs it; a document naming it as it was still finds it, and a single page
// still carries it with its own type.
TEST(ExportTour, PagesOfTheProjectArePublishedAsText) {
    TempDir t;
    Events ev;
    // Three files the site must not serve as they are, given by path under three ids.
    const std::map<std::string, std::string> files = {
        {"intro.html", "<script>x()</script>"}, {"feed.xml", "<feed/>"}, {"plan.pdf", "%PDF"}};
    for (const auto& [name, bytes] : files) std::ofstream(t.path / name) << bytes;
    auto source = [&](const char* id, const char* name) {
        return ExportAssetInput{id, name, std::nullopt, (t.path / name).string()};
    };
    const std::string doc = R"({"a":"images/e_1_intro.html","b":"images/x_2_feed.xml","c":"images/p_3_plan.pdf"})";
    // The same sources and document in each mode; each mode writes under its own name in the
    // temporary folder.
    for (const std::string mode : {"webserver", "pwa", "singlefile"}) {
        ExportArgs a = base_args((t.path / mode).string(), mode);
        a.asset_sources = {source("e_1", "intro.html"), source("x_2", "feed.xml"), source("p_3", "plan.pdf")};
        a.tour_json = doc;
        auto out = export_tour_core(a, ev, fake_decoder());
        ASSERT_TRUE(out) << mode << ": " << out.error().message();
        if (mode == "singlefile") {
            const std::string html = read(*out);
            // In a single page the HTML is embedded as text/html, the XML as
            // application/octet-stream.
            EXPECT_NE(html.find("data:text/html;base64," + base64_encode("<script>x()</script>")), std::string::npos);
            EXPECT_NE(html.find("data:application/octet-stream;base64," + base64_encode("<feed/>")), std::string::npos);
            continue;
        }
        const fs::path site = t.path / mode;
        // On a site the HTML and XML are renamed: the dot before the extension becomes an
        // underscore and .txt is appended. The PDF keeps its name.
        EXPECT_EQ(read(site / "images/e_1_intro_html.txt"), "<script>x()</script>") << mode;
        EXPECT_EQ(read(site / "images/x_2_feed_xml.txt"), "<feed/>") << mode;
        EXPECT_EQ(read(site / "images/p_3_plan.pdf"), "%PDF") << mode;
        for (const char* gone : {"images/e_1_intro.html", "images/x_2_feed.xml"})
            EXPECT_FALSE(fs::exists(site / gone)) << mode << " " << gone;
        // The references in tour.json follow the new names exactly.
        EXPECT_EQ(read(site / "tour.json"),
                  R"({"a":"images/e_1_intro_html.txt","b":"images/x_2_feed_xml.txt","c":"images/p_3_plan.pdf"})");
    }
}

// Opens the envelope `page` holds at byte `at` (up to its closing brace) a Base64 group at a time,
// as a reader with little memory would, and hands the plaintext to `seen` in pieces. False when
// the envelope does not open (a wrong key, a bad tag or broken Base64).
bool open_envelope_streamed(std::ifstream& page, std::streamoff at, const std::string& password,
                            const std::function<void(std::string_view)>& seen) {
    // Reads a fixed key text followed by a fixed count of Base64 characters and returns the
    // decoded bytes; a differing key is reported but reading goes on.
    auto field = [&](std::string_view name, size_t size) {
        std::string head(name.size() + size, '\0');
        page.read(head.data(), std::streamsize(head.size()));
        EXPECT_EQ(head.substr(0, name.size()), name);
        return *base64_decode_to_string(head.substr(name.size()));
    };
    // The layout is fixed: salt, iv, then data, each a JSON string field in that order.
    page.seekg(at);
    const std::string salt = field(R"({"encrypted":true,"salt":")", 24);
    const std::string iv = field(R"(","iv":")", 16);
    std::string data_key(10, '\0');
    page.read(data_key.data(), 10);
    EXPECT_EQ(data_key, R"(","data":")");
    // The key is derived from the password with PBKDF2-HMAC-SHA256 over the salt for
    // kTourKeyIterations rounds, 32 bytes for AES-256-GCM with the decoded iv.
    unsigned char key[32];
    PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()),
                      kTourKeyIterations, EVP_sha256(), 32, key);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key,
                       reinterpret_cast<const unsigned char*>(iv.data()));
    // Base64 is read 4 MiB at a time; that is a multiple of four, so every read before the closing
    // quote ends on a whole group and decodes on its own.
    std::string text(4 << 20, '\0'), held;  // the last 16 bytes decoded may be the tag
    for (bool end = false; !end;) {
        page.read(text.data(), std::streamsize(text.size()));
        std::string_view got(text.data(), size_t(page.gcount()));
        // The closing quote ends the data; whatever follows it in the same read is dropped.
        if (size_t quote = got.find('"'); quote != std::string_view::npos) {
            got = got.substr(0, quote);
            end = true;
        }
        auto bytes = base64_decode_to_string(got);
        if (!bytes) return false;
        held += *bytes;
        // All but the last 16 bytes go to the cipher, since those may be the GCM tag that follows
        // the ciphertext: with 40 bytes held, 24 are decrypted and 16 kept back.
        const size_t give = held.size() > 16 ? held.size() - 16 : 0;
        std::string plain(give, '\0');
        int n = 0;
        if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n,
                              reinterpret_cast<const unsigned char*>(held.data()), int(give)) != 1)
            return false;
        seen(plain);
        held.erase(0, give);
    }
    int n = 0;
    unsigned char none[1];
    // Exactly 16 bytes must remain; they are set as the expected tag, and the final step fails
    // when it does not match.
    return held.size() == 16 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, held.data()) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), none, &n) == 1;
}

// Peak memory stays near one slice whatever the assets weigh, with or without a password: run in
// a child whose address space is capped below the assets' total, as reading them whole would need.
TEST(ExportTour, SingleFileStreamsAssetsLargerThanTheMemoryAllowed) {
    TempDir t;
    constexpr off_t kAsset = 160 << 20;  // three of them: 480 MiB, against a 200 MiB allowance
    ExportArgs a = base_args((t.path / "big").string(), "singlefile");
    a.assets.clear();
    std::string tour = "{";
    // Three sparse files of zeros and a tour naming each once as images/vN_clipN.mp4.
    for (int i = 0; i < 3; ++i) {
        fs::path clip = t.path / ("clip" + std::to_string(i) + ".mp4");
        std::ofstream(clip) << "";
        fs::resize_file(clip, kAsset);  // zeros, without writing them
        a.asset_sources.push_back({"v" + std::to_string(i), clip.filename().string(), std::nullopt, clip.string()});
        tour += "\"s" + std::to_string(i) + "\":\"images/v" + std::to_string(i) + "_clip" + std::to_string(i) + ".mp4\",";
    }
    a.tour_json = tour + "\"<\":1}";
    const fs::path page = t.path / "big.html";
    const std::string uri_prefix = "data:video/mp4;base64,";
    // Base64 length with padding is (n + 2) / 3 * 4; 160 MiB is 167772160 bytes, one more than a
    // multiple of three, so each encoding ends in "==".
    const size_t encoded = (size_t(kAsset) + 2) / 3 * 4;
    const std::string opening = "<style>body{}</style><script>runtime();</script><script>t=";
    for (const char* password : {"", "pässwörd"}) {
        SCOPED_TRACE(*password ? "with a password" : "without a password");
        a.password = *password ? std::optional<std::string>(password) : std::nullopt;
        // The export runs in a forked child so the address-space cap binds only the child; the
        // parent then checks the page.
        pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            std::ifstream status("/proc/self/status");
            rlim_t used = 0;
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmSize:", 0) == 0) used = std::stoull(line.substr(7)) * 1024;
            rlimit cap{used + (200u << 20), used + (200u << 20)};
            setrlimit(RLIMIT_AS, &cap);
            Events ev;
            auto out = export_tour_core(a, ev, fake_decoder());
            // _exit skips the test framework's teardown in the child; the parent reads success
            // from the exit status.
            _exit(out ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "export failed under the memory cap";
        std::ifstream in(page, std::ios::binary);
        if (!*password) {
            const std::string head = opening + "{\"s0\":\"" + uri_prefix;
            const std::string closing = "\"\\u003c\":1}</script>";
            // Each clip adds eight characters of key, quotes and comma around a data URI of the
            // prefix plus its encoded length; the rest is the opening, the "{" and the escaped
            // closing. A second copy of any clip would change this size.
            EXPECT_EQ(fs::file_size(page),
                      opening.size() + 1 +
                          3 * (std::string("\"s0\":\"\",").size() + uri_prefix.size() + encoded) +
                          closing.size());
            std::string start(head.size() + 8, '\0');
            in.read(start.data(), std::streamsize(start.size()));
            // Zero bytes encode as "A", so the first Base64 characters are all As.
            EXPECT_EQ(start, head + "AAAAAAAA");
            in.seekg(-24, std::ios::end);
            std::string end(24, '\0');
            in.read(end.data(), 24);
            // The last 24 bytes: the padding, the close of the last URI and the escaped "<" key.
            EXPECT_EQ(end, "==\",\"\\u003c\":1}</script>");
            continue;
        }
        // The document inside the envelope is the same as the page would carry in the clear
        // (unescaped): each clip's Base64 is "A"s (zeros) ending in "==".
        std::string skeleton;
        size_t letters = 0;
        ASSERT_TRUE(open_envelope_streamed(
            in, std::streamoff(opening.size()), password, [&](std::string_view p) {
                // As are counted and everything else kept, so the skeleton is the document with
                // each clip's Base64 reduced to its "==".
                for (char c : p) c == 'A' ? void(++letters) : skeleton.push_back(c);
            }));
        std::string expected = "{";
        for (int i = 0; i < 3; ++i)
            expected += "\"s" + std::to_string(i) + "\":\"" + uri_prefix + "==\",";
        EXPECT_EQ(skeleton, expected + "\"<\":1}");
        EXPECT_EQ(letters, 3 * (encoded - 2));
        // After the data the envelope closes with its iteration count and version fields, then the
        // closing tag.
        const std::string tail = R"(","iterations":250000,"v":1}</script>)";
        // The streamed read may have reached the end of the file and left the stream failed, which
        // would make the seek below do nothing.
        in.clear();
        in.seekg(-std::streamoff(tail.size()), std::ios::end);
        std::string end(tail.size(), '\0');
        in.read(end.data(), std::streamsize(end.size()));
        EXPECT_EQ(end, tail);
    }
}

TEST(ExportTour, FailuresAndCancellationLeaveThePreviousExport) {
    TempDir t;
    fs::path target = t.path / "tour.zip";
    // An earlier export at the same path that every failure must leave untouched.
    std::ofstream(target) << "previous export";
    struct Case {
        const char* what;
        std::function<void(ExportArgs&)> change;
        const char* message;
    } cases[] = {
        {"unknown mode", [](ExportArgs& a) { a.mode = "Webserver"; }, "unknown export mode: Webserver"},
        {"unsafe id", [](ExportArgs& a) { a.assets[0].id = "../x"; }, "invalid asset id: ../x"},
        {"bad base64",
         [](ExportArgs& a) { a.assets[0].data_base64 = "UElY\nRUxT"; }, "invalid base64 for asset a_1"},
        {"undecodable image",
         [](ExportArgs& a) { a.assets[0].data_base64 = base64_encode("BAD"); },
         "resize/encode failed for asset a_1 (Foto 1.JPG): not an image"},
        {"missing source",
         [](ExportArgs& a) { a.asset_sources = {{"v_2", "clip.mp4", std::nullopt, "/no/such/file"}}; },
         "failed to read asset v_2 from /no/such/file"},
        {"refused extra file",
         [](ExportArgs& a) { a.extra_files = {{"../x", "y"}}; },
         "invalid extra_files path (path traversal not allowed): ../x"},
        {"duplicate entry", [](ExportArgs& a) { a.extra_files = {{"index.html", "y"}}; }, nullptr},
    };
    // Each case must fail, leave the earlier file as it was, send no done event and leave only
    // that file in the folder. Mode names match exactly, so "Webserver" is unknown; Base64 with a
    // line break is refused; an extra file named index.html collides with the generated page, and
    // its message is not checked.
    for (const auto& c : cases) {
        Events ev;
        ExportArgs a = base_args(target.string(), "webserver");
        a.zip_output = true;
        c.change(a);
        auto out = export_tour_core(a, ev, fake_decoder());
        ASSERT_FALSE(out) << c.what;
        if (c.message) {
            EXPECT_EQ(out.error().message(), c.message) << c.what;
        }
        EXPECT_EQ(read(target), "previous export") << c.what;
        for (auto& e : ev.seen) EXPECT_NE(e["stage"], "done") << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(t.path), fs::directory_iterator()), 1)
            << c.what << ": temporary file left behind";
    }

    // Cancellation at several points: during the asset pass and while writing.
    for (const char* at : {"processing", "writing"}) {
        Events ev;
        ev.on_event = [at](const Json& e) {
            if (e["stage"] == at) export_cancel_flag().store(true);
        };
        ExportArgs a = base_args(target.string(), "webserver");
        a.zip_output = true;
        // Twelve more assets, so the export is still busy when the hook raises the flag on the
        // stage's first event.
        for (int i = 0; i < 12; ++i)
            a.assets.push_back({"x" + std::to_string(i), "f.bin", base64_encode("data"), std::nullopt});
        auto out = export_tour_core(a, ev, fake_decoder());
        ASSERT_FALSE(out) << at;
        EXPECT_EQ(out.error().message(), "export cancelled by user");
        EXPECT_EQ(read(target), "previous export");
    }
    // The flag is process-wide, so it is lowered again for the tests that follow.
    export_cancel_flag().store(false);
}

// Each output goes to the export's temporary folder as soon as it is encoded; that folder must
// never outlive the export, and only a finished export may replace the previous one.
TEST(ExportTour, SpilledOutputsReachOnlyAFinishedExport) {
    struct Mode {
        const char* what;
        const char* mode;
        bool zip;
        bool viewer;
        const char* target;  // what the output path becomes
    } modes[] = {
        {"folder", "webserver", false, false, "site"},
        {"archive", "webserver", true, false, "tour.zip"},
        {"viewer package", "pwa", true, true, "tour.tltour"},
        {"single file", "singlefile", false, false, "tour.html"},
    };
    // Each mode runs three times in one folder: failing, cancelled, then succeeding, the first two
    // compared with what the folder held before.
    enum class Ending { Failure, Cancel, Success };
    for (const Mode& m : modes) {
        TempDir t;
        const fs::path target = t.path / m.target;
        const bool folder = std::string(m.what) == "folder";
        // The earlier export's content: a folder's page and picture, or the single file.
        auto previous = [&] {
            if (!folder) return read(target);
            return read(target / "index.html") + "|" + read(target / "images/a_1_Foto_1.jpg");
        };
        if (folder) {
            fs::create_directories(target / "images");
            std::ofstream(target / "index.html") << "previous page";
            std::ofstream(target / "images/a_1_Foto_1.jpg") << "previous picture";
        } else {
            std::ofstream(target) << "previous export";
        }
        const std::string before = previous();
        for (Ending ending : {Ending::Failure, Ending::Cancel, Ending::Success}) {
            SCOPED_TRACE(std::string(m.what) + (ending == Ending::Failure  ? ", failure"
                                                : ending == Ending::Cancel ? ", cancel"
                                                                           : ", success"));
            Events ev;
            ExportArgs a = base_args((t.path / (folder ? "site" : "tour")).string(), m.mode);
            a.zip_output = m.zip;
            a.viewer_package = m.viewer;
            // Four workers over 26 assets, so outputs reach the spill folder from several threads
            // at once.
            a.export_threads = 4;
            a.generate_mobile_images = true;
            // 24 panoramas with distinct bytes, so each output is told apart by its source; a_1 is
            // listed too, which gives it a mobile variant.
            for (int i = 0; i < 24; ++i) {
                const std::string id = "p" + std::to_string(i);
                a.assets.push_back({id, "pano.jpg", base64_encode("PIXELS" + id), std::nullopt});
                a.panorama_asset_ids.push_back(id);
            }
            a.panorama_asset_ids.push_back("a_1");
            std::string refs;  // so the single page embeds them too
            for (int i = 0; i < 24; ++i)
                refs += "\"images/p" + std::to_string(i) + "_pano.jpg\",\"images/p" + std::to_string(i) +
                        "_mobile_pano.jpg\",";
            // The reference list becomes the first key of the existing document, replacing its
            // opening brace.
            a.tour_json = "{\"more\":[" + refs + "0]," + a.tour_json.substr(1);
            if (ending == Ending::Failure)
                a.assets.push_back({"z", "broken.png", base64_encode("BAD"), std::nullopt});
            if (ending == Ending::Cancel)
                ev.on_event = [](const Json& e) {
                    // Cancels when the processing count reaches 10, partway through the 26 assets.
                    if (e["stage"] == "processing" && e["current"] == 10) export_cancel_flag().store(true);
                };
            auto out = export_tour_core(a, ev, fake_decoder());
            export_cancel_flag().store(false);

            // Whatever the ending, the folder holds only the target: no spill folder or temporary
            // file remains.
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(t.path)) left.push_back(e.path().filename());
            EXPECT_EQ(left, std::vector<std::string>{m.target}) << "a temporary file or folder is left";
            if (ending != Ending::Success) {
                ASSERT_FALSE(out);
                EXPECT_EQ(out.error().message(), ending == Ending::Cancel
                                                     ? "export cancelled by user"
                                                     : "resize/encode failed for asset z (broken.png): not an image");
                EXPECT_EQ(previous(), before);
                continue;
            }
            ASSERT_TRUE(out) << out.error().message();
            // Every output once, with the bytes its encoder made.
            std::map<std::string, std::string> expected = {
                {"images/a_1_Foto_1.jpg", "ENC(PIXELS,4096,85,jpeg)"},
                {"images/a_1_mobile_Foto_1.jpg", "ENC(PIXELS,2048,70,jpeg)"},
                {"images/v_2_clip.mp4", "VIDEO"}};
            // With the three fixed entries, each panorama's main and mobile outputs make 51
            // expected files.
            for (int i = 0; i < 24; ++i) {
                const std::string id = "p" + std::to_string(i);
                expected["images/" + id + "_pano.jpg"] = "ENC(PIXELS" + id + ",4096,85,jpeg)";
                expected["images/" + id + "_mobile_pano.jpg"] = "ENC(PIXELS" + id + ",2048,70,jpeg)";
            }
            std::map<std::string, std::string> got;
            // In folder mode the images folder must hold exactly these files with exactly these
            // bytes.
            if (folder) {
                for (const auto& e : fs::directory_iterator(target / "images"))
                    got["images/" + e.path().filename().string()] = read(e.path());
            } else if (m.zip) {
                auto archive = zip::Archive::open(target);
                ASSERT_TRUE(archive) << archive.error().message();
                size_t images = 0;
                const auto& entries = (*archive)->entries();
                for (size_t i = 0; i < entries.size(); ++i) {
                    if (entries[i].name.rfind("images/", 0) != 0) continue;
                    ++images;
                    got[entries[i].name] = *(*archive)->read(i, 1 << 20);
                }
                // Names in a map would hide a duplicate entry, so image entries are also counted.
                EXPECT_EQ(images, expected.size()) << "an entry written twice";
            } else {
                const std::string page = read(target);
                for (const auto& [name, bytes] : expected) {
                    // Each output's Base64 must appear in the page, ended by its closing quote;
                    // searching again from one past the first match finds any second copy.
                    const std::string uri = ";base64," + base64_encode(bytes) + "\"";
                    const size_t at = page.find(uri);
                    EXPECT_NE(at, std::string::npos) << name;
                    EXPECT_EQ(page.find(uri, at + 1), std::string::npos) << name << " embedded twice";
                }
                // The page has no file list, so once every URI is found the outputs are taken as
                // the expected ones.
                got = expected;
            }
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(ExportCommands, DecodeArgumentsLikeThePage) {
    Outcome rejection;
    // Parsed from text, as the bridge hands it over.
    Json call = Json::parse(R"({"args":{"outputPath":"/tmp/x","mode":"webserver","tourJson":"{}",
        "skinCss":"","htmlTemplate":"","runtimeJs":"","threeJs":"","maxImageSize":0,
        "jpegQuality":100,"unknownKey":1}})");
    // Unknown keys are ignored, and missing optional values take their defaults: jpeg, a mobile
    // side of 2048 and quality 70.
    auto ok = decode_export_args(call, rejection);
    ASSERT_TRUE(ok) << rejection.value.dump();
    EXPECT_EQ(ok->image_format, "jpeg");
    EXPECT_EQ(ok->mobile_image_max_size, 2048u);
    EXPECT_EQ(ok->mobile_image_quality, 70);
    // 256 is out of the quality's range, so decoding is refused and the rejection marked as
    // failed.
    call["args"]["jpegQuality"] = Json::parse("256");
    EXPECT_FALSE(decode_export_args(call, rejection));
    EXPECT_FALSE(rejection.ok);
    call["args"]["jpegQuality"] = Json::parse("90");
    // A missing required key is refused, and the message names it.
    call["args"].erase("tourJson");
    EXPECT_FALSE(decode_export_args(call, rejection));
    EXPECT_NE(rejection.value.get<std::string>().find("tourJson"), std::string::npos);
}

}  // namespace
}  // namespace trelluna

namespace trelluna {
namespace {

// Runs a shell command with its output discarded and returns its status; 0 means success.
int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

TEST(ExportInterop, ArchivesOpenInOtherTools) {
    TempDir t;
    Events ev;
    ExportArgs a = base_args((t.path / "site").string(), "webserver");
    a.zip_output = true;
    // 5000 equal bytes, so the entry really goes through compression.
    a.extra_files = {{"README.txt", std::string(5000, 'r')}};
    auto zip_path = export_tour_core(a, ev, fake_decoder());
    ASSERT_TRUE(zip_path);
    // Both unzip's own test and Python's zipfile must accept the archive and read back the exact
    // bytes.
    EXPECT_EQ(run("unzip -t '" + *zip_path + "'"), 0);
    EXPECT_EQ(run("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                  "assert z.testzip() is None; assert z.read('README.txt')==b'r'*5000\" '" +
                  *zip_path + "'"),
              0);

    // A viewer package's Zstandard entries are plain zstd frames: the zstd tool reads them.
    a.viewer_package = true;
    a.output_path = (t.path / "viewer").string();
    auto pkg = export_tour_core(a, ev, fake_decoder());
    ASSERT_TRUE(pkg);
    auto archive = zip::Archive::open(*pkg);
    ASSERT_TRUE(archive);
    size_t idx = *(*archive)->find("README.txt");
    const zip::Entry& e = (*archive)->entry(idx);
    ASSERT_EQ(e.method, zip::Method::Zstd);
    std::string bytes = read(*pkg);
    // Local file header fields, little-endian: the name length sits at offset 26 and the extra
    // length at 28, and the data start after 30 fixed bytes plus both.
    uint16_t name_len = static_cast<uint8_t>(bytes[e.local_offset + 26]) |
                        static_cast<uint8_t>(bytes[e.local_offset + 27]) << 8;
    uint16_t extra_len = static_cast<uint8_t>(bytes[e.local_offset + 28]) |
                         static_cast<uint8_t>(bytes[e.local_offset + 29]) << 8;
    // compressed_size bytes from there are the entry's raw payload.
    std::string frame = bytes.substr(e.local_offset + 30 + name_len + extra_len, e.compressed_size);
    std::ofstream(t.path / "frame.zst", std::ios::binary) << frame;
    // The zstd tool must decompress the payload alone, showing it is a complete frame.
    ASSERT_EQ(run("zstd -q -d -f '" + (t.path / "frame.zst").string() + "' -o '" +
                  (t.path / "frame.txt").string() + "'"),
              0);
    EXPECT_EQ(read(t.path / "frame.txt"), std::string(5000, 'r'));
}

}  // namespace
}  // namespace trelluna
