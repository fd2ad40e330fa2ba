#include "common/file_name.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "common/json.hpp"

#include "common/utf8.hpp"

namespace trelluna {
namespace {

TEST(SanitizeFileName, OneUnderscorePerCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {".", "."},
        {"..", ".."},
        {"photo 1.JPG", "photo_1.JPG"},
        {"a/b\\c:d", "a_b_c_d"},
        {"写真.jpg", "__.jpg"},
        {"\xC3\xA9.png", "_.png"},     // precomposed é
        {"e\xCC\x81.png", "e_.png"},   // e + combining acute
        {"\xF0\x9F\x98\x80", "_"},     // outside the BMP
        {"ok-name_1.tar.gz", "ok-name_1.tar.gz"},
        {"\xFF\xFE", "__"},            // stray bytes count one each
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(sanitize_file_name(in), want) << in;
}

TEST(PublishedFileName, FollowsTheTableThePageFollows) {
    std::ifstream in(TRELLUNA_SOURCE_DIR "/tests/fixtures/published-names.json");
    ASSERT_TRUE(in) << "fixture missing";
    const auto table = nlohmann::json::parse(in);
    ASSERT_FALSE(table["cases"].empty());
    for (const auto& c : table["cases"])
        EXPECT_EQ(published_file_name(c[0].get<std::string>()), c[1].get<std::string>()) << c[0];
}

TEST(Utf8, LossyReplacesInvalidSequences) {
    EXPECT_TRUE(is_valid_utf8("キャッシュ/ok"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
    // One replacement per broken sequence (a cut-off character is one, not one per byte).
    EXPECT_EQ(lossy_utf8("a\xFF" "b\xE3\x80"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(lossy_utf8("\xE3\x80x\xED\xA0\x80"),
              "\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace trelluna
