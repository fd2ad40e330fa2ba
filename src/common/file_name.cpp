/*
 * Turns user file names into safe names. sanitize_file_name maps each disallowed code point to one
 * '_'. published_file_name keeps names whose ending is in a fixed passive list and turns every
 * other name into a .txt name.
 */
#include "common/file_name.hpp"

#include <algorithm>
#include <cctype>

namespace trelluna {

std::string sanitize_file_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        out += '_';
        // Skip the continuation bytes of this code point; a stray byte counts as one character.
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        size_t k = 1;
        while (k < len && i + k < name.size() &&
               (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80)
            ++k;
        i += k;
    }
    return out;
}

std::string published_file_name(std::string_view name) {
    // Endings whose files a browser shows, plays or downloads and never runs.
    static constexpr std::string_view kPassive[] = {
        "jpg", "jpeg", "png",  "webp", "gif",  "bmp", "avif", "ico", "mp4",  "m4v",  "webm",
        "mov", "ogv",  "mp3",  "m4a",  "aac",  "ogg", "oga",  "opus", "wav", "flac", "pdf",
        "glb", "gltf", "txt",  "csv",  "zip",  "doc", "docx", "xls", "xlsx", "ppt",  "pptx",
        "odt", "ods",  "odp",  "woff", "woff2", "ttf", "otf", "svg"};
    // Requiring dot > 0 sends a name such as ".jpg", which has no stem, down the text-file path.
    // Endings compare without regard to case, so "A.PNG" comes back unchanged.
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) {
        std::string ending(name.substr(dot + 1));
        for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (std::string_view passive : kPassive)
            if (ending == passive) return std::string(name);
    }
    std::string out(name);
    // Every dot is replaced, not just the last one: "a.tar.sh" gives "a_tar_sh.txt".
    std::replace(out.begin(), out.end(), '.', '_');
    return out + ".txt";
}

}  // namespace trelluna
