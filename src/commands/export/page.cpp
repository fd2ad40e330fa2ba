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

std::string build_export_html(std::string_view tpl, std::string_view tour_json,
                              std::string_view skin_css, std::string_view runtime_js,
                              bool inline_runtime) {
    std::string escaped = escape_tour_json_for_script(tour_json);
    std::string runtime_tag = inline_runtime
                                  ? "<script>" + std::string(runtime_js) + "</script>"
                                  : std::string(kExternalRuntimeTag);
    struct Slot {
        std::string_view placeholder;
        std::string_view value;
    };
    const std::array<Slot, 3> slots = {{{"{{TOUR_JSON}}", escaped},
                                        {"{{SKIN_CSS}}", skin_css},
                                        {"{{RUNTIME_TAG}}", runtime_tag}}};
    std::string out;
    out.reserve(tpl.size() + escaped.size() + skin_css.size() + runtime_tag.size());
    size_t i = 0;
    while (i < tpl.size()) {
        size_t brace = tpl.find("{{", i);
        if (brace == std::string_view::npos) break;
        const Slot* hit = nullptr;
        for (const auto& slot : slots)
            if (tpl.substr(brace, slot.placeholder.size()) == slot.placeholder) hit = &slot;
        if (!hit) {
            out.append(tpl.substr(i, brace + 1 - i));
            i = brace + 1;
            continue;
        }
        out.append(tpl.substr(i, brace - i));
        out.append(hit->value);
        i = brace + hit->placeholder.size();
    }
    out.append(tpl.substr(std::min(i, tpl.size())));
    return out;
}

}  // namespace trelluna
