// Which framework services the page may call: the grant table, its resolution from the permission
// catalogue, and the check every `plugin:<module>|<command>` call passes before anything runs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace trelluna {

struct CommandGrant {
    bool local = true;                 // pages the application serves itself
    std::string remote_url_pattern;    // only for remote grants
    std::vector<std::string> windows;  // glob patterns over window labels
    std::vector<std::string> webviews; // glob patterns over web-view labels
    std::optional<uint64_t> scope;     // into GrantTable::command_scopes

    bool operator==(const CommandGrant&) const = default;
};

struct ScopeLists {
    std::vector<Json> allow;
    std::vector<Json> deny;
    bool operator==(const ScopeLists&) const = default;
};

struct GrantTable {
    std::map<std::string, std::vector<CommandGrant>> allowed;
    std::map<std::string, std::vector<CommandGrant>> denied;
    std::map<uint64_t, ScopeLists> command_scopes;
    std::map<std::string, ScopeLists> global_scopes;
    bool app_manifest = false;

    static Result<GrantTable> from_json(const Json& j);
    Json to_json() const;
    bool operator==(const GrantTable&) const = default;
};

// Expands a capability ({windows, local, permissions}) against the catalogue into a grant table.
// Unknown modules or identifiers are errors: a typo must not silently grant less (or more).
Result<GrantTable> resolve_grants(const Json& catalogue, const Json& capability);

// Where a call comes from.
struct CallOrigin {
    std::string window;   // label of the calling window
    std::string webview;  // label of the calling web view (empty: same as the window)
    bool local = true;    // served by the application itself
    std::string url;      // page address, for remote grants
};

// "plugin:fs|read_file" → ("fs", "read_file"); nullopt when the text is not a plugin command key.
std::optional<std::pair<std::string, std::string>> split_command_key(std::string_view key);

// Allowed when a grant of `key` matches the origin and no denial does.
Status check_command(const GrantTable& table, std::string_view key, const CallOrigin& origin);

// Glob over labels: '*' any run of characters, '?' one character.
bool label_glob_match(std::string_view pattern, std::string_view label);

// The main window's table, as compiled in from config/permissions/grant-table.json.
const GrantTable& main_grant_table();

}  // namespace trelluna
