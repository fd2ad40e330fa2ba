/*
 * Parses minisign public keys and signatures with libsodium, and checks data or a file against
 * them as Ed25519 signatures. Key and signature text may come raw or wrapped in Base64; unwrap and
 * lines_of reduce either to lines. parse_signature splits a signature into its parts.
 * check_signature verifies, in order, the key id, the signature over the data (or over its hash
 * for the prehashed kind), and the global signature over the signature plus the trusted comment.
 * Each public entry point requires sodium_ready to succeed first.
 */
#include "platform/services/minisign.hpp"

#include "common/base64.hpp"

#include <sodium.h>

#include <fstream>
#include <vector>

namespace trelluna {

namespace {

bool sodium_ready() {
    // The static is initialised once, on the first call, even when several threads call at the
    // same time; later calls reuse the stored result.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        // Splits on '\n' and drops one '\r' at the end of each line, so CRLF text reads the same
        // as LF text.
        std::string line(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// The text itself when it is a minisign file, else its Base64 decoding when that is one.
std::string unwrap(std::string_view text) {
    auto trimmed = text;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
    if (trimmed.substr(0, 18) == "untrusted comment:") return std::string(trimmed);
    auto decoded = base64_decode_to_string(trimmed);
    // A decoded text that is not a minisign file, such as a bare Base64 key line, is returned as
    // it was given.
    if (decoded && decoded->rfind("untrusted comment:", 0) == 0) return *decoded;
    return std::string(trimmed);
}

struct Signature {
    bool prehashed = false;
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 64> sig{};
    std::string trusted_comment;
    std::array<unsigned char, 64> global_sig{};
};

Result<Signature> parse_signature(std::string_view text) {
    auto lines = lines_of(unwrap(text));
    if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0)
        return Error("the signature is not in minisign format");
    auto raw = base64_decode_to_string(lines[1]);
    // 74 bytes: two algorithm bytes, the 8-byte key id copied from offsets 2 to 9, and the 64-byte
    // signature from offset 10 on.
    if (!raw || raw->size() != 74) return Error("the signature line is malformed");
    Signature s;
    // "ED" marks a signature over a hash of the data, and "Ed" one over the data itself.
    if (raw->compare(0, 2, "ED") == 0) s.prehashed = true;
    else if (raw->compare(0, 2, "Ed") != 0) return Error("the signature uses an unsupported algorithm");
    std::copy(raw->begin() + 2, raw->begin() + 10, s.key_id.begin());
    std::copy(raw->begin() + 10, raw->end(), s.sig.begin());
    constexpr std::string_view tc = "trusted comment: ";
    if (lines[2].rfind(tc, 0) != 0) return Error("the signature has no trusted comment");
    // Only the text after the "trusted comment: " prefix is kept, and that text is what the global
    // signature covers.
    s.trusted_comment = lines[2].substr(tc.size());
    auto global = base64_decode_to_string(lines[3]);
    if (!global || global->size() != 64) return Error("the signature's global signature is malformed");
    std::copy(global->begin(), global->end(), s.global_sig.begin());
    return s;
}

Status check_signature(const MinisignPublicKey& key, const Signature& s, const unsigned char* msg,
                       size_t msg_len) {
    // The key id is compared before any signature check, so a signature made with another key gets
    // its own message.
    if (s.key_id != key.key_id) return Error("the release was signed with another key");
    if (crypto_sign_verify_detached(s.sig.data(), msg, msg_len, key.key.data()) != 0)
        return Error("the release's signature does not verify");
    // The global signature covers the 64 signature bytes followed by the trusted comment, so a
    // changed comment is caught even when the data signature holds.
    std::vector<unsigned char> global(s.sig.begin(), s.sig.end());
    global.insert(global.end(), s.trusted_comment.begin(), s.trusted_comment.end());
    if (crypto_sign_verify_detached(s.global_sig.data(), global.data(), global.size(), key.key.data()) != 0)
        return Error("the release's trusted comment does not verify");
    return {};
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
    if (!sodium_ready()) return Error("the signature library did not start");
    auto lines = lines_of(unwrap(text));
    std::string key_line;
    // Accepts the two-line public-key file or a single bare key line; any other shape is rejected.
    if (lines.size() >= 2 && lines[0].rfind("untrusted comment:", 0) == 0) key_line = lines[1];
    else if (lines.size() == 1) key_line = lines[0];
    else return Error("the update public key is not a minisign public key");
    auto raw = base64_decode_to_string(key_line);
    // 42 bytes: "Ed", the 8-byte key id and the 32 key bytes copied from offset 10 on.
    if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
        return Error("the update public key is not a minisign Ed25519 key");
    MinisignPublicKey k;
    std::copy(raw->begin() + 2, raw->begin() + 10, k.key_id.begin());
    std::copy(raw->begin() + 10, raw->end(), k.key.begin());
    return k;
}

Status verify_minisign(const MinisignPublicKey& key, std::string_view signature, std::string_view data) {
    if (!sodium_ready()) return Error("the signature library did not start");
    auto s = parse_signature(signature);
    if (!s) return s.error();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (!s->prehashed) return check_signature(key, *s, bytes, data.size());
    // The hash uses the largest output size crypto_generichash offers, the same size the file path
    // below uses.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, bytes, data.size(), nullptr, 0);
    return check_signature(key, *s, hash, sizeof hash);
}

Status verify_minisign_file(const MinisignPublicKey& key, std::string_view signature,
                            const std::filesystem::path& file) {
    if (!sodium_ready()) return Error("the signature library did not start");
    auto s = parse_signature(signature);
    if (!s) return s.error();
    std::ifstream in(file, std::ios::binary);
    if (!in) return Error("cannot read the downloaded release");
    if (!s->prehashed) {
        // A signature over the data itself needs the whole file in memory at once.
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return check_signature(key, *s, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buf(1 << 20);
    // Reads 1 MiB at a time. The last, partial read sets end-of-file, but gcount still gives the
    // bytes it did read, so they are hashed before the loop ends.
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        crypto_generichash_update(&state, reinterpret_cast<unsigned char*>(buf.data()),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    // bad() tells a real read error apart from the normal end of the file.
    if (in.bad()) return Error("cannot read the downloaded release");
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, hash, sizeof hash);
    return check_signature(key, *s, hash, sizeof hash);
}

}  // namespace trelluna
