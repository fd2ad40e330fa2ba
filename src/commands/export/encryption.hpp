// The encrypted tour envelope of password-protected exports: PBKDF2-HMAC-SHA-256 (250,000
// iterations) over the password, AES-256-GCM with the tag after the ciphertext.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace trelluna {

inline constexpr int kTourKeyIterations = 250000;

// {"encrypted":true,"salt":…,"iv":…,"data":…,"iterations":250000,"v":1}; the sealed text is
// `ascii_tour_json` of the document.
Result<std::string> encrypt_tour_json(const std::string& tour_json, const std::string& password);

// The JSON text with every character past ASCII written as a \u escape, when that adds at most a
// quarter to its size; else (or when it is not valid UTF-8) the text as it is. A page decodes a
// text of ASCII alone several times faster than one holding even a few other characters, and
// parses it as fast; a text made mostly of such characters would grow by more than that saves.
std::string ascii_tour_json(std::string_view json);

// Opens an envelope (used to check our own output); fails on a wrong password or damage.
Result<std::string> decrypt_tour_json(const std::string& envelope, const std::string& password);

// A key derived from a password with a fresh salt; wiped when destroyed.
class TourKey {
public:
    // Fails with "password is empty" or "invalid AES key length".
    static Result<TourKey> derive(const std::string& password);
    TourKey(TourKey&&) noexcept;
    TourKey& operator=(TourKey&&) noexcept;
    ~TourKey();

    const std::array<unsigned char, 16>& salt() const { return salt_; }
    const unsigned char* key() const { return key_.data(); }

private:
    TourKey() = default;
    std::array<unsigned char, 16> salt_{};
    std::array<unsigned char, 32> key_{};
};

// Writes one envelope as its document arrives, piece by piece, so that a document of any size
// needs only a slice of memory: each piece is encrypted and its Base64 text handed on at once;
// `finish` appends the tag and the envelope's closing fields. Every envelope draws a fresh nonce.
class EnvelopeWriter {
public:
    using Sink = std::function<Status(std::string_view)>;

    // Writes the envelope's head (up to the opening quote of "data") to `out`.
    static Result<EnvelopeWriter> begin(const TourKey& key, Sink out);
    EnvelopeWriter(EnvelopeWriter&&) noexcept;
    EnvelopeWriter& operator=(EnvelopeWriter&&) noexcept;
    ~EnvelopeWriter();

    Status add(std::string_view plaintext);
    Status finish();

private:
    EnvelopeWriter() = default;
    Status put_cipher(const unsigned char* p, size_t n, bool last);

    struct FreeCtx {
        void operator()(EVP_CIPHER_CTX* c) const;
    };
    std::unique_ptr<EVP_CIPHER_CTX, FreeCtx> ctx_;
    Sink out_;
    std::string cipher_;  // one slice's ciphertext
    std::string carry_;   // ciphertext not yet encoded: fewer than three bytes between pieces
    std::string text_;    // one slice's Base64
};

}  // namespace trelluna
