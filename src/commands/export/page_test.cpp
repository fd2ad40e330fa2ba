#include "commands/export/page.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "commands/export/encryption.hpp"
#include "commands/export/export_writers.hpp"
#include "common/base64.hpp"
#include "common/json.hpp"
#include "common/test_support.hpp"

namespace trelluna {
namespace {

TEST(ExportPage, FillsEachSlotOnceWhereTheTemplatePutIt) {
    const std::string tpl =
        "<head><style>{{SKIN_CSS}}</style>{{RUNTIME_TAG}}</head><script>var d={{TOUR_JSON}};"
        "</script>{{UNKNOWN}}{{";
    // Slot texts inside the values must come out as they went in.
    std::string tour = R"({"title":"{{SKIN_CSS}} and {{RUNTIME_TAG}}"})";
    auto html = build_export_html(tpl, tour, "b{c:{{RUNTIME_TAG}}}", "ignored", false);
    ASSERT_TRUE(html) << html.error().message();
    EXPECT_EQ(*html,
              "<head><style>b{c:{{RUNTIME_TAG}}}</style><script defer "
              "src=\"skyweavejs.bundle.umd.js\"></script></head><script>var d=" +
                  tour + ";</script>{{UNKNOWN}}{{");
    EXPECT_EQ(*build_export_html("{{RUNTIME_TAG}}{{TOUR_JSON}}{{SKIN_CSS}}", "", "", "run()", true),
              "<script>run()</script>");
}

TEST(ExportPage, RefusesATemplateWhoseSlotsAreNotEachThereOnce) {
    const std::pair<const char*, const char*> cases[] = {
        {"{{TOUR_JSON}}{{SKIN_CSS}}{{RUNTIME_TAG}}{{TOUR_JSON}}",
         "page template holds {{TOUR_JSON}} more than once"},
        {"{{TOUR_JSON}}{{RUNTIME_TAG}}", "page template has no {{SKIN_CSS}}"},
        {"no slots", "page template has no {{TOUR_JSON}}"},
    };
    for (auto [tpl, message] : cases) {
        auto html = build_export_html(tpl, "{}", "", "", true);
        ASSERT_FALSE(html) << tpl;
        EXPECT_EQ(html.error().message(), message) << tpl;
    }
}

// The table the front end's template and writer are tested against too.
struct SlotFixture {
    std::vector<std::string> slots;
    std::vector<std::pair<std::string, std::string>> values;  // project text, as the template carries it
};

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
    return "<html data-pano-shape=\"" + value + "\"><head><title>" + value +
           "</title><meta name=\"theme-color\" content=\"" + value +
           "\"><link rel=\"preload\" as=\"image\" href=\"" + value +
           "\"><style>{{SKIN_CSS}}</style>{{RUNTIME_TAG}}</head><body><script>t={{TOUR_JSON}}"
           "</script></body></html>";
}

struct NoEvents : EventSink {
    void emit(const std::string&, Json) override {}
};

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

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
        auto page = build_export_html(a.html_template, tour, a.skin_css, a.runtime_js, true);
        ASSERT_TRUE(page) << text << ": " << page.error().message();
        EXPECT_EQ(*page, want) << text;
        a.output_path = (tmp.path() / ("one-" + std::to_string(n) + ".html")).string();
        auto one = write_singlefile_export(a, {});
        ASSERT_TRUE(one) << text << ": " << one.error().message();
        EXPECT_EQ(read_all(*one), want) << text;

        // The same text as a template that left "{" alone spells a slot a second time: every
        // writer refuses it and writes nothing.
        if (text.find("{{") == std::string::npos) continue;
        a.html_template = template_with(text);
        NoEvents events;
        const std::string base = (tmp.path() / ("refused-" + std::to_string(n))).string();
        a.output_path = base + ".html";
        auto streamed = write_singlefile_export(a, {});
        a.output_path = base + ".zip";
        auto archived = write_export_archive(a, {}, events);
        a.output_path = base + "-folder";
        auto folder = write_export_folder(a, {}, events);
        for (const auto* refused : {&streamed, &archived, &folder}) {
            ASSERT_FALSE(*refused) << text;
            EXPECT_NE(refused->error().message().find("more than once"), std::string::npos) << text;
        }
        for (const char* suffix : {".html", ".zip", "-folder"})
            EXPECT_FALSE(std::filesystem::exists(base + suffix)) << text << suffix;
    }
}

TEST(ExportPage, TourDocumentCannotCloseTheScript) {
    EXPECT_EQ(escape_tour_json_for_script(R"({"t":"</script><b>&'\"\\"})"),
              R"({"t":"\u003c/script>\u003cb>&'\"\\"})");
    EXPECT_EQ(escape_tour_json_for_script("a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xE2\x80\xA7"),
              "a\\u2028b\\u2029c\xE2\x80\xA7");
    std::string plain = "{\"title\":\"日本語 ok\"}";
    EXPECT_EQ(escape_tour_json_for_script(plain), plain);
}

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
        if (sealed != c.json) {
            EXPECT_EQ(Json::parse(sealed), Json::parse(c.json)) << c.json;
        }
    }
}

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

    auto empty_doc = encrypt_tour_json("", "x");
    ASSERT_TRUE(empty_doc);
    EXPECT_EQ(Json::parse(*empty_doc)["data"].get<std::string>().size(), 24u);
    auto refused = encrypt_tour_json(doc, "");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "password is empty");
}

}  // namespace
}  // namespace trelluna
