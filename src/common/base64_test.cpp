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

}  // namespace
}  // namespace trelluna
