// The application's build-time configuration, built once before the event loop starts.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "platform/window.hpp"

namespace trelluna {

struct SemVer {
    unsigned major = 0, minor = 0, patch = 0;
    std::string pre_release;
    std::string build;

    static Result<SemVer> parse(std::string_view text);
    // Precedence order; build metadata does not take part.
    int compare(const SemVer& other) const;
    std::string to_string() const;
    bool operator==(const SemVer& o) const { return compare(o) == 0 && build == o.build; }
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppContext {
    std::string product_name;
    std::string version_text;
    std::string identifier;
    PackageInfo package;
    std::vector<MainWindowSettings> windows;
    Json security;
    Json plugins;  // plugin name → settings; only "updater"

    bool operator==(const AppContext&) const;
};

// Builds the context from the configuration compiled into the program.
Result<AppContext> build_app_context();

// The raw configuration documents, as compiled in.
const char* identity_config_json();
const char* window_config_json();
const char* security_config_json();
const char* update_endpoint();
const char* update_pubkey();

// The 32 × 32 application icon as PNG, and decoded to RGBA rows top to bottom (4096 bytes): the
// icon of every window that sets none of its own.
std::span<const unsigned char> app_icon_32_png();
Result<std::vector<unsigned char>> default_window_icon_rgba();

}  // namespace trelluna
