// The one rule by which a user's file name becomes a safe file-name part (host and page agree).
#pragma once

#include <string>
#include <string_view>

namespace trelluna {

// Every code point other than an ASCII letter, digit, '-', '.' or '_' becomes exactly one '_'.
// Nothing else changes: "", "." and ".." come back as they are, so callers add a prefix.
std::string sanitize_file_name(std::string_view name);

// The name under which an exported tour's site gets a project file (a sanitised name): unchanged
// for a file a browser shows without running script (pictures, media, PDF, Office, text, fonts) and
// for a drawing, which the page cleans of script before it hands it over; any other file becomes a
// text file, its dots turned into '_' so that no server reads an inner ending ("page.html" gives
// "page_html.txt"). The page publishes by the same rule.
std::string published_file_name(std::string_view name);

}  // namespace trelluna
