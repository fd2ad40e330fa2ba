#include "commands/export/encryption.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

#include "common/base64.hpp"
#include "common/json.hpp"

namespace trelluna {

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

bool derive_key(const std::string& password, const unsigned char* salt, size_t salt_len,
                int iterations, unsigned char key[32]) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                             static_cast<int>(salt_len), iterations, EVP_sha256(), 32, key) == 1;
}

void wipe(unsigned char* p, size_t n) { OPENSSL_cleanse(p, n); }

}  // namespace

Result<std::string> encrypt_tour_json(const std::string& tour_json, const std::string& password) {
    if (password.empty()) return Error("password is empty");
    if (password.size() > INT_MAX) return Error("invalid AES key length");
    unsigned char salt[16], iv[12], key[32];
    if (RAND_bytes(salt, sizeof salt) != 1 || RAND_bytes(iv, sizeof iv) != 1)
        return Error("no random bytes for encryption");
    if (!derive_key(password, salt, sizeof salt, kTourKeyIterations, key))
        return Error("invalid AES key length");

    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, sizeof iv, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key, iv) != 1) {
        wipe(key, sizeof key);
        return Error("invalid AES key length");
    }
    wipe(key, sizeof key);

    std::string data(tour_json.size() + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(data.data());
    const auto* in = reinterpret_cast<const unsigned char*>(tour_json.data());
    size_t done = 0;
    // EVP takes int lengths: feed large documents in slices.
    constexpr size_t kSlice = 1u << 30;
    while (done < tour_json.size()) {
        int n = static_cast<int>(std::min(kSlice, tour_json.size() - done));
        int written = 0;
        if (EVP_EncryptUpdate(ctx.get(), out + done, &written, in + done, n) != 1 || written != n)
            return Error("AES-GCM encryption failed: Error");
        done += static_cast<size_t>(n);
    }
    int final_len = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), out + done, &final_len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out + done) != 1)
        return Error("AES-GCM encryption failed: Error");

    auto b64 = [](const unsigned char* p, size_t n) {
        return base64_encode(std::string_view(reinterpret_cast<const char*>(p), n));
    };
    // Base64 needs no JSON escaping, so the envelope is written directly (documents run to
    // hundreds of megabytes; a JSON serialiser would copy and scan them once more).
    std::string envelope = R"({"encrypted":true,"salt":")";
    std::string body = base64_encode(data);
    envelope.reserve(body.size() + 128);
    envelope += b64(salt, sizeof salt);
    envelope += R"(","iv":")";
    envelope += b64(iv, sizeof iv);
    envelope += R"(","data":")";
    envelope += body;
    envelope += R"(","iterations":250000,"v":1})";
    return envelope;
}

Result<std::string> decrypt_tour_json(const std::string& envelope_text,
                                      const std::string& password) {
    Json env = Json::parse(envelope_text, nullptr, false);
    if (!env.is_object() || env.value("encrypted", false) != true)
        return Error("not an encrypted tour");
    auto field = [&](const char* k) -> std::optional<std::string> {
        if (!env.contains(k) || !env[k].is_string()) return std::nullopt;
        auto bytes = base64_decode_to_string(env[k].get<std::string>());
        return bytes ? std::optional<std::string>(std::move(*bytes)) : std::nullopt;
    };
    auto salt = field("salt"), iv = field("iv"), data = field("data");
    if (!salt || !iv || !data || iv->size() != 12 || data->size() < 16)
        return Error("damaged encrypted tour");
    int iterations = env.value("iterations", 0);
    if (iterations <= 0) iterations = kTourKeyIterations;
    unsigned char key[32];
    if (!derive_key(password, reinterpret_cast<const unsigned char*>(salt->data()), salt->size(),
                    iterations, key))
        return Error("key derivation failed");
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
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
    wipe(key, sizeof key);
    if (!ok) return Error("wrong password or damaged encrypted tour");
    return plain;
}

}  // namespace trelluna
