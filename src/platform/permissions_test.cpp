/*
 * Checks the permission code against the project's own configuration files. Resolving the
 * main-window capability must reproduce both the stored and the compiled-in grant table, and
 * unknown names must fail. The tests also check that catalogue rules expand as defined, and that
 * check_command and label_glob_match decide sample cases as expected.
 */
#include "platform/permissions.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace trelluna {
namespace {

Json read_json(const std::string& rel) {
    // Paths are relative to TRELLUNA_SOURCE_DIR, so the checked-in configuration is read whatever
    // the working folder.
    std::ifstream in(std::string(TRELLUNA_SOURCE_DIR) + "/" + rel);
    return Json::parse(in);
}

TEST(GrantTable, ListedGrantsResolveToTheStoredTable) {
    auto resolved = resolve_grants(read_json("config/permissions/catalogue.json"),
                                   read_json("config/permissions/main-window.json"));
    ASSERT_TRUE(resolved) << resolved.error().message();
    Json stored = read_json("config/permissions/grant-table.json");
    // On a mismatch the resolution is written beside the test for comparison or copying. The test
    // still runs the later checks.
    if (resolved->to_json() != stored) {
        std::ofstream("resolved-grant-table.json") << resolved->to_json().dump(1) << "\n";
        ADD_FAILURE() << "config/permissions/grant-table.json differs from the resolved grants; the "
                         "resolution was written to resolved-grant-table.json in the test's folder";
    }
    // The compiled-in copy is the stored file.
    EXPECT_EQ(main_grant_table(), *resolved);

    // grants sums every grant, and per_module pairs each module's key count with its grant count.
    // A key with several grants was reached by several rules.
    size_t grants = 0;
    std::map<std::string, std::pair<size_t, size_t>> per_module;  // keys, grants
    for (const auto& [key, list] : resolved->allowed) {
        grants += list.size();
        // Relies on every allowed key having the plugin:<module>|<command> form that
        // resolve_grants builds.
        auto mod = split_command_key(key)->first;
        per_module[mod].first += 1;
        per_module[mod].second += list.size();
        // Every main-window grant is local, for window "main" only, without web-view patterns or a
        // per-command scope. Folder access comes only through the global scope.
        for (const auto& g : list) {
            EXPECT_TRUE(g.local);
            EXPECT_EQ(g.windows, std::vector<std::string>{"main"});
            EXPECT_TRUE(g.webviews.empty());
            EXPECT_FALSE(g.scope);
        }
    }
    // The per-module pairs below sum to these totals. For example, window has 31 of the 120 keys
    // and 59 of the 174 grants.
    EXPECT_EQ(resolved->allowed.size(), 120u);
    EXPECT_EQ(grants, 174u);
    std::map<std::string, std::pair<size_t, size_t>> expected = {
        {"app", {8, 8}},    {"dialog", {3, 8}},   {"event", {4, 8}},   {"fs", {15, 19}},  {"image", {5, 5}},
        {"menu", {22, 22}}, {"path", {8, 16}},    {"process", {2, 2}}, {"resources", {1, 1}},
        {"shell", {1, 2}},  {"tray", {12, 12}},   {"updater", {4, 4}}, {"webview", {4, 8}}, {"window", {31, 59}}};
    EXPECT_EQ(per_module, expected);
    // dialog|message is reached by four rules, fs|read_dir by one.
    EXPECT_EQ(resolved->allowed.at("plugin:dialog|message").size(), 4u);
    EXPECT_EQ(resolved->allowed.at("plugin:fs|read_dir").size(), 1u);
    EXPECT_TRUE(resolved->denied.empty());
    EXPECT_TRUE(resolved->command_scopes.empty());
    ASSERT_EQ(resolved->global_scopes.size(), 1u);
    const auto& fs = resolved->global_scopes.at("fs");
    std::vector<std::string> paths;
    for (const auto& e : fs.allow) paths.push_back(e.at("path").get<std::string>());
    // The order follows the capability's permissions, because each rule's scope is appended to the
    // global list as it expands.
    EXPECT_EQ(paths, (std::vector<std::string>{"$DOCUMENT/**", "$DESKTOP/**", "$HOME/**", "$DOWNLOAD/**",
                                                "$APPCONFIG/**", "$APPDATA/**", "$APPCACHE/**", "$TEMP/**"}));
    EXPECT_TRUE(fs.deny.empty());
}

TEST(GrantTable, UnknownPermissionIsAnError) {
    Json catalogue = read_json("config/permissions/catalogue.json");
    // Three failure paths: an unknown rule in a known module, an unknown module, and a name with
    // no module.
    for (const char* bad : {"fs:allow-everything", "nosuch:default", "default"}) {
        Json cap = {{"windows", {"main"}}, {"permissions", {bad}}};
        EXPECT_FALSE(resolve_grants(catalogue, cap)) << bad;
    }
}

TEST(GrantTable, CatalogueRulesFollowTheirDefinitions) {
    Json catalogue = read_json("config/permissions/catalogue.json");
    auto keys_of = [&](std::vector<std::string> perms) {
        Json cap = {{"windows", {"main"}}, {"permissions", perms}};
        auto t = resolve_grants(catalogue, cap);
        EXPECT_TRUE(t);
        std::vector<std::string> keys;
        for (const auto& [k, v] : t->allowed) keys.push_back(k);
        return std::pair{keys, *t};
    };
    // Keys come out sorted because allowed is a std::map.
    EXPECT_EQ(keys_of({"fs:allow-write-file"}).first,
              (std::vector<std::string>{"plugin:fs|open", "plugin:fs|write", "plugin:fs|write_file"}));
    // A folder access bundle: the access rule's commands plus the folder rule's scope.
    auto [keys, table] = keys_of({"fs:allow-picture-meta"});
    // read-meta gives six commands. scope-picture-index allows no command, so its single $PICTURE
    // entry goes to the global scope.
    EXPECT_EQ(keys.size(), 6u);
    ASSERT_EQ(table.global_scopes.at("fs").allow.size(), 1u);
    EXPECT_EQ(table.global_scopes.at("fs").allow[0].at("path"), "$PICTURE");
    // A deny- rule fills only the denied map.
    auto denied = resolve_grants(catalogue, Json{{"windows", {"main"}}, {"permissions", {"fs:deny-read-text-file-lines"}}});
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->denied.size(), 1u);
    EXPECT_TRUE(denied->denied.contains("plugin:fs|read_text_file_lines"));
}

TEST(PermissionGate, DecidesByKeyWindowAndOrigin) {
    const GrantTable& t = main_grant_table();
    CallOrigin main{"main", "", true, "app://localhost/index.html"};
    // Same page as main, but in a window labelled "preview", which no grant names.
    CallOrigin other{"preview", "", true, "app://localhost/index.html"};
    // Window "main" with a remote page, which local-only grants do not match.
    CallOrigin remote{"main", "", false, "https://example.org/"};
    struct Case {
        const char* key;
        const CallOrigin& origin;
        bool allowed;
    } cases[] = {
        {"plugin:dialog|open", main, true},
        {"plugin:fs|read_file", main, true},
        {"plugin:window|set_title", main, true},
        {"plugin:fs|rename", main, false},
        {"plugin:fs|copy_file", main, false},
        {"plugin:shell|execute", main, false},
        {"plugin:window|set_size", main, false},
        {"plugin:window|minimize", main, false},
        {"plugin:nosuch|thing", main, false},
        {"plugin:dialog|open", other, false},
        {"plugin:dialog|open", remote, false},
    };
    // Only ok() is compared; the error text is not checked.
    for (const auto& c : cases) EXPECT_EQ(check_command(t, c.key, c.origin).ok(), c.allowed) << c.key;
}

TEST(PermissionGate, LabelGlobs) {
    EXPECT_TRUE(label_glob_match("main", "main"));
    EXPECT_FALSE(label_glob_match("main", "main2"));
    EXPECT_TRUE(label_glob_match("pre*", "preview"));
    // A lone star matches the empty label. '?' needs exactly one character, so "m?in" fails on the
    // three-letter "man".
    EXPECT_TRUE(label_glob_match("*", ""));
    EXPECT_FALSE(label_glob_match("m?in", "man"));
}

}  // namespace
}  // namespace trelluna
