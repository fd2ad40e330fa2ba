#include "common/file_name.hpp"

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

}  // namespace trelluna
