#include "common/base64.hpp"

#include <gtest/gtest.h>

namespace trelluna {
namespace {

TEST(Base64, RoundTripsAndRejectsMalformedText) {
    struct Case {
        std::string plain, encoded;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                 {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\xfe", 3), "AP/+"}};
    for (const auto& c : cases) {
        EXPECT_EQ(base64_encode(c.plain), c.encoded);
        EXPECT_EQ(*base64_decode_to_string(c.encoded), c.plain);
    }
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v\n", "Zm-v", "Zm9=v", "=Zm9"})
        EXPECT_FALSE(base64_decode_to_string(bad)) << bad;
}

TEST(Base64, RefusesWhatIsNotCanonical) {
    EXPECT_EQ(*base64_decode(""), std::vector<uint8_t>{});
    EXPECT_EQ(*base64_decode("TWFu"), (std::vector<uint8_t>{'M', 'a', 'n'}));
    EXPECT_EQ(*base64_decode("TWE="), (std::vector<uint8_t>{'M', 'a'}));
    EXPECT_EQ(*base64_decode("TQ=="), (std::vector<uint8_t>{'M'}));
    EXPECT_EQ(*base64_decode("+/+/"), (std::vector<uint8_t>{0xFB, 0xFF, 0xBF}));
    for (const char* bad : {"TWF", "TW Fu", "TWFu\n", "data:image/jpeg;base64,TWFu", "TWF=", "TR==", "T===",
                            "TQ=a", "-_-_", "TQ==TWFu"})
        EXPECT_FALSE(base64_decode(bad).ok()) << bad;
}

}  // namespace
}  // namespace trelluna
