/*
 * Reads the file-type filters a dialog call passes and uses them to give a typed save name its
 * missing extension. read_file_filters turns the JSON list into FileFilter values in order.
 * complete_save_path then checks the chosen name against every filter's extensions, in any ASCII
 * case, and appends the selected filter's first extension only when none of them matches.
 */
#include "platform/services/file_filters.hpp"

#include <algorithm>

namespace trelluna {

namespace {

char ascii_lower(char c) {
    // Only A to Z change, so the bytes of a multi-byte UTF-8 name compare as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ends_with_extension(const std::string& name, const std::string& extension) {
    // The name must be longer than the extension, so "trelluna" tested against "trelluna" is no
    // match and becomes "trelluna.trelluna". "*" never matches here, so a catch-all filter does
    // not by itself keep a name unchanged.
    if (extension.empty() || extension == "*" || name.size() <= extension.size()) return false;
    // For "villa.trelluna" (14 characters) and "trelluna" (8), dot is 14 − 8 − 1 = 5, the position
    // the '.' must hold.
    const size_t dot = name.size() - extension.size() - 1;
    return name[dot] == '.' &&
           std::equal(extension.begin(), extension.end(), name.begin() + dot + 1,
                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

}  // namespace

std::vector<FileFilter> read_file_filters(const Json& args) {
    std::vector<FileFilter> out;
    auto it = args.find("filters");
    if (it == args.end() || !it->is_array()) return out;
    for (const auto& f : *it) {
        if (!f.is_object()) continue;
        FileFilter filter;
        if (auto name = f.find("name"); name != f.end() && name->is_string())
            filter.name = name->get<std::string>();
        // A lone string stands for a list of one, as the chooser has always taken it.
        if (auto exts = f.find("extensions"); exts != f.end() && exts->is_string())
            filter.extensions.push_back(exts->get<std::string>());
        else if (exts != f.end() && exts->is_array())
            for (const auto& e : *exts)
                if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
        // A filter with no name, or with no usable extensions, is still kept, with an empty name
        // or list.
        out.push_back(std::move(filter));
    }
    return out;
}

std::filesystem::path complete_save_path(const std::filesystem::path& chosen,
                                         const std::vector<FileFilter>& filters,
                                         std::size_t selected) {
    if (filters.empty()) return chosen;
    // With two filters, a selected index of 7 uses filter 0.
    const FileFilter& filter = filters[selected < filters.size() ? selected : 0];
    const auto& exts = filter.extensions;
    if (std::find(exts.begin(), exts.end(), "*") != exts.end()) return chosen;
    auto first =
        std::find_if(exts.begin(), exts.end(), [](const std::string& e) { return !e.empty(); });
    // Empty strings are passed over when picking the extension, and a filter holding only empty
    // ones leaves the name unchanged.
    if (first == exts.end()) return chosen;

    std::string name = chosen.filename().string();
    for (const auto& f : filters)
        for (const auto& e : f.extensions)
            if (ends_with_extension(name, e)) return chosen;
    // "villa." already ends in a dot, so it becomes "villa.trelluna" and not "villa..trelluna".
    if (name.empty() || name.back() != '.') name += '.';
    return chosen.parent_path() / (name + *first);
}

}  // namespace trelluna
