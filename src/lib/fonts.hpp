// The font family names the skin editor offers besides its built-in stacks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trelluna {

// Face names → family names: cut at the first "(", trim, strip at most one style suffix
// (" Bold Italic", " Bold", " Regular", …), drop empties and duplicates, sort by UTF-8 bytes.
std::vector<std::string> derive_font_families(const std::vector<std::string>& face_names);

// The families of the fonts installed system-wide (fontconfig), derived as above.
std::vector<std::string> list_system_font_families();

}  // namespace trelluna
