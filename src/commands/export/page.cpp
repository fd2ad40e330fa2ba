/*
 * Fills the page template in one pass over its slots. for_each_template_piece finds the next of
 * the three kPageSlots and hands text runs and slots to callbacks. build_export_html uses it to
 * fill a string, and the single-file writer uses it to stream a file. escape_tour_json_for_script
 * keeps the tour document inside its script element.
 */
#include "commands/export/page.hpp"

#include <algorithm>
#include <array>

namespace trelluna {

// Scans byte by byte. U+2028 and U+2029 arrive as the UTF-8 bytes E2 80 A8 and E2 80 A9; they are
// matched as a three-byte run, written as six-character escapes, and i skips the two continuation
// bytes. All other bytes are copied.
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
    // next[k] holds slot k's next position. The smallest is taken each round, and npos, the
    // largest size_t, is the smallest only when no slot remains, which ends the loop.
    std::array<size_t, kPageSlots.size()> next;
    for (size_t k = 0; k < kPageSlots.size(); ++k) next[k] = tpl.find(kPageSlots[k]);
    size_t from = 0;
    for (;;) {
        const size_t k = static_cast<size_t>(std::min_element(next.begin(), next.end()) - next.begin());
        if (next[k] == std::string_view::npos) break;
        TRY_STATUS(text(tpl.substr(from, next[k] - from)));
        TRY_STATUS(slot(kPageSlots[k]));
        from = next[k] + kPageSlots[k].size();
        // Slots cannot overlap (each starts with "{{" and ends with "}}"), so only this one moves on.
        next[k] = tpl.find(kPageSlots[k], from);
    }
    return text(tpl.substr(from));
}

std::string build_export_html(std::string_view tpl, std::string_view tour_json,
                              std::string_view skin_css, std::string_view runtime_js,
                              bool inline_runtime) {
    std::string escaped = escape_tour_json_for_script(tour_json);
    std::string runtime_tag = inline_runtime
                                  ? "<script>" + std::string(runtime_js) + "</script>"
                                  : std::string(kExternalRuntimeTag);
    std::string out;
    // The reserve allows for one of each slot; a template that repeats a slot grows past it.
    out.reserve(tpl.size() + escaped.size() + skin_css.size() + runtime_tag.size());
    (void)for_each_template_piece(
        tpl,
        [&](std::string_view t) {
            out.append(t);
            return Status{};
        },
        [&](std::string_view p) {
            // Any slot other than the tour and the skin is the runtime tag.
            out.append(p == "{{TOUR_JSON}}" ? std::string_view(escaped) : p == "{{SKIN_CSS}}" ? skin_css : std::string_view(runtime_tag));
            return Status{};
        });
    return out;
}

}  // namespace trelluna
