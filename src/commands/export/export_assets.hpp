// Turning one asset of an export into its output files, and the tour-document references that
// must follow a changed name.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "commands/export/export_types.hpp"
#include "commands/export/image_source.hpp"
#include "commands/export/spill_folder.hpp"

namespace trelluna {

bool is_reencodable_image(std::string_view name);
// The name without its last extension, then ".webp" when `format` is exactly "webp", else ".jpg".
std::string encoded_file_name(std::string_view name, std::string_view format);
// Ids end up in output paths: only [A-Za-z0-9._-]+, and never "." or "..".
bool is_safe_asset_id(std::string_view id);

struct AssetPassSettings {
    bool resize = false;
    bool reduce_quality = false;
    bool webp = false;
    uint32_t max_image_size = 0;
    uint8_t quality = 1;
    std::string image_format;
    bool generate_mobile = false;
    uint32_t mobile_max_size = 2048;
    uint8_t mobile_quality = 70;
    std::unordered_set<std::string> panorama_ids;
    std::unordered_set<std::string> thumbnail_ids;

    static AssetPassSettings from(const ExportArgs& args);
};

struct AssetOutput {
    std::vector<ExportedFile> files;
    std::vector<PathReplacement> replacements;
};

struct AssetPassContext {
    const AssetPassSettings& settings;
    const ImageDecoder& decoder;
    SpillFolder& spill;  // every output made here is written there as soon as it exists
    EventSink& events;
    std::atomic<uint64_t>& finished;
    uint64_t total;
};

// A failed decode or encode names the asset, its file as the user named it and the codec's own
// words, in one stable shape the export dialog can read back:
//   "<step> failed for asset <id> (<file name>): <cause>"
Error asset_codec_error(const char* step, const ExportAssetInput& input, const Error& cause);

Result<AssetOutput> process_export_asset(const ExportAssetInput& input, AssetPassContext& ctx);

}  // namespace trelluna
