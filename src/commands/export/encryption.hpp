// The encrypted tour envelope of password-protected exports: PBKDF2-HMAC-SHA-256 (250,000
// iterations) over the password, AES-256-GCM with the tag after the ciphertext.
#pragma once

#include <string>

#include "common/result.hpp"

namespace trelluna {

inline constexpr int kTourKeyIterations = 250000;

// {"encrypted":true,"salt":…,"iv":…,"data":…,"iterations":250000,"v":1}
Result<std::string> encrypt_tour_json(const std::string& tour_json, const std::string& password);

// Opens an envelope (used to check our own output); fails on a wrong password or damage.
Result<std::string> decrypt_tour_json(const std::string& envelope, const std::string& password);

}  // namespace trelluna
