#include "commands/export/page.hpp"

#include <algorithm>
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

Status check_page_template(std::string_view tpl) {
    for (std::string_view slot : kPageSlots) {
        size_t at = tpl.find(slot);
        if (at == std::string_view::npos) return Error("page template has no " + std::string(slot));
        if (tpl.find(slot, at + 1) != std::string_view::npos)
            return Error("page template holds " + std::string(slot) + " more than once");
    }
    return {};
}

Status for_each_template_piece(std::string_view tpl,
                               const std::function<Status(std::string_view)>& text,
                               const std::function<Status(std::string_view)>& slot) {
    TRY_STATUS(check_page_template(tpl));
    std::array<std::pair<size_t, std::string_view>, kPageSlots.size()> places;
    for (size_t k = 0; k < kPageSlots.size(); ++k) places[k] = {tpl.find(kPageSlots[k]), kPageSlots[k]};
    std::sort(places.begin(), places.end());
    size_t from = 0;
    for (auto [at, name] : places) {
        TRY_STATUS(text(tpl.substr(from, at - from)));
        TRY_STATUS(slot(name));
        from = at + name.size();
    }
    return text(tpl.substr(from));
}

Result<std::string> build_export_html(std::string_view tpl, std::string_view tour_json,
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
    if (!done) return std::move(done).error();
    return out;
}

}  // namespace trelluna
