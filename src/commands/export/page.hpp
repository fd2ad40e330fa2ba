// Fills the exported page's template with the tour document, the skin style sheet and the tag
// that loads the viewer runtime.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace trelluna {

inline constexpr std::string_view kExternalRuntimeTag =
    "<script defer src=\"skyweavejs.bundle.umd.js\"></script>";

// "<" and the two line-separator characters become \u escapes, so the document cannot close the
// page's script element or break its string literals.
std::string escape_tour_json_for_script(std::string_view tour_json);

// The template's slots (the front end's template writes them; tests/fixtures holds the table both
// sides are tested against).
inline constexpr std::array<std::string_view, 3> kPageSlots = {"{{TOUR_JSON}}", "{{SKIN_CSS}}",
                                                              "{{RUNTIME_TAG}}"};

// One pass over the template as it stands: `text` gets each run of template text and `slot` each
// slot in the order they stand, every occurrence of a slot included; a template without a slot
// simply has none. The first failure stops it.
Status for_each_template_piece(std::string_view html_template,
                               const std::function<Status(std::string_view)>& text,
                               const std::function<Status(std::string_view)>& slot);

// Every slot filled where the template put it; text inside the values is never substituted, so
// no project text (escaped in the template, inserted in the values) can become a slot.
std::string build_export_html(std::string_view html_template, std::string_view tour_json,
                              std::string_view skin_css, std::string_view runtime_js,
                              bool inline_runtime);

}  // namespace trelluna
