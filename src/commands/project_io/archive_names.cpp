#include "commands/project_io/archive_names.hpp"

#include <algorithm>
#include <array>

namespace trelluna::project_io {

namespace {

// Length of the valid UTF-8 sequence at `s[i]`, or 0 when it is not one.
size_t utf8_sequence_length(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return 1;
    size_t len;
    uint32_t cp;
    if ((b & 0xE0) == 0xC0) len = 2, cp = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) len = 3, cp = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) len = 4, cp = b & 0x07;
    else return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr std::array<uint32_t, 5> kMin{0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool is_kept_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
    return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

constexpr std::string_view kAssetsPrefix = "assets/";

}  // namespace

std::string sanitize_file_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        if (is_kept_char(name[i])) {
            out.push_back(name[i]);
            ++i;
            continue;
        }
        out.push_back('_');
        const size_t len = utf8_sequence_length(name, i);
        i += len ? len : 1;
    }
    return out;
}

bool is_precompressed_name(std::string_view file_name) {
    const std::string lower = ascii_lower(file_name);
    const size_t dot = lower.rfind('.');
    const std::string ext = dot == std::string::npos ? lower : lower.substr(dot + 1);
    static constexpr std::array<std::string_view, 9> kStored{"jpg", "jpeg", "png", "webp", "mp4",
                                                             "mp3", "m4a", "aac", "pdf"};
    return std::find(kStored.begin(), kStored.end(), ext) != kStored.end();
}

std::string asset_entry_name(std::string_view id, std::string_view file_name) {
    return std::string(kAssetsPrefix) + sanitize_file_name(id) + "/" + sanitize_file_name(file_name);
}

std::vector<std::string> list_archive_asset_entries(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (n.size() > kAssetsPrefix.size() && n.compare(0, kAssetsPrefix.size(), kAssetsPrefix) == 0 &&
            n.back() != '/')
            out.push_back(n);
    return out;
}

AssetEntryParts split_asset_entry_name(std::string_view entry_name) {
    std::string_view rest = entry_name;
    if (rest.substr(0, kAssetsPrefix.size()) == kAssetsPrefix) rest.remove_prefix(kAssetsPrefix.size());
    if (size_t slash = rest.find('/'); slash != std::string_view::npos)
        return {std::string(rest.substr(0, slash)), std::string(rest.substr(slash + 1))};
    if (size_t under = rest.find('_'); under != std::string_view::npos)
        return {std::string(rest.substr(0, under)), std::string(rest.substr(under + 1))};
    return {std::string(rest), std::string(rest)};
}

std::string cached_file_name(const AssetEntryParts& parts) {
    return sanitize_file_name(parts.id) + "_" + sanitize_file_name(parts.file_name);
}

std::string mime_for_file_name(std::string_view sanitized_name) {
    const std::string lower = ascii_lower(sanitized_name);
    if (ends_with(lower, ".jpg") || ends_with(lower, ".jpeg")) return "image/jpeg";
    if (ends_with(lower, ".png")) return "image/png";
    if (ends_with(lower, ".webp")) return "image/webp";
    if (ends_with(lower, ".mp4")) return "video/mp4";
    if (ends_with(lower, ".mp3")) return "audio/mpeg";
    return "application/octet-stream";
}

bool is_valid_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t len = utf8_sequence_length(text, i);
        if (!len) return false;
        i += len;
    }
    return true;
}

std::string utf8_lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t len = utf8_sequence_length(text, i);
        if (len) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace trelluna::project_io
