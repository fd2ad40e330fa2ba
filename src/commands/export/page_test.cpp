/*
 * Tests the page builder and the page writers against each other, and the encryption of the tour
 * document. pages_of_every_writer runs one ExportArgs through build_export_html, the streamed
 * single-file writer, the archive writer and the folder writer, so a single expected string checks
 * all four. The slot fixture is the table the front end is tested against too. The encryption
 * tests check the ASCII form of sealed documents, the envelope's fields and sizes, and the refusal
 * of wrong passwords.
 */
#include "commands/export/page.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "commands/export/encryption.hpp"
#include "commands/export/export_writers.hpp"
#include "common/base64.hpp"
#include "common/json.hpp"
#include "common/test_support.hpp"
#include "common/zip/zip.hpp"

namespace trelluna {
namespace {

// {{UNKNOWN}} and a trailing lone "{{" stay plain text. In the second call, an empty tour and skin
// leave nothing, and `true` inlines the runtime as a script element.
TEST(ExportPage, FillsEachSlotOnceWhereTheTemplatePutIt) {
    const std::string tpl =
        "<head><style>{{SKIN_CSS}}</style>{{RUNTIME_TAG}}</head><script>var d={{TOUR_JSON}};"
        "</script>{{UNKNOWN}}{{";
    // Slot texts inside the values must come out as they went in.
    std::string tour = R"({"title":"{{SKIN_CSS}} and {{RUNTIME_TAG}}"})";
    EXPECT_EQ(build_export_html(tpl, tour, "b{c:{{RUNTIME_TAG}}}", "ignored", false),
              "<head><style>b{c:{{RUNTIME_TAG}}}</style><script defer "
              "src=\"skyweavejs.bundle.umd.js\"></script></head><script>var d=" +
                  tour + ";</script>{{UNKNOWN}}{{");
    EXPECT_EQ(build_export_html("{{RUNTIME_TAG}}{{TOUR_JSON}}{{SKIN_CSS}}", "", "", "run()", true),
              "<script>run()</script>");
}

// Discards progress events; the tests look only at the written files.
struct NoEvents : EventSink {
    void emit(const std::string&, Json) override {}
};

// Reads the whole file as bytes; a missing file reads as an empty string.
std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Every host writer of the page: the page built whole, the streamed single file, and the
// index.html of an archive and of a folder.
std::vector<std::string> pages_of_every_writer(ExportArgs a, const std::filesystem::path& dir) {
    NoEvents events;
    std::vector<std::string> pages;
    pages.push_back(build_export_html(a.html_template, a.tour_json, a.skin_css, a.runtime_js, true));
    a.output_path = (dir / "one.html").string();
    // No files are passed, so nothing is inlined. A failure becomes "refused: ..." text, so the
    // comparison shows the error.
    auto one = write_singlefile_export(a, {});
    pages.push_back(one ? read_all(*one) : "refused: " + one.error().message());
    // The archive and folder pages always use the external tag, and an empty runtime also keeps
    // the runtime file out of them.
    a.runtime_js.clear();  // the external tag for the archive and the folder
    a.output_path = (dir / "tour.zip").string();
    auto archived = write_export_archive(a, {}, events);
    std::string page = "refused";
    if (archived) {
        auto zip = zip::Archive::open(*archived);
        if (zip && (*zip)->find("index.html")) page = *(*zip)->read(*(*zip)->find("index.html"), 1 << 20);
    }
    pages.push_back(page);
    a.output_path = (dir / "folder").string();
    auto folder = write_export_folder(a, {}, events);
    pages.push_back(folder ? read_all(dir / "folder/index.html") : "refused: " + folder.error().message());
    return pages;
}

TEST(ExportPage, FillsATemplateAsItStands) {
    struct Case {
        const char* tpl;
        const char* inline_page;    // the runtime inlined: the single file
        const char* external_page;  // the runtime's file beside the page
    } cases[] = {
        {"<script>t={{TOUR_JSON}}</script>", "<script>t={\"a\":1}</script>", "<script>t={\"a\":1}</script>"},
        {"<style>{{SKIN_CSS}}</style>", "<style>b{}</style>", "<style>b{}</style>"},
        {"<head>{{RUNTIME_TAG}}</head>", "<head><script>rt()</script></head>",
         "<head><script defer src=\"skyweavejs.bundle.umd.js\"></script></head>"},
        {"no slots", "no slots", "no slots"},
        {"{{SKIN_CSS}}|{{TOUR_JSON}}|{{SKIN_CSS}}", "b{}|{\"a\":1}|b{}", "b{}|{\"a\":1}|b{}"},
    };
    test_support::TempDir tmp;
    int n = 0;
    // Each case gets its own subdirectory, so one case's outputs never meet another's.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tpl);
        ExportArgs a;
        a.tour_json = R"({"a":1})";
        a.skin_css = "b{}";
        a.runtime_js = "rt()";
        a.html_template = c.tpl;
        const auto dir = tmp.path() / std::to_string(++n);
        std::filesystem::create_directories(dir);
        EXPECT_EQ(pages_of_every_writer(a, dir),
                  (std::vector<std::string>{c.inline_page, c.inline_page, c.external_page, c.external_page}));
    }
}

// The table the front end's template and writer are tested against too.
struct SlotFixture {
    std::vector<std::string> slots;
    std::vector<std::pair<std::string, std::string>> values;  // project text, as the template carries it
};

// Reads the slot names, then pairs of a project text and its escaped form as the template carries
// it.
SlotFixture read_slot_fixture() {
    std::ifstream in(TRELLUNA_SOURCE_DIR "/tests/fixtures/page-template-slots.json");
    Json j = Json::parse(in);
    SlotFixture f;
    for (const auto& s : j["slots"]) f.slots.push_back(s.get<std::string>());
    for (const auto& v : j["values"]) f.values.emplace_back(v["text"], v["escaped"]);
    return f;
}

// A page as the front end's template lays out the project's texts: the title, the shape style,
// the theme colour and the preload address.
std::string template_with(const std::string& value) {
    // The same value stands in four places, in attributes and in element text, ahead of the three
    // slots.
    return "<html data-pano-shape=\"" + value + "\"><head><title>" + value +
           "</title><meta name=\"theme-color\" content=\"" + value +
           "\"><link rel=\"preload\" as=\"image\" href=\"" + value +
           "\"><style>{{SKIN_CSS}}</style>{{RUNTIME_TAG}}</head><body><script>t={{TOUR_JSON}}"
           "</script></body></html>";
}

// The fixture's slot list must equal kPageSlots. The expected page fills the first occurrence of
// each slot. The tour holds a quote and attribute text but no '<', so escaping leaves it
// unchanged.
TEST(ExportPage, AProjectTextInTheTemplateNeverBecomesASlot) {
    SlotFixture fixture = read_slot_fixture();
    EXPECT_EQ(fixture.slots, std::vector<std::string>(kPageSlots.begin(), kPageSlots.end()));
    ASSERT_FALSE(fixture.values.empty());
    const std::string tour = R"({"t":"\" onanimationstart=\"x"})";
    test_support::TempDir tmp;
    int n = 0;
    for (const auto& [text, escaped] : fixture.values) {
        ++n;
        std::string want = template_with(escaped);
        for (auto [slot, value] : {std::pair{"{{SKIN_CSS}}", std::string("css{}")},
                                   {"{{RUNTIME_TAG}}", std::string("<script>rt()</script>")},
                                   {"{{TOUR_JSON}}", tour}})
            want.replace(want.find(slot), std::string_view(slot).size(), value);

        ExportArgs a;
        a.tour_json = tour;
        a.skin_css = "css{}";
        a.runtime_js = "rt()";
        a.html_template = template_with(escaped);
        EXPECT_EQ(build_export_html(a.html_template, tour, a.skin_css, a.runtime_js, true), want) << text;
        a.output_path = (tmp.path() / ("one-" + std::to_string(n) + ".html")).string();
        auto one = write_singlefile_export(a, {});
        ASSERT_TRUE(one) << text << ": " << one.error().message();
        EXPECT_EQ(read_all(*one), want) << text;
    }
}

// Covers '<', both separators, a near miss (E2 80 A7) that stays as it is, and non-ASCII text that
// passes through unchanged.
TEST(ExportPage, TourDocumentCannotCloseTheScript) {
    EXPECT_EQ(escape_tour_json_for_script(R"({"t":"</script><b>&'\"\\"})"),
              R"({"t":"\u003c/script>\u003cb>&'\"\\"})");
    EXPECT_EQ(escape_tour_json_for_script("a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xE2\x80\xA7"),
              "a\\u2028b\\u2029c\xE2\x80\xA7");
    std::string plain = "{\"title\":\"日本語 ok\"}";
    EXPECT_EQ(escape_tour_json_for_script(plain), plain);
}

// ascii_tour_json escapes non-ASCII when that costs little. Mostly non-Latin text and bytes that
// are not UTF-8 are kept as they are.
TEST(TourEncryption, SealedTextIsAsciiWhenThatAddsLittle) {
    struct Case {
        std::string json, sealed;
    } cases[] = {
        {R"({"t":"Raum – Küche","id":"abcdefghijklmnopqrstuvwxyz0123456789"})",
         R"({"t":"Raum \u2013 K\u00fcche","id":"abcdefghijklmnopqrstuvwxyz0123456789"})"},
        // Past the BMP: a surrogate pair, as JSON writes it.
        {"{\"e\":\"\xF0\x9F\x8F\xA0 a house, a garden and a street\"}",
         R"({"e":"\ud83c\udfe0 a house, a garden and a street"})"},
        {R"({"t":"plain"})", R"({"t":"plain"})"},
        // Mostly Japanese: escapes would nearly double it, so it stays.
        {R"({"t":"会議室から海が見えます"})", R"({"t":"会議室から海が見えます"})"},
        // Not UTF-8: left to the reader as it is.
        {"{\"t\":\"\xC3(abcdefghijklmnopqrstuvwxyz\"}", "{\"t\":\"\xC3(abcdefghijklmnopqrstuvwxyz\"}"},
    };
    for (const auto& c : cases) {
        const std::string sealed = ascii_tour_json(c.json);
        EXPECT_EQ(sealed, c.sealed) << c.json;
        // Any escaped form must parse to the same JSON as the input.
        if (sealed != c.json) {
            EXPECT_EQ(Json::parse(sealed), Json::parse(c.json)) << c.json;
        }
    }
}

// Two encryptions of one document must differ in salt and data. The ciphertext is the sealed
// document plus 16 bytes, and a password differing in one letter must fail.
TEST(TourEncryption, EnvelopeRoundTripsAndResistsWrongPasswords) {
    const std::string doc = R"({"scenes":[{"id":"s1","title":"Ünïcode ✓"}]})";
    auto a = encrypt_tour_json(doc, "pässwörd");
    auto b = encrypt_tour_json(doc, "pässwörd");
    ASSERT_TRUE(a && b);
    Json ja = Json::parse(*a), jb = Json::parse(*b);
    EXPECT_EQ(ja.dump(), *a);  // compact
    std::vector<std::string> keys;
    for (auto it = ja.begin(); it != ja.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"encrypted", "salt", "iv", "data", "iterations", "v"}));
    EXPECT_EQ(ja["iterations"], 250000);
    EXPECT_EQ(ja["v"], 1);
    EXPECT_EQ(ja["salt"].get<std::string>().size(), 24u);
    EXPECT_EQ(ja["iv"].get<std::string>().size(), 16u);
    const std::string sealed = ascii_tour_json(doc);
    EXPECT_EQ(base64_decode(ja["data"].get<std::string>())->size(), sealed.size() + 16);
    EXPECT_NE(ja["salt"], jb["salt"]);
    EXPECT_NE(ja["data"], jb["data"]);
    EXPECT_EQ(*decrypt_tour_json(*a, "pässwörd"), sealed);
    EXPECT_EQ(*decrypt_tour_json(*b, "pässwörd"), sealed);
    EXPECT_EQ(Json::parse(sealed), Json::parse(doc));
    EXPECT_FALSE(decrypt_tour_json(*a, "passwörd"));

    // An empty document still gives 16 bytes of data, which is 24 Base64 characters; an empty
    // password is refused.
    auto empty_doc = encrypt_tour_json("", "x");
    ASSERT_TRUE(empty_doc);
    EXPECT_EQ(Json::parse(*empty_doc)["data"].get<std::string>().size(), 24u);
    auto refused = encrypt_tour_json(doc, "");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "password is empty");
}

}  // namespace
}  // namespace trelluna
