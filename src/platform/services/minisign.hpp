// Verification of minisign (Ed25519) signatures, the format release downloads are signed in.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace trelluna {

struct MinisignPublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> key{};
};

// Accepts the public-key file's text, or standard Base64 of it (as the build option holds it), or
// the bare Base64 key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Checks `signature` (the .minisig file's text, or Base64 of it) over `data`: the key identifier,
// the Ed25519 signature (of the data, or of its BLAKE2b-512 hash for prehashed signatures) and the
// global signature over the trusted comment.
Status verify_minisign(const MinisignPublicKey& key, std::string_view signature, std::string_view data);
// As above over a file's contents, hashed in a stream when the signature is prehashed.
Status verify_minisign_file(const MinisignPublicKey& key, std::string_view signature,
                            const std::filesystem::path& file);


}  // namespace trelluna
