// Scripts the host adds to the editor's own pages besides the bridge.
#pragma once

namespace trelluna {

// Sends a click on a link with target "_blank" to an http, https, mailto or tel address to the
// shell service instead of navigating (the main frame never leaves the application).
const char* external_links_script();

}  // namespace trelluna
