/*
 * Builds a grant table from a permission catalogue and a capability, stores and reloads that table
 * as JSON, and checks each plugin call against it. load_manifest expands each catalogue module
 * into named rules (commands plus scope entries) and bundles (lists of other permission names).
 * resolve_grants walks the capability's permissions through these and copies the capability's
 * origin and labels into every grant. check_command then rejects a call on any matching denial
 * before accepting it on a matching allowance.
 */
#include "platform/permissions.hpp"

#include <functional>

namespace trelluna {

extern const char* const kMainGrantTableJson;  // generated from config/permissions/grant-table.json

namespace {

// Rule names use hyphens where command names use underscores, so "read_file" gives
// "allow-read-file".
std::string hyphenated(std::string s) {
    for (char& c : s)
        if (c == '_') c = '-';
    return s;
}

// "core:window" → "window"; plugins keep their key.
std::string module_name(const std::string& key) {
    // rfind at position 0 tests only for a prefix, and substr(5) drops exactly the five characters
    // of "core:".
    return key.rfind("core:", 0) == 0 ? key.substr(5) : key;
}

// Commands a rule allows, commands it denies, and {"path": ...} entries it adds as allowed scope.
struct Rule {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    std::vector<Json> scope_allow;
};

// One catalogue module after expansion, with its default members, rules and bundles keyed by name
// within the module.
struct Manifest {
    std::string key;
    std::vector<std::string> default_members;
    std::map<std::string, Rule> rules;
    std::map<std::string, std::vector<std::string>> bundles;
};

// A missing key gives an empty list. Non-string elements throw, and resolve_grants reports that as
// an invalid catalogue.
std::vector<std::string> strings(const Json& j, const char* key) {
    std::vector<std::string> out;
    if (auto it = j.find(key); it != j.end())
        for (const auto& v : *it) out.push_back(v.get<std::string>());
    return out;
}

Manifest load_manifest(const std::string& key, const Json& m) {
    Manifest out;
    out.key = key;
    out.default_members = strings(m, "default");
    // The naming rule: one allow- and one deny- rule per command.
    for (const auto& c : strings(m, "commands")) {
        // Command "read_file" gets "allow-read-file", which allows it, and "deny-read-file", which
        // denies it.
        out.rules["allow-" + hyphenated(c)] = Rule{{c}, {}, {}};
        out.rules["deny-" + hyphenated(c)] = Rule{{}, {c}, {}};
    }
    // Folder scope rules and the access bundles that pair them with an access rule.
    auto folders = strings(m, "folders");
    // "app" is put first so that bundles such as allow-app-read exist, but no scope-app rules are
    // generated. Those bundles expand only if the catalogue defines scope-app rules itself.
    folders.insert(folders.begin(), "app");
    bool has_folders = m.contains("folders");
    // Without a "folders" key no folder rules or bundles are made, not even for "app".
    for (const auto& f : has_folders ? folders : std::vector<std::string>{}) {
        if (f != "app") {
            std::string var = "$";
            for (char c : f) var += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out.rules["scope-" + f] = Rule{{}, {}, {Json{{"path", var}}, Json{{"path", var + "/*"}}}};
            out.rules["scope-" + f + "-index"] = Rule{{}, {}, {Json{{"path", var}}}};
            out.rules["scope-" + f + "-recursive"] =
                Rule{{}, {}, {Json{{"path", var}}, Json{{"path", var + "/**"}}}};
        }
        std::string p = "allow-" + f;
        // Each bundle pairs an access rule (read-meta, read-all, write-all), looked up in the same
        // module on expansion, with one of the folder's scope rules.
        out.bundles[p + "-meta"] = {"read-meta", "scope-" + f + "-index"};
        out.bundles[p + "-meta-recursive"] = {"read-meta", "scope-" + f + "-recursive"};
        out.bundles[p + "-read"] = {"read-all", "scope-" + f};
        out.bundles[p + "-read-recursive"] = {"read-all", "scope-" + f + "-recursive"};
        out.bundles[p + "-write"] = {"write-all", "scope-" + f};
        out.bundles[p + "-write-recursive"] = {"write-all", "scope-" + f + "-recursive"};
    }
    // Explicit rules are stored after the generated ones, so a rule with the same name replaces a
    // generated one. Bundles below do the same.
    if (auto it = m.find("rules"); it != m.end()) {
        for (const auto& [id, r] : it->items()) {
            Rule rule{strings(r, "allow"), strings(r, "deny"), {}};
            for (const auto& p : strings(r, "scope")) rule.scope_allow.push_back(Json{{"path", p}});
            out.rules[id] = std::move(rule);
        }
    }
    if (auto it = m.find("bundles"); it != m.end())
        for (const auto& [id, members] : it->items())
            out.bundles[id] = members.get<std::vector<std::string>>();
    return out;
}

// "core:window:allow-close" → ("core:window", "allow-close"); the last colon separates.
std::pair<std::string, std::string> split_permission(const std::string& text) {
    // Only the last colon separates, so "core:window:default" gives module "core:window". With no
    // colon the module is empty, and resolve_grants rejects that.
    auto pos = text.rfind(':');
    if (pos == std::string::npos) return {"", text};
    return {text.substr(0, pos), text.substr(pos + 1)};
}

ScopeLists scope_from_json(const Json& j) {
    ScopeLists s;
    for (const auto& v : j.value("allow", Json::array())) s.allow.push_back(v);
    for (const auto& v : j.value("deny", Json::array())) s.deny.push_back(v);
    return s;
}

Json scope_to_json(const ScopeLists& s) {
    Json j = Json::object();
    j["allow"] = Json::array();
    for (const auto& v : s.allow) j["allow"].push_back(v);
    j["deny"] = Json::array();
    for (const auto& v : s.deny) j["deny"].push_back(v);
    return j;
}

// Remote grants carry their url and local ones have none. The scope key appears only when a scope
// is set.
Json grants_to_json(const std::map<std::string, std::vector<CommandGrant>>& m) {
    Json out = Json::object();
    for (const auto& [key, grants] : m) {
        Json list = Json::array();
        for (const auto& g : grants) {
            Json j = Json::object();
            j["origin"] = g.local ? "local" : "remote";
            if (!g.local) j["url"] = g.remote_url_pattern;
            j["windows"] = g.windows;
            j["webviews"] = g.webviews;
            if (g.scope) j["scope"] = *g.scope;
            list.push_back(std::move(j));
        }
        out[key] = std::move(list);
    }
    return out;
}

// Uses at(), so a grant missing origin, windows or webviews (or url when remote) throws. from_json
// turns that into an error.
std::map<std::string, std::vector<CommandGrant>> grants_from_json(const Json& j) {
    std::map<std::string, std::vector<CommandGrant>> out;
    for (const auto& [key, list] : j.items()) {
        auto& grants = out[key];
        for (const auto& g : list) {
            CommandGrant grant;
            grant.local = g.at("origin").get<std::string>() == "local";
            if (!grant.local) grant.remote_url_pattern = g.at("url").get<std::string>();
            grant.windows = g.at("windows").get<std::vector<std::string>>();
            grant.webviews = g.at("webviews").get<std::vector<std::string>>();
            if (g.contains("scope")) grant.scope = g["scope"].get<uint64_t>();
            grants.push_back(std::move(grant));
        }
    }
    return out;
}

// Matches a page address against a remote grant's pattern: '*' stands for any run of characters.
bool url_matches(std::string_view pattern, std::string_view url) { return label_glob_match(pattern, url); }

// The origin kind must match, and a remote grant must also match by address. A window pattern
// matching the window label is enough. Otherwise web-view patterns are tried against the web-view
// label, or the window label when none is given. Example: windows {"main"} accepts window "main"
// and rejects "preview".
bool grant_matches(const CommandGrant& g, const CallOrigin& o) {
    if (g.local != o.local) return false;
    if (!g.local && !url_matches(g.remote_url_pattern, o.url)) return false;
    for (const auto& w : g.windows)
        if (label_glob_match(w, o.window)) return true;
    const std::string& webview = o.webview.empty() ? o.window : o.webview;
    for (const auto& w : g.webviews)
        if (label_glob_match(w, webview)) return true;
    return false;
}

}  // namespace

// Greedy matching with one backtrack point. star is the last '*' seen and mark the label position
// it currently reaches. Example: "m?in" against "man" matches 'm' and 'a', then 'i' differs from
// 'n' with no star seen, so the result is false.
bool label_glob_match(std::string_view p, std::string_view s) {
    size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
            ++pi;
            ++si;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = si;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

// A missing key, a wrong type or a non-numeric commandScopes key throws inside the try and becomes
// one error. No partial table is returned.
Result<GrantTable> GrantTable::from_json(const Json& j) {
    try {
        GrantTable t;
        t.allowed = grants_from_json(j.at("allowed"));
        t.denied = grants_from_json(j.at("denied"));
        for (const auto& [n, s] : j.at("commandScopes").items())
            t.command_scopes[std::stoull(n)] = scope_from_json(s);
        for (const auto& [m, s] : j.at("globalScopes").items()) t.global_scopes[m] = scope_from_json(s);
        t.app_manifest = j.at("appManifest").get<bool>();
        return t;
    } catch (const std::exception& e) {
        return Error(std::string("invalid grant table: ") + e.what());
    }
}

Json GrantTable::to_json() const {
    Json j = Json::object();
    j["allowed"] = grants_to_json(allowed);
    j["denied"] = grants_to_json(denied);
    j["commandScopes"] = Json::object();
    for (const auto& [n, s] : command_scopes) j["commandScopes"][std::to_string(n)] = scope_to_json(s);
    j["globalScopes"] = Json::object();
    for (const auto& [m, s] : global_scopes) j["globalScopes"][m] = scope_to_json(s);
    j["appManifest"] = app_manifest;
    return j;
}

// All catalogue modules are loaded first, and a malformed one fails the whole call. Each
// capability entry is a "module:id" string or an object with an identifier and extra allow/deny
// scope. The first failure stops the loop and is returned.
Result<GrantTable> resolve_grants(const Json& catalogue, const Json& capability) {
    std::map<std::string, Manifest> manifests;
    try {
        for (const auto& [key, m] : catalogue.items()) manifests.emplace(key, load_manifest(key, m));
    } catch (const std::exception& e) {
        return Error(std::string("invalid permission catalogue: ") + e.what());
    }
    // Every grant starts as this copy. local defaults to true, and absent label lists stay empty,
    // so the grant matches no call.
    CommandGrant base;
    base.local = capability.value("local", true);
    if (!base.local) base.remote_url_pattern = capability.value("url", "");
    base.windows = capability.value("windows", std::vector<std::string>{});
    base.webviews = capability.value("webviews", std::vector<std::string>{});

    GrantTable table;
    // Command scopes are numbered from 1 in expansion order.
    uint64_t next_scope = 1;
    std::optional<Error> failure;

    // A std::function, so the lambda can call itself through the captured reference.
    std::function<void(const std::string&, const std::string&, const Json*, int)> expand =
        [&](const std::string& module, const std::string& id, const Json* extra, int depth) {
            // After the first failure every further recursive call returns at once, so that error
            // is the one reported.
            if (failure) return;
            // Caps bundle nesting, so a bundle that contains itself ends in an error instead of
            // recursing without end.
            if (depth > 16) {
                failure = Error("permission " + module + ":" + id + " nests too deeply");
                return;
            }
            auto mit = manifests.find(module);
            if (mit == manifests.end()) {
                failure = Error("unknown permission module: " + module);
                return;
            }
            const Manifest& m = mit->second;
            const std::vector<std::string>* members = nullptr;
            // "default" expands the module's default list like a bundle. A bare "default" has no
            // module and is rejected before expansion.
            if (id == "default") {
                members = &m.default_members;
            } else if (auto r = m.rules.find(id); r != m.rules.end()) {
                const Rule& rule = r->second;
                std::string name = module_name(module);
                ScopeLists scope;
                scope.allow = rule.scope_allow;
                // Extra scope from the capability entry: its allow entries follow the rule's own,
                // and its deny entries are the only denials.
                if (extra) {
                    ScopeLists more = scope_from_json(*extra);
                    scope.allow.insert(scope.allow.end(), more.allow.begin(), more.allow.end());
                    scope.deny = more.deny;
                }
                bool has_scope = !scope.allow.empty() || !scope.deny.empty();
                CommandGrant grant = base;
                // A scope on a rule that allows commands gets its own number for those grants. A
                // scope on a rule with no commands, such as scope-picture-index, is merged into
                // the module's global scope. So allow-picture-meta yields read-meta's commands
                // unscoped plus $PICTURE in global_scopes["fs"].
                if (has_scope && !rule.allow.empty()) {
                    grant.scope = next_scope;
                    table.command_scopes[next_scope++] = scope;
                } else if (has_scope) {
                    auto& g = table.global_scopes[name];
                    g.allow.insert(g.allow.end(), scope.allow.begin(), scope.allow.end());
                    g.deny.insert(g.deny.end(), scope.deny.begin(), scope.deny.end());
                }
                // Keys are plugin:<name>|<command> with "core:" dropped, so core:window with
                // set_title gives plugin:window|set_title.
                for (const auto& c : rule.allow) table.allowed["plugin:" + name + "|" + c].push_back(grant);
                // Denials use the unscoped base, so a denial covers the command wherever the
                // capability applies.
                for (const auto& c : rule.deny) table.denied["plugin:" + name + "|" + c].push_back(base);
                return;
            } else if (auto b = m.bundles.find(id); b != m.bundles.end()) {
                members = &b->second;
            } else {
                failure = Error("unknown permission: " + module + ":" + id);
                return;
            }
            // Members without a colon name a permission in the same module. Others are split at
            // their last colon and may reach another module.
            for (const auto& member : *members) {
                if (member.find(':') == std::string::npos) {
                    expand(module, member, nullptr, depth + 1);
                } else {
                    auto [mod, mid] = split_permission(member);
                    expand(mod, mid, nullptr, depth + 1);
                }
            }
        };

    for (const auto& p : capability.value("permissions", Json::array())) {
        // An object entry names its permission under "identifier". A missing one gives empty text,
        // which has no module and is rejected.
        std::string text = p.is_string() ? p.get<std::string>() : p.value("identifier", "");
        auto [module, id] = split_permission(text);
        if (module.empty()) return Error("permission without a module: " + text);
        expand(module, id, p.is_object() ? &p : nullptr, 0);
        if (failure) return *failure;
    }
    return table;
}

// Needs the "plugin:" prefix and a '|' with text on both sides, so "plugin:fs|" gives nullopt. The
// first '|' separates.
std::optional<std::pair<std::string, std::string>> split_command_key(std::string_view key) {
    constexpr std::string_view prefix = "plugin:";
    if (key.substr(0, prefix.size()) != prefix) return std::nullopt;
    key.remove_prefix(prefix.size());
    auto bar = key.find('|');
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == key.size()) return std::nullopt;
    return std::pair{std::string(key.substr(0, bar)), std::string(key.substr(bar + 1))};
}

// Denials are checked first, so a matching denial beats any allowance. A key absent from allowed,
// or with no matching grant, is refused.
Status check_command(const GrantTable& table, std::string_view key, const CallOrigin& origin) {
    std::string k(key);
    if (auto d = table.denied.find(k); d != table.denied.end())
        for (const auto& g : d->second)
            if (grant_matches(g, origin)) return Error(k + " denied on window \"" + origin.window + "\"");
    auto a = table.allowed.find(k);
    if (a != table.allowed.end())
        for (const auto& g : a->second)
            if (grant_matches(g, origin)) return {};
    return Error(k + " not allowed on window \"" + origin.window + "\"" +
                 (origin.local ? "" : " for a remote page"));
}

const GrantTable& main_grant_table() {
    // Parsed on the first call only; every later call returns the same table.
    static const GrantTable table = [] {
        auto t = GrantTable::from_json(Json::parse(kMainGrantTableJson));
        // Compiled-in data: a broken table is a build fault, so no grant at all is the safe result.
        return t ? std::move(t).value() : GrantTable{};
    }();
    return table;
}

}  // namespace trelluna
