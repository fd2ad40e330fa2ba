// The records of an export: what the page sends, what the asset pass produces.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/command.hpp"
#include "common/result.hpp"

namespace trelluna {

struct ExtraFile {
    std::string path;
    std::string content;
};

struct ExportAssetInput {
    std::string id;
    std::string file_name;
    std::optional<std::string> data_base64;  // a Data input
    std::optional<std::string> source_path;  // a File input
};

struct ExportArgs {
    std::string output_path;
    std::string mode;
    std::string tour_json;
    std::string skin_css;
    std::string html_template;
    std::string runtime_js;
    std::vector<ExportAssetInput> assets;
    std::vector<ExportAssetInput> asset_sources;
    uint32_t max_image_size = 0;
    uint8_t jpeg_quality = 0;
    std::string image_format = "jpeg";
    bool zip_output = false;
    bool include_embed_snippet = false;
    uint64_t export_threads = 0;
    std::optional<std::string> password;
    std::vector<ExtraFile> extra_files;
    bool viewer_package = false;
    bool generate_mobile_images = false;
    uint32_t mobile_image_max_size = 2048;
    uint8_t mobile_image_quality = 70;
    std::vector<std::string> panorama_asset_ids;
    std::vector<std::string> thumbnail_needed_asset_ids;

    bool has_password() const { return password && !password->empty(); }
};

// One output file: "images/" + id + "_" + file_name. Its bytes are either held in memory or
// streamed from `source` when it is written: a file copied unchanged, or an encoded output the
// asset pass spilled to the export's temporary folder (`spilled`: the writer may move it).
struct ExportedFile {
    std::string id;
    std::string file_name;
    std::string data;
    std::optional<std::filesystem::path> source;
    bool spilled = false;
    // The file's own name where the site gets it under another (a page's text copy): a data:
    // address takes its type from it.
    std::string own_name;

    std::string entry_name() const { return "images/" + id + "_" + file_name; }
};

struct PathReplacement {
    std::string from;
    std::string to;
};

inline constexpr const char* kExportCancelled = "export cancelled by user";

// The snippet of embed.html.
inline constexpr const char* kEmbedSnippet =
    "<iframe src=\"./index.html\" width=\"100%\" height=\"600\" allowfullscreen "
    "allow=\"xr-spatial-tracking; gyroscope; accelerometer\" style=\"border:none\"></iframe>\n";

// Emits one export_progress event.
void emit_export_progress(EventSink& events, const char* stage, uint64_t current, uint64_t total,
                          std::optional<std::string> message);

}  // namespace trelluna
