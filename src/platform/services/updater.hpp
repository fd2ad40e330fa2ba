// The update service: reads the release document, offers a newer version, downloads the release,
// verifies its minisign signature against the built-in key and replaces the installed program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"

namespace trelluna {

// One HTTPS GET. `on_start` gets the content length when known; `on_data` gets each chunk and
// returns false to stop. The result is the HTTP status.
struct FetchRequest {
    std::string url;
    std::function<void(std::optional<uint64_t>)> on_start;
    std::function<bool(std::string_view)> on_data;
};
using FetchFn = std::function<Result<long>(const FetchRequest&)>;

// libcurl, HTTPS only (redirects too), with certificate and host-name checks and TLS 1.2 or later.
Result<long> https_fetch(const FetchRequest& request);

struct Release {
    std::string version;
    std::string current_version;
    std::optional<std::string> date;
    std::string body;
    std::string url;
    std::string signature;
    Json raw;

    Json to_json() const;  // {currentVersion, version, date, body, rawJson}
};

struct UpdaterConfig {
    std::string endpoint;         // empty: no feed configured
    std::string pubkey;           // Base64 of the minisign public-key file
    std::string current_version;  // the running program's
    std::string target;           // release platform key; empty: "linux-<arch>"
    FetchFn fetch;                // empty: https_fetch
    std::filesystem::path install_path;  // empty: the running executable
    std::filesystem::path download_dir;  // empty: the temporary folder
};

// -1, 0, 1 by semantic-version precedence; nullopt when either text is not a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

class Updater {
public:
    explicit Updater(UpdaterConfig config);

    // A release newer than the running version, or nullopt.
    Result<std::optional<Release>> check() const;

    enum class Progress { Started, Chunk, Finished };
    using ProgressFn = std::function<void(Progress, std::optional<uint64_t> length)>;
    // Downloads to a temporary file and verifies the signature; the file is deleted on failure.
    Result<std::filesystem::path> download(const Release& release, const ProgressFn& progress) const;
    // Replaces the installed program with a verified download, atomically.
    Status install(const std::filesystem::path& downloaded) const;

    std::filesystem::path install_path() const;

private:
    UpdaterConfig config_;
};

}  // namespace trelluna
