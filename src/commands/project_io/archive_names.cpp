/*
 * Maps between asset ids, file names and the entry names used inside a project archive, and
 * derives the cache file name and MIME type of each extracted asset. A writer names an entry with
 * asset_entry_name. A reader filters entry names with list_archive_asset_entries, turns each into
 * an id and file name with split_asset_entry_name, and then builds the cache name with
 * cached_file_name. is_precompressed_name decides between storing and deflating by extension, and
 * mime_for_file_name labels an extracted file by the extension of its cached name.
 */
#include "commands/project_io/archive_names.hpp"

#include <algorithm>
#include <array>

namespace trelluna::project_io {

namespace {

// Only the ASCII letters A to Z are lowered; every other byte, including each byte of a multi-byte
// UTF-8 sequence, is copied unchanged.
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

// The extension is everything after the last dot, compared in lower case. A name with no dot is
// compared whole, so "pdf" counts. "name." gives an empty extension and "image.jpg.bak" gives
// "bak", and neither is in the list.
bool is_precompressed_name(std::string_view file_name) {
    const std::string lower = ascii_lower(file_name);
    const size_t dot = lower.rfind('.');
    const std::string ext = dot == std::string::npos ? lower : lower.substr(dot + 1);
    static constexpr std::array<std::string_view, 9> kStored{"jpg", "jpeg", "png", "webp", "mp4",
                                                             "mp3", "m4a", "aac", "pdf"};
    return std::find(kStored.begin(), kStored.end(), ext) != kStored.end();
}

// Sanitising turns a separator in the id into '_', so "../a" with "x.jpg" becomes
// "assets/.._a/x.jpg": one folder level, never a parent step.
std::string asset_entry_name(std::string_view id, std::string_view file_name) {
    const std::string folder = sanitize_file_name(id);
    // An id that names no folder ("", "." or "..", as an archive written elsewhere may give) goes in
    // the flat form, which reads back as the same id: "assets//x" or "assets/./x" would be refused.
    const bool flat = folder.empty() || folder == "." || folder == "..";
    return std::string(kAssetsPrefix) + folder + (flat ? "_" : "/") + sanitize_file_name(file_name);
}

// The prefix test is case-sensitive and must hold at the start, so "Assets/x.jpg" and
// "other/assets/x" are skipped. "assets/" alone and folder entries ending in '/' are skipped as
// well.
std::vector<std::string> list_archive_asset_entries(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (n.size() > kAssetsPrefix.size() && n.compare(0, kAssetsPrefix.size(), kAssetsPrefix) == 0 &&
            n.back() != '/')
            out.push_back(n);
    return out;
}

// The first '/' after the prefix splits id from file name. Without one, the first '_' splits, so
// "assets/a_k3x9_photo.jpg" gives id "a" and file "k3x9_photo.jpg". With neither, the rest serves
// as both id and file name ("readme", "readme").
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

// The name is matched by suffix, case-insensitively. Extensions that is_precompressed_name stores
// but that are not listed here, such as ".m4a" or ".pdf", get the generic octet-stream type.
std::string mime_for_file_name(std::string_view sanitized_name) {
    const std::string lower = ascii_lower(sanitized_name);
    if (ends_with(lower, ".jpg") || ends_with(lower, ".jpeg")) return "image/jpeg";
    if (ends_with(lower, ".png")) return "image/png";
    if (ends_with(lower, ".webp")) return "image/webp";
    if (ends_with(lower, ".mp4")) return "video/mp4";
    if (ends_with(lower, ".mp3")) return "audio/mpeg";
    return "application/octet-stream";
}

}  // namespace trelluna::project_io
