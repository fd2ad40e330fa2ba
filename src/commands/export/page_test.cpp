#include "commands/export/page.hpp"

#include <gtest/gtest.h>

#include "commands/export/encryption.hpp"
#include "common/base64.hpp"
#include "common/json.hpp"

namespace trelluna {
namespace {

TEST(ExportPage, FillsEachPlaceholderOnceInOnePass) {
    const std::string tpl =
        "<head><style>{{SKIN_CSS}}</style>{{RUNTIME_TAG}}</head><script>var d={{TOUR_JSON}};"
        "var e={{TOUR_JSON}};</script>{{UNKNOWN}}{{";
    // Placeholder texts inside the values must come out as they went in.
    std::string tour = R"({"title":"{{SKIN_CSS}} and {{RUNTIME_TAG}}"})";
    std::string html = build_export_html(tpl, tour, "b{c:{{RUNTIME_TAG}}}", "ignored", false);
    EXPECT_EQ(html,
              "<head><style>b{c:{{RUNTIME_TAG}}}</style><script defer "
              "src=\"skyweavejs.bundle.umd.js\"></script></head><script>var d=" +
                  tour + ";var e=" + tour + ";</script>{{UNKNOWN}}{{");
    EXPECT_EQ(build_export_html("{{RUNTIME_TAG}}", "", "", "", true), "<script></script>");
    EXPECT_EQ(build_export_html("{{RUNTIME_TAG}}", "", "", "run()", true),
              "<script>run()</script>");
    EXPECT_EQ(build_export_html("no placeholders", "x", "y", "z", true), "no placeholders");
}

TEST(ExportPage, TourDocumentCannotCloseTheScript) {
    EXPECT_EQ(escape_tour_json_for_script(R"({"t":"</script><b>&'\"\\"})"),
              R"({"t":"\u003c/script>\u003cb>&'\"\\"})");
    EXPECT_EQ(escape_tour_json_for_script("a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xE2\x80\xA7"),
              "a\\u2028b\\u2029c\xE2\x80\xA7");
    std::string plain = "{\"title\":\"日本語 ok\"}";
    EXPECT_EQ(escape_tour_json_for_script(plain), plain);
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
    EXPECT_EQ(base64_decode(ja["data"].get<std::string>())->size(), doc.size() + 16);
    EXPECT_NE(ja["salt"], jb["salt"]);
    EXPECT_NE(ja["data"], jb["data"]);
    EXPECT_EQ(*decrypt_tour_json(*a, "pässwörd"), doc);
    EXPECT_EQ(*decrypt_tour_json(*b, "pässwörd"), doc);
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
