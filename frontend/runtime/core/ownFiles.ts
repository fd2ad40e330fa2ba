// Which addresses a link of the tour may lead to, and the names under which an export publishes a
// project's files. In the tour's `images/` folder a page, drawing or XML file would run its script
// with the tour's origin (its storage, its windows): an export publishes pages as text and drawings
// cleaned (`publishedFileName`), and no link opens a file there but a passive one, since a tour
// exported earlier or a folder filled by hand may still hold such a page. The author's own pages
// elsewhere on the site stay reachable.

/** The folder of an exported tour that holds the project's files. */
const FILES_FOLDER = 'images';

/**
 * Endings of files that a browser shows without running script. Of the tour's own files a link
 * opens only these: a denied list would miss servers that answer `x_page` with `x_page.html`.
 */
const PASSIVE_ENDINGS = new Set([
  'jpg', 'jpeg', 'png', 'webp', 'gif', 'bmp', 'avif', 'ico',
  'mp4', 'm4v', 'webm', 'mov', 'ogv',
  'mp3', 'm4a', 'aac', 'ogg', 'oga', 'opus', 'wav', 'flac',
  'pdf', 'glb', 'gltf', 'txt', 'csv', 'zip',
  'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'odt', 'ods', 'odp',
  'woff', 'woff2', 'ttf', 'otf',
]);

/** The ending of a file name in lower case: what follows its last dot, or "" without one. */
function endingOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

/**
 * The name under which an export publishes a project file (its sanitised name). A passive file
 * keeps it, and so does a drawing, which the export publishes cleaned of script. Any other file
 * (a page, an XML file, an unknown ending a server would leave the browser to guess at) becomes a
 * text file, its dots turned into "_" so that no server reads an inner ending: no address of the
 * tour's site then runs what a project brought. The host publishes by the same rule.
 */
export function publishedFileName(name: string): string {
  const ending = endingOf(name);
  if (name.lastIndexOf('.') > 0 && (ending === 'svg' || PASSIVE_ENDINGS.has(ending))) return name;
  return `${name.replace(/\./g, '_')}.txt`;
}

/** The published text copy of a page or XML file: what a media frame builds its document from. */
const DOCUMENT_COPY = /_(?:html?|xhtml?|xht|shtml|xml)\.txt$/i;

/** Whether a path names the text copy an export published of a page or XML file. */
export function isDocumentCopy(path: string): boolean {
  return DOCUMENT_COPY.test(path);
}

/** A path as the server reads it: decoded; null where it cannot be decoded. */
function decodedPath(pathname: string): string | null {
  try {
    return decodeURIComponent(pathname);
  } catch {
    return null;
  }
}

/** Whether a decoded path names a passive file as the server reads it (trailing dots dropped). */
function isPassivePath(path: string): boolean {
  // Path parameters, backslashes and control characters let some servers serve another file.
  if (/[;\\\u0000-\u001f\u007f]/.test(path)) return false;
  const name = path.slice(path.lastIndexOf('/') + 1).replace(/[. ]+$/, '');
  // A page's text copy shows only its source: a link has nothing to open there.
  return name.lastIndexOf('.') > 0 && PASSIVE_ENDINGS.has(endingOf(name)) && !isDocumentCopy(name);
}

/**
 * Whether a decoded path lies in a folder named as the one the export puts every project file in.
 * Judged by that name anywhere in the path, in any letter case and with doubled slashes read as one,
 * as servers read them: the page may stand at its folder's address without the closing slash.
 */
function inTourFiles(path: string): boolean {
  return path.replace(/\/+/g, '/').toLowerCase().includes(`/${FILES_FOLDER}/`);
}

/**
 * Whether opening `url` (resolved against `base`, the page) would show one of the tour's own files
 * that may run script: any address in its files folder but a picture, medium or document file.
 * From a page read from disk, which shares its storage with every other file there, any address
 * on disk but such a file.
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
  const path = decodedPath(target.pathname);
  if (path === null) return target.protocol === 'file:' || target.host === page.host;
  if (target.protocol === 'file:') return !isPassivePath(path);
  return target.host === page.host && inTourFiles(path) && !isPassivePath(path);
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
