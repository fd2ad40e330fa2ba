/*
 * Holds scripts the host injects into its pages. Each one is a raw string that calls itself once
 * when run.
 */
#include "platform/page_scripts.hpp"

namespace trelluna {

const char* external_links_script() {
    // The script acts only in a top-level app: page that has the bridge. It skips clicks another
    // handler already cancelled, and logs a failed shell call to the console.
    return R"JS((() => {
  if (location.protocol !== 'app:' || window.top !== window) return;
  const bridge = window.__TRELLUNA_BRIDGE__;
  if (!bridge) return;
  const EXTERNAL = ['http://', 'https://', 'mailto:', 'tel:'];
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented) return;
    const start = event.target instanceof Element ? event.target : null;
    const link = start ? start.closest('a') : null;
    if (!link || link.target !== '_blank') return;
    const href = link.href;
    if (!EXTERNAL.some((prefix) => href.startsWith(prefix))) return;
    event.preventDefault();
    bridge.invoke('plugin:shell|open', { path: href }).catch((err) => console.error('[shell] open failed:', err));
  });
})();)JS";
}

}  // namespace trelluna
