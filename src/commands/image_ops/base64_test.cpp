/*
 * Checks that base64 round-trips inputs of every length from 0 to 39 and matches a known encoding.
 * Also checks that decoding rejects non-canonical text (newlines, spaces, bad or missing padding,
 * a data-URL prefix) with exact error messages.
 */
#include "commands/image_ops/base64.hpp"

#include <gtest/gtest.h>

namespace trelluna {
namespace {

TEST(Base64, RoundTripsEveryLength) {
    std::vector<uint8_t> bytes;
    for (int n = 0; n < 40; ++n) {
        auto back = base64_decode(base64_encode(bytes));
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, bytes);
        // The byte is appended after the check, so the first pass tests empty input. The values
        // wrap modulo 256.
        bytes.push_back(uint8_t(n * 37 + 11));
    }
    // Four bytes make one full group plus one leftover byte, which encodes as two symbols and two
    // padding characters.
    EXPECT_EQ(base64_encode(std::vector<uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
}

TEST(Base64, AcceptsOnlyCanonicalText) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
        {"Zm9vYg", "Invalid padding"},
        {"Zm9vYg=", "Invalid padding"},
        {"Zm9vYg===", "Invalid padding"},
        {"Zm9vY", "Invalid input length: 5"},
        {"Zm=vYg==", "Invalid symbol 118, offset 3."},
        {"Zm9vYh==", "Invalid last symbol 104, offset 5."},
        {"data:image/png;base64,AAAA", "Invalid symbol 58, offset 4."},
        {"Zm9v Yg==", "Invalid symbol 32, offset 4."},
    };
    for (const Case& c : cases) {
        auto r = base64_decode(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().message(), c.error) << c.text;
    }
    // The empty string is valid and decodes.
    EXPECT_TRUE(base64_decode("").ok());
}

}  // namespace
}  // namespace trelluna
