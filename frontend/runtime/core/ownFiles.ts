// Which addresses a link of the tour may lead to. A page, drawing or XML file on the tour's own
// site runs its script with the tour's origin (its storage, its windows), so no link opens one.

/**
 * Endings of files that a browser shows without running script. On its own site the tour opens
 * only these: a denied list would miss servers that answer `x_page` with `x_page.html`.
 */
const PASSIVE_ENDINGS = new Set([
  'jpg', 'jpeg', 'png', 'webp', 'gif', 'bmp', 'avif', 'ico',
  'mp4', 'm4v', 'webm', 'mov', 'ogv',
  'mp3', 'm4a', 'aac', 'ogg', 'oga', 'opus', 'wav', 'flac',
  'pdf', 'glb', 'gltf', 'txt', 'csv', 'zip',
  'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'odt', 'ods', 'odp',
]);

/** Whether a path names a passive file as the server reads it (decoded, trailing dots dropped). */
function isPassivePath(pathname: string): boolean {
  let path: string;
  try {
    path = decodeURIComponent(pathname);
  } catch {
    return false;
  }
  // Path parameters, backslashes and control characters let some servers serve another file.
  if (/[;\\\u0000-\u001f\u007f]/.test(path)) return false;
  const name = path.slice(path.lastIndexOf('/') + 1).replace(/[. ]+$/, '');
  const dot = name.lastIndexOf('.');
  return dot > 0 && PASSIVE_ENDINGS.has(name.slice(dot + 1).toLowerCase());
}

/**
 * Whether opening `url` (resolved against `base`, the page) would show a document of the page's
 * own site that may run script: any address there but a picture, medium or document file.
 */
export function isOwnActiveFile(url: string, base = window.location.href): boolean {
  let page: URL;
  let target: URL;
  try {
    page = new URL(base);
    target = new URL(String(url ?? '').trim(), page);
  } catch {
    return false;
  }
  if (target.protocol !== page.protocol) return false;
  // A page read from disk shares its storage with every other file there.
  const ownSite = target.protocol === 'file:' || target.host === page.host;
  return ownSite && !isPassivePath(target.pathname);
}

/**
 * Readies the links and forms of author markup shown in `root`: an address that leads to the
 * tour's own active files is taken away (the link does nothing, as a refused `javascript:` one),
 * and every other link opens in a new tab that cannot reach the tour. Links within the document
 * (`#…`) stay as they are.
 */
export function guardLinks(root: ParentNode): void {
  for (const el of Array.from(root.querySelectorAll('a, area, form, button, input'))) {
    const link = el.localName === 'a' || el.localName === 'area';
    for (const name of link ? ['href', 'xlink:href'] : ['action', 'formaction']) {
      const value = el.getAttribute(name);
      if (value === null || value.trim().startsWith('#')) continue;
      if (isOwnActiveFile(value)) {
        el.removeAttribute(name);
      } else if (link) {
        el.setAttribute('target', '_blank');
        el.setAttribute('rel', 'noopener noreferrer');
      }
    }
  }
}
