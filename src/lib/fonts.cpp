/*
 * Produces the sorted, duplicate-free list of font family names installed on the machine.
 * list_system_font_families asks fontconfig for each font's family and file, skips files under the
 * user's home folder, and passes the family names to derive_font_families. That function cuts each
 * name at the first '(', trims Unicode white space, removes at most one style suffix and collects
 * the rest in a set. The white-space helpers recognise white space by its UTF-8 byte sequences.
 */
#include "lib/fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <set>

#include "common/utf8.hpp"
#include "platform/paths.hpp"

namespace trelluna {

namespace {

// Suffixes are checked in this order and case-sensitively, and the first match wins, so compound
// suffixes come before their parts. If " Italic" came first, "X Bold Italic" would yield "X Bold".
constexpr std::array<std::string_view, 19> kStyleSuffixes = {
    " Bold Italic", " Bold Oblique", " Italic",    " Oblique",    " Bold",
    " Regular",     " Light",        " Thin",      " ExtraLight", " UltraLight",
    " Medium",      " SemiBold",     " DemiBold",  " ExtraBold",  " UltraBold",
    " Black",       " Heavy",        " Condensed", " Expanded"};

// Length in bytes of a Unicode white-space character at the start of s, or 0.
size_t leading_space(std::string_view s) {
    if (s.empty()) return 0;
    const unsigned char c = static_cast<unsigned char>(s[0]);
    // ASCII space and the controls from tab through carriage return take one byte each.
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    auto is = [&](std::string_view seq) { return s.substr(0, seq.size()) == seq; };
    if (is("\xC2\x85") || is("\xC2\xA0")) return 2;
    if (is("\xE1\x9A\x80") || is("\xE2\x80\xA8") || is("\xE2\x80\xA9") || is("\xE2\x80\xAF") ||
        is("\xE2\x81\x9F") || is("\xE3\x80\x80"))
        return 3;
    if (s.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(s[1]) == 0x80) {
        const unsigned char d = static_cast<unsigned char>(s[2]);
        if (d >= 0x80 && d <= 0x8A) return 3;  // U+2000..U+200A
    }
    // Returning 0 also ends the trim loops.
    return 0;
}

size_t trailing_space(std::string_view s) {
    // Tries tail lengths 1 to 3 and accepts n only when the whole n-byte tail is one white-space
    // character. So a three-byte space is found at n = 3, while its last one or two bytes alone
    // match nothing.
    for (size_t n = 1; n <= 3 && n <= s.size(); ++n)
        if (leading_space(s.substr(s.size() - n)) == n) return n;
    return 0;
}

std::string_view trim(std::string_view s) {
    while (size_t n = leading_space(s)) s.remove_prefix(n);
    while (size_t n = trailing_space(s)) s.remove_suffix(n);
    return s;
}

}  // namespace

std::vector<std::string> derive_font_families(const std::vector<std::string>& face_names) {
    std::set<std::string> families;
    for (const auto& face : face_names) {
        std::string_view name = face;
        // A name that is only "(...)" becomes empty here and is skipped.
        if (auto paren = name.find('('); paren != std::string_view::npos) name = name.substr(0, paren);
        name = trim(name);
        if (name.empty()) continue;
        std::string_view family = name;
        for (std::string_view suffix : kStyleSuffixes) {
            if (name.size() < suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
                continue;
            // The text before the suffix is trimmed again, so a suffix after several spaces leaves
            // no trailing space.
            std::string_view rest = trim(name.substr(0, name.size() - suffix.size()));
            if (rest.empty()) continue;
            family = rest;
            break;
        }
        families.emplace(family);
    }
    return {families.begin(), families.end()};  // std::set<std::string> orders by bytes
}

std::vector<std::string> list_system_font_families() {
    std::vector<std::string> faces;
    // Loads a fresh fontconfig configuration; without one the list is empty.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
    // An empty pattern matches every font, and only family and file are fetched.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    FcFontSet* set = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
    // Fonts a user installed for themselves only are not the machine's fonts.
    std::string home = home_dir().string();
    // The trailing '/' keeps a home of /home/al from matching files under /home/alice. A home of
    // "/" turns the filter off, since it would exclude every font.
    if (!home.empty() && home.back() != '/') home += '/';
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file &&
                home != "/" && std::string_view(reinterpret_cast<char*>(file)).starts_with(home))
                continue;
            FcChar8* family = nullptr;
            // Only the first family value of each font is used.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
                faces.push_back(lossy_utf8(reinterpret_cast<char*>(family)));
        }
        // Each object that was created is destroyed, even when a later creation failed.
        FcFontSetDestroy(set);
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return derive_font_families(faces);
}

}  // namespace trelluna
