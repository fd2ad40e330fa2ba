// Fills the exported page's template with the tour document, the skin style sheet and the tag
// that loads the viewer runtime.
#pragma once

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

// One pass over the template: `text` gets each run of template text and `slot` each placeholder
// ("{{TOUR_JSON}}", "{{SKIN_CSS}}" or "{{RUNTIME_TAG}}") in order; the first failure stops it.
Status for_each_template_piece(std::string_view html_template,
                               const std::function<Status(std::string_view)>& text,
                               const std::function<Status(std::string_view)>& slot);

// One pass over the template: text inside the substituted values is never substituted again.
std::string build_export_html(std::string_view html_template, std::string_view tour_json,
                              std::string_view skin_css, std::string_view runtime_js, bool inline_runtime);

}  // namespace trelluna
