/*
 * Encrypts and decrypts tour JSON in a JSON envelope of PBKDF2-derived AES-256-GCM.
 * encrypt_tour_json derives a TourKey with a fresh salt, escapes the text with ascii_tour_json,
 * then drives an EnvelopeWriter: begin writes the head with the salt and a fresh IV, add encrypts
 * the text in slices and streams its Base64, and finish appends the tag and the closing fields, so
 * calls must come in that order. decrypt_tour_json parses the envelope, decodes its fields,
 * re-derives the key from the stored salt and iterations, and relies on GCM's tag check to reject
 * a wrong password or damage.
 */
#include "commands/export/encryption.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "common/base64.hpp"
#include "common/json.hpp"
#include "common/utf8.hpp"

namespace trelluna {

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Fills all 32 bytes of key with PBKDF2-HMAC-SHA-256 of the password and salt; false only when
// OpenSSL reports failure.
bool derive_key(const std::string& password, const unsigned char* salt, size_t salt_len,
                int iterations, unsigned char key[32]) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                             static_cast<int>(salt_len), iterations, EVP_sha256(), 32, key) == 1;
}

// OPENSSL_cleanse zeroes memory in a way the compiler may not drop, unlike a plain memset of a
// buffer about to go out of use.
void wipe(unsigned char* p, size_t n) { OPENSSL_cleanse(p, n); }

}  // namespace

void EnvelopeWriter::FreeCtx::operator()(EVP_CIPHER_CTX* c) const {
    EVP_CIPHER_CTX_free(c);
}

Result<TourKey> TourKey::derive(const std::string& password) {
    if (password.empty()) return Error("password is empty");
    // The size limit keeps the password's length within the int that PBKDF2 takes.
    if (password.size() > INT_MAX) return Error("invalid AES key length");
    TourKey k;
    if (RAND_bytes(k.salt_.data(), int(k.salt_.size())) != 1)
        return Error("no random bytes for encryption");
    if (!derive_key(password, k.salt_.data(), k.salt_.size(), kTourKeyIterations, k.key_.data()))
        return Error("invalid AES key length");
    return k;
}

// The arrays are copied and the source key zeroed, so only the destination holds a usable key; the
// salt is left as it was.
TourKey::TourKey(TourKey&& o) noexcept : salt_(o.salt_), key_(o.key_) {
    wipe(o.key_.data(), o.key_.size());
}
TourKey& TourKey::operator=(TourKey&& o) noexcept {
    salt_ = o.salt_;
    key_ = o.key_;
    wipe(o.key_.data(), o.key_.size());
    return *this;
}
TourKey::~TourKey() {
    wipe(key_.data(), key_.size());
}

EnvelopeWriter::EnvelopeWriter(EnvelopeWriter&&) noexcept = default;
EnvelopeWriter& EnvelopeWriter::operator=(EnvelopeWriter&&) noexcept = default;
EnvelopeWriter::~EnvelopeWriter() = default;

namespace {

std::string b64(const unsigned char* p, size_t n) {
    return base64_encode(std::string_view(reinterpret_cast<const char*>(p), n));
}

}  // namespace

Result<EnvelopeWriter> EnvelopeWriter::begin(const TourKey& key, Sink out) {
    unsigned char iv[12];
    if (RAND_bytes(iv, sizeof iv) != 1) return Error("no random bytes for encryption");
    EnvelopeWriter w;
    // The IV length must be set between choosing the cipher and loading key and IV, hence two init
    // calls.
    w.ctx_.reset(EVP_CIPHER_CTX_new());
    if (!w.ctx_ ||
        EVP_EncryptInit_ex(w.ctx_.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(w.ctx_.get(), EVP_CTRL_GCM_SET_IVLEN, sizeof iv, nullptr) != 1 ||
        EVP_EncryptInit_ex(w.ctx_.get(), nullptr, nullptr, key.key(), iv) != 1)
        return Error("invalid AES key length");
    // The head ends inside the open data string, which add and finish continue and then close.
    w.out_ = std::move(out);
    // Base64 needs no JSON escaping, so the envelope is written directly.
    TRY_STATUS(w.out_(R"({"encrypted":true,"salt":")" + b64(key.salt().data(), key.salt().size()) +
                      R"(","iv":")" + b64(iv, sizeof iv) + R"(","data":")"));
    return w;
}

// Encodes whole groups of three bytes and carries the rest to the next piece, so the pieces'
// texts join into the Base64 of the whole ciphertext.
Status EnvelopeWriter::put_cipher(const unsigned char* p, size_t n, bool last) {
    text_.clear();
    if (!carry_.empty()) {
        // Example: with two bytes carried and a piece of five, one byte completes the group (four
        // Base64 characters), three more are encoded, and one is carried.
        const size_t take = std::min(n, 3 - carry_.size());
        carry_.append(reinterpret_cast<const char*>(p), take);
        p += take;
        n -= take;
        // A piece too short to complete the group is kept whole in carry_ and nothing is written.
        if (carry_.size() < 3 && !last) return {};
        base64_encode_append(text_, reinterpret_cast<const uint8_t*>(carry_.data()), carry_.size());
        carry_.clear();
    }
    // Only the last call encodes a partial group, so '=' padding can appear only at the very end
    // of data.
    const size_t whole = last ? n : n / 3 * 3;
    base64_encode_append(text_, p, whole);
    carry_.assign(reinterpret_cast<const char*>(p) + whole, n - whole);
    // The sink is skipped when there is nothing to write.
    return text_.empty() ? Status{} : out_(text_);
}

Status EnvelopeWriter::add(std::string_view plaintext) {
    // EVP takes int lengths, and each slice's ciphertext is held once: feed it in slices.
    constexpr size_t kSlice = 4u << 20;
    for (size_t at = 0; at < plaintext.size(); at += kSlice) {
        const size_t n = std::min(kSlice, plaintext.size() - at);
        if (cipher_.size() < n) cipher_.resize(n);
        auto* into = reinterpret_cast<unsigned char*>(cipher_.data());
        int written = 0;
        if (EVP_EncryptUpdate(ctx_.get(), into, &written,
                              reinterpret_cast<const unsigned char*>(plaintext.data() + at),
                              int(n)) != 1 ||
            size_t(written) != n)
            return Error("AES-GCM encryption failed: Error");
        TRY_STATUS(put_cipher(into, n, false));
    }
    return {};
}

Status EnvelopeWriter::finish() {
    unsigned char tag[16];
    int final_len = 0;
    // For GCM the final call emits no bytes; the 16-byte tag is then read from the context.
    if (EVP_EncryptFinal_ex(ctx_.get(), tag, &final_len) != 1 || final_len != 0 ||
        EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_GET_TAG, sizeof tag, tag) != 1)
        return Error("AES-GCM encryption failed: Error");
    // The tag goes through the same encoder as the last piece, so it follows the ciphertext inside
    // data and flushes any carried bytes with padding.
    TRY_STATUS(put_cipher(tag, sizeof tag, true));
    return out_(R"(","iterations":250000,"v":1})");
}

std::string ascii_tour_json(std::string_view json) {
    if (!is_valid_utf8(json)) return std::string(json);
    // Sequence length from a UTF-8 lead byte; sound only because the text was validated first.
    auto length_of = [](unsigned char lead) -> size_t { return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; };
    size_t grown = 0;
    for (size_t i = 0; i < json.size();) {
        const auto lead = static_cast<unsigned char>(json[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const size_t n = length_of(lead);
        grown += (n == 4 ? 12 : 6) - n;  // past the BMP: a surrogate pair
        i += n;
    }
    // Nothing to escape, or growth above a quarter, keeps the text: a 100-byte text may grow by 25
    // bytes at most, so five two-byte characters (20) are escaped but seven (28) are not.
    if (grown == 0 || grown * 4 > json.size()) return std::string(json);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(json.size() + grown);
    auto escape = [&](uint32_t unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
    };
    for (size_t i = 0; i < json.size();) {
        const auto lead = static_cast<unsigned char>(json[i]);
        if (lead < 0x80) {
            out += char(lead);
            ++i;
            continue;
        }
        const size_t n = length_of(lead);
        // The lead byte keeps 7 − n payload bits: the mask is 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        uint32_t cp = lead & (0xFF >> (n + 1));
        for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(json[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // Example: U+1F600 gives 0xF600 after the subtraction, then the escapes d83d and de00.
            escape(0xD800 | cp >> 10);
            escape(0xDC00 | (cp & 0x3FF));
        } else {
            escape(cp);
        }
        i += n;
    }
    return out;
}

Result<std::string> encrypt_tour_json(const std::string& tour_json_text, const std::string& password) {
    auto key = TourKey::derive(password);
    if (!key) return key.error();
    const std::string tour_json = ascii_tour_json(tour_json_text);
    std::string envelope;
    // Room for the Base64 of the text plus 16 tag bytes, rounded up to whole groups, and 128 more
    // for the fixed fields.
    envelope.reserve((tour_json.size() + 16 + 2) / 3 * 4 + 128);
    // The sink only appends, so it never fails.
    auto writer = EnvelopeWriter::begin(*key, [&](std::string_view text) {
        envelope.append(text);
        return Status{};
    });
    if (!writer) return writer.error();
    TRY_STATUS(writer->add(tour_json));
    TRY_STATUS(writer->finish());
    return envelope;
}

Result<std::string> decrypt_tour_json(const std::string& envelope_text,
                                      const std::string& password) {
    Json env = Json::parse(envelope_text, nullptr, false);
    // A text that does not parse, or lacks encrypted:true, is refused before any decoding.
    if (!env.is_object() || env.value("encrypted", false) != true)
        return Error("not an encrypted tour");
    auto field = [&](const char* k) -> std::optional<std::string> {
        if (!env.contains(k) || !env[k].is_string()) return std::nullopt;
        auto bytes = base64_decode_to_string(env[k].get<std::string>());
        return bytes ? std::optional<std::string>(std::move(*bytes)) : std::nullopt;
    };
    auto salt = field("salt"), iv = field("iv"), data = field("data");
    // The IV must be 12 bytes, and data must hold at least the 16-byte tag.
    if (!salt || !iv || !data || iv->size() != 12 || data->size() < 16)
        return Error("damaged encrypted tour");
    int iterations = env.value("iterations", 0);
    // A missing or non-positive count falls back to 250,000.
    if (iterations <= 0) iterations = kTourKeyIterations;
    unsigned char key[32];
    if (!derive_key(password, reinterpret_cast<const unsigned char*>(salt->data()), salt->size(),
                    iterations, key))
        return Error("key derivation failed");
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // The last 16 bytes of data are the tag; the rest is ciphertext.
    size_t n = data->size() - 16;
    std::string plain(n, '\0');
    int len = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key,
                                 reinterpret_cast<const unsigned char*>(iv->data())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                                reinterpret_cast<const unsigned char*>(data->data()),
                                static_cast<int>(n)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, data->data() + n) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len,
                                  &len) == 1;
    // The key is zeroed on success and failure alike.
    wipe(key, sizeof key);
    if (!ok) return Error("wrong password or damaged encrypted tour");
    return plain;
}

}  // namespace trelluna
