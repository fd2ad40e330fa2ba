#include "commands/export/page.hpp"

#include <array>

namespace trelluna {

std::string escape_tour_json_for_script(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '<') {
            out += "\\u003c";
        } else if (s[i] == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' &&
                   (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
            out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

Status for_each_template_piece(std::string_view tpl,
                               const std::function<Status(std::string_view)>& text,
                               const std::function<Status(std::string_view)>& slot) {
    static constexpr std::array<std::string_view, 3> kPlaceholders = {"{{TOUR_JSON}}", "{{SKIN_CSS}}",
                                                                     "{{RUNTIME_TAG}}"};
    size_t i = 0;
    while (i < tpl.size()) {
        size_t brace = tpl.find("{{", i);
        if (brace == std::string_view::npos) break;
        std::string_view hit;
        for (std::string_view p : kPlaceholders)
            if (tpl.substr(brace, p.size()) == p) hit = p;
        if (hit.empty()) {
            TRY_STATUS(text(tpl.substr(i, brace + 1 - i)));
            i = brace + 1;
            continue;
        }
        TRY_STATUS(text(tpl.substr(i, brace - i)));
        TRY_STATUS(slot(hit));
        i = brace + hit.size();
    }
    return text(tpl.substr(std::min(i, tpl.size())));
}

std::string build_export_html(std::string_view tpl, std::string_view tour_json,
                              std::string_view skin_css, std::string_view runtime_js,
                              bool inline_runtime) {
    std::string escaped = escape_tour_json_for_script(tour_json);
    std::string runtime_tag = inline_runtime
                                  ? "<script>" + std::string(runtime_js) + "</script>"
                                  : std::string(kExternalRuntimeTag);
    std::string out;
    out.reserve(tpl.size() + escaped.size() + skin_css.size() + runtime_tag.size());
    Status done = for_each_template_piece(
        tpl,
        [&](std::string_view t) {
            out.append(t);
            return Status{};
        },
        [&](std::string_view p) {
            out.append(p == "{{TOUR_JSON}}" ? std::string_view(escaped) : p == "{{SKIN_CSS}}" ? skin_css : std::string_view(runtime_tag));
            return Status{};
        });
    (void)done;  // appending cannot fail
    return out;
}

}  // namespace trelluna
