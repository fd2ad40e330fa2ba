// The front end's files, carried in the executable as Brotli streams, and the app:// request rules.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trelluna {

inline constexpr std::string_view kAppOrigin = "app://localhost";

struct AssetEntry {
    std::string_view key;  // "/index.html", "/assets/index-….js"
    const uint8_t* data;   // one complete Brotli stream
    size_t size;
};

class EmbeddedAssetTable {
public:
    EmbeddedAssetTable() = default;
    // Entries need not be sorted; the table keeps its own sorted index over them (no data copies).
    explicit EmbeddedAssetTable(std::span<const AssetEntry> entries);

    // The decoded bytes of the entry whose key equals `key` exactly, or nothing when there is no
    // such entry or its data does not decode.
    std::optional<std::string> find_asset(std::string_view key) const;
    size_t size() const { return index_.size(); }
    const std::vector<AssetEntry>& entries() const { return index_; }

private:
    std::vector<AssetEntry> index_;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    const std::string* header(std::string_view name) const;
};

// Answers one request of the application's own origin from the table.
HttpResponse serve_app_request(const EmbeddedAssetTable& table, std::string_view url);

// Content type for a requested path and the bytes served for it.
std::string content_type_for(std::string_view path, std::string_view bytes);

// Percent-decodes `s`; byte sequences that are not valid UTF-8 become U+FFFD.
std::string percent_decode_lossy(std::string_view s);
std::string utf8_lossy(std::string_view bytes);

// The table built into this executable.
const EmbeddedAssetTable& embedded_assets();

}  // namespace trelluna
