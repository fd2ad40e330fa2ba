/*
 * Serves the application's own front-end files from a table of Brotli-compressed entries compiled
 * into the program. serve_app_request strips the query, percent-decodes the path, normalises it
 * with key_of, then looks the key up in the table; find_asset decompresses the matching entry.
 * Paths under /assets/ must match exactly, while other paths fall back through .html, /index.html
 * and finally the start page. The content type comes from a trusted extension table first, then
 * from sniffing the served bytes, then from a second extension table. HTML bodies and decoded
 * paths pass through utf8_lossy so that invalid UTF-8 never reaches the page.
 */
#include "platform/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace trelluna {

EmbeddedAssetTable::EmbeddedAssetTable(std::span<const AssetEntry> entries)
    : index_(entries.begin(), entries.end()) {
    // find_asset relies on this ordering for its binary search; keys compare bytewise.
    std::sort(index_.begin(), index_.end(),
              [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; });
}

std::optional<std::string> EmbeddedAssetTable::find_asset(std::string_view key) const {
    auto it = std::lower_bound(index_.begin(), index_.end(), key,
                               [](const AssetEntry& e, std::string_view k) { return e.key < k; });
    // lower_bound gives the first key not less than the one asked for, so equality must still be
    // checked.
    if (it == index_.end() || it->key != key) return std::nullopt;

    BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!st) return std::nullopt;
    std::string out;
    // The buffer starts at the compressed size, with at least 64 bytes, and doubles while the
    // decoder asks for more room. A 100-byte stream that decodes to 300 bytes grows the buffer
    // from 100 to 200 to 400, and the string is then cut back to 300.
    out.resize(std::max<size_t>(it->size, 64));
    size_t avail_in = it->size;
    const uint8_t* next_in = it->data;
    size_t written = 0;
    BrotliDecoderResult r;
    for (;;) {
        size_t avail_out = out.size() - written;
        auto* next_out = reinterpret_cast<uint8_t*>(out.data() + written);
        r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        // The decoder moves next_out forward in place, so the written count is read back from the
        // space it left.
        written = out.size() - avail_out;
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() * 2);
            continue;
        }
        // Success, a request for more input and an error all end the loop; only the check below
        // tells them apart.
        break;
    }
    BrotliDecoderDestroyInstance(st);
    // A stream that ends early or carries bytes past its end counts as damaged.
    if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    out.resize(written);
    return out;
}

const std::string* HttpResponse::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (k.size() == name.size() &&
            std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
                // Compares names without regard to case, byte by byte through tolower, and returns
                // the first matching header.
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return &v;
    return nullptr;
}

namespace {

// Appended once for every byte that does not start a valid UTF-8 sequence.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8_sequence_length(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms, surrogate code points and values above 0x10FFFF are rejected. For example,
    // "\xC0\x80" decodes to 0, which is below the two-byte minimum of 0x80, so it returns 0.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// The key of a text: "/" plus its segments, with "/" and "\" both separating, empty and "."
// segments dropped and ".." kept.
std::string key_of(std::string_view t) {
    std::string key;
    size_t start = 0;
    for (size_t i = 0; i <= t.size(); ++i) {
        if (i == t.size() || t[i] == '/' || t[i] == '\\') {
            std::string_view seg = t.substr(start, i - start);
            if (!seg.empty() && seg != ".") {
                key += '/';
                key += seg;
            }
            start = i + 1;
        }
    }
    return key.empty() ? "/" : key;
}

std::optional<std::string> sniff(std::string_view b) {
    auto has = [&](size_t at, std::string_view sig) {
        return b.size() >= at + sig.size() && b.substr(at, sig.size()) == sig;
    };
    // Binary signatures are tried before any markup test, so a file that starts with one of them
    // is never typed as text.
    if (has(0, "\x89PNG\r\n\x1a\n")) return "image/png";
    if (has(0, "\xFF\xD8\xFF")) return "image/jpeg";
    if (has(0, "GIF87a") || has(0, "GIF89a")) return "image/gif";
    if (has(0, "RIFF") && has(8, "WEBP")) return "image/webp";
    if (has(0, "RIFF") && has(8, "WAVE")) return "audio/wav";
    if (has(0, "BM")) return "image/bmp";
    if (has(0, std::string_view("\0\0\1\0", 4))) return "image/vnd.microsoft.icon";
    if (has(0, "%PDF-")) return "application/pdf";
    if (has(0, "PK\x03\x04")) return "application/zip";
    if (has(0, "\x1F\x8B")) return "application/gzip";
    if (has(0, "wOFF")) return "font/woff";
    if (has(0, "wOF2")) return "font/woff2";
    if (has(0, std::string_view("\0asm", 4))) return "application/wasm";
    if (has(4, "ftyp")) return "video/mp4";
    if (has(0, "\x1A\x45\xDF\xA3")) return "video/webm";
    if (has(0, "OggS")) return "audio/ogg";
    if (has(0, "ID3")) return "audio/mpeg";
    if (has(0, "\x7F" "ELF")) return "application/x-executable";
    if (has(0, "MZ")) return "application/x-msdownload";
    if (has(0, "#!")) return "application/x-sh";

    size_t i = 0;
    // A UTF-8 byte order mark and leading whitespace are skipped before looking for markup.
    if (has(0, "\xEF\xBB\xBF")) i = 3;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r' ||
                            b[i] == '\f'))
        ++i;
    std::string_view rest = b.substr(std::min(i, b.size()));
    if (starts_with_ci(rest, "<?XML")) return "text/xml";
    static constexpr std::array<std::string_view, 17> kTags = {
        "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT",
        "<TABLE",         "<A",    "<STYLE", "<TITLE", "<B",     "<BODY", "<BR",  "<P", "<!--"};
    for (auto tag : kTags) {
        // "<B" also matches "<BODY"; because the next character is "O", the loop moves on and
        // "<BODY" matches later. A tag at the very end of the bytes, with nothing after it, never
        // matches.
        if (!starts_with_ci(rest, tag)) continue;
        // The tag must end there: a space or ">" follows (for "<!--" anything may follow).
        if (tag == "<!--") return "text/html";
        if (rest.size() > tag.size() && (rest[tag.size()] == ' ' || rest[tag.size()] == '>'))
            return "text/html";
    }
    return std::nullopt;
}

struct ExtensionType {
    std::string_view ext;
    std::string_view type;
};

// Types we trust by extension alone: our own build emits these and sniffing them can only go wrong.
constexpr std::array<ExtensionType, 15> kByExtensionFirst = {{
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"wasm", "application/wasm"},
    {"svg", "image/svg+xml"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"webp", "image/webp"},
    {"gif", "image/gif"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"jpeg", "image/jpeg"},
}};

constexpr std::array<ExtensionType, 11> kAfterSniffing = {{
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"html", "text/html"},
    {"jsonld", "application/ld+json"},
    {"csv", "text/csv"},
    {"txt", "text/plain"},
    {"ico", "image/vnd.microsoft.icon"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"bin", "application/octet-stream"},
}};

template <size_t N>
std::optional<std::string> lookup(const std::array<ExtensionType, N>& table, std::string_view ext) {
    for (const auto& e : table)
        if (e.ext == ext) return std::string(e.type);
    return std::nullopt;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        size_t n = utf8_sequence_length(bytes, i);
        if (n == 0) {
            out += kReplacement;
            // Only one byte is skipped, so a truncated three-byte sequence of two bytes yields two
            // replacement sequences.
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string percent_decode_lossy(std::string_view s) {
    std::string raw;
    raw.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A "%" with fewer than two characters after it, or with non-hex digits, is kept as a
        // literal character.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                raw += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        raw += s[i];
    }
    // Decoding first and then validating means escapes such as "%E2%82" that do not form valid
    // UTF-8 become replacement characters.
    return utf8_lossy(raw);
}

std::string content_type_for(std::string_view path, std::string_view bytes) {
    size_t dot = path.rfind('.');
    // The extension is whatever follows the last dot in the whole path; with no dot, the whole
    // path is tried as one.
    std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
    if (auto t = lookup(kByExtensionFirst, ext)) return *t;
    // Extensions in the second table, such as "html", only apply when sniffing finds nothing, so
    // their bytes can override them.
    if (auto t = sniff(bytes)) return *t;
    if (auto t = lookup(kAfterSniffing, ext)) return *t;
    return "application/octet-stream";
}

HttpResponse serve_app_request(const EmbeddedAssetTable& table, std::string_view url) {
    size_t cut = url.find_first_of("?#");
    if (cut != std::string_view::npos) url = url.substr(0, cut);
    // An address outside the app origin leaves the path empty, which is then answered as the start
    // page.
    std::string_view path = url.substr(0, 0);
    if (url.substr(0, kAppOrigin.size()) == kAppOrigin) path = url.substr(kAppOrigin.size());
    // One trailing slash is dropped, so "/docs/" resolves like "/docs".
    if (ends_with(path, "/")) path.remove_suffix(1);
    std::string decoded = percent_decode_lossy(path);
    std::string p;
    if (decoded.empty())
        p = "index.html";
    else
        p = decoded.front() == '/' ? decoded.substr(1) : decoded;

    const std::string origin(kAppOrigin);
    std::string key = key_of(p);
    std::optional<std::string> bytes;
    std::string winner;

    if (key.rfind("/assets/", 0) == 0) {
        // Scripts and styles are asked for by exact name; answering a missing one with the start
        // page would hand HTML to a module loader and hide the real fault.
        bytes = table.find_asset(key);
        if (!bytes) {
            std::fprintf(stderr, "[assets] not found or damaged: %s\n", key.c_str());
            return HttpResponse{404,
                                {{"Access-Control-Allow-Origin", origin},
                                 {"Content-Type", "text/plain"}},
                                "asset not found: " + p};
        }
        winner = key;
    } else {
        for (const std::string& candidate :
             {key, key_of(p + ".html"), key_of(p + "/index.html"), std::string("/index.html")}) {
            bytes = table.find_asset(candidate);
            if (bytes) {
                winner = candidate;
                break;
            }
        }
    }
    if (!bytes) {
        // Reached only when even "/index.html" is absent or fails to decode.
        return HttpResponse{500,
                            {{"Content-Type", "text/plain"},
                             {"Access-Control-Allow-Origin", origin}},
                            "asset not found: " + p};
    }
    // Only HTML bodies are made valid UTF-8; other bodies are passed on unchanged.
    std::string body = ends_with(winner, ".html") ? utf8_lossy(*bytes) : std::move(*bytes);
    // The type is chosen from the requested path, not from the key that was found, so a fallback
    // to index.html for "docs" is typed by sniffing its bytes.
    std::string type = content_type_for(p, body);
    return HttpResponse{
        200, {{"Access-Control-Allow-Origin", origin}, {"Content-Type", type}}, std::move(body)};
}

}  // namespace trelluna
