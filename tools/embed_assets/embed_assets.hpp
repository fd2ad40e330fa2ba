// Turns a front-end build folder into the embedded asset table: one Brotli stream per file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trelluna::embed {

struct PackedAsset {
    std::string key;         // "/" + path relative to the build folder, "/" separated
    std::string compressed;  // one Brotli stream, quality 9, 22-bit window
};

std::string brotli_compress(std::string_view plain);

// Every regular file below `dist`, sorted by key.
std::vector<PackedAsset> pack_folder(const std::filesystem::path& dist);

// The blob of all compressed data and a C++ source holding the entry table that points into it.
struct GeneratedTable {
    std::string blob;
    std::string source;
};
GeneratedTable generate_table(const std::vector<PackedAsset>& assets,
                              const std::filesystem::path& blob_path);

// Writes `content` to `path` only when it differs, so unchanged assets do not trigger a rebuild.
bool write_if_changed(const std::filesystem::path& path, const std::string& content);

}  // namespace trelluna::embed
