// The asset:// scheme: local files shown in the page (panoramas, images, video, audio). An address
// is "asset://localhost/" followed by the file's absolute path encoded as one URL component.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;

namespace trelluna {

inline constexpr const char* kAssetScheme = "asset";

struct AssetRequest {
    std::string uri;
    std::string method = "GET";
    std::string page_uri;  // address of the web view's page that made the request
    std::optional<std::string> origin;
    std::optional<std::string> referer;
    std::optional<std::string> range;
};

// What to answer: a status and headers, and either a slice of a file or a short text body.
struct AssetPlan {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::filesystem::path file;
    uint64_t offset = 0;
    uint64_t length = 0;
    std::string body;  // error responses

    const std::string* header(std::string_view name) const;
};

// Decides the response without reading the file's contents (only its status).
AssetPlan plan_asset_response(const AssetRequest& request);

// The file path an asset address names, or nullopt when it is not one.
std::optional<std::string> asset_uri_to_path(std::string_view uri);

// Content type chosen by file name extension; unknown ones are application/octet-stream.
std::string asset_content_type(const std::filesystem::path& file);

// Registers the scheme on the context (secure, CORS-enabled); files are streamed, not read whole.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace trelluna
