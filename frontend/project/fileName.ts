// The file-name rule shared with the host: every code point other than an ASCII letter, a digit,
// "-", "." or "_" becomes exactly one "_" (also one outside the Basic Multilingual Plane).

export function sanitizeFileName(name: string): string {
  let out = '';
  for (const ch of name) out += /^[A-Za-z0-9._-]$/.test(ch) ? ch : '_';
  return out;
}

/** Name of a cached asset file: the id, "_" and the sanitised file name. */
export function cachedAssetFileName(id: string, fileName: string): string {
  return `${id}_${sanitizeFileName(fileName)}`;
}

/** File name of a stored template: sanitised, cut to 64 characters, never empty. */
export function templateFileStem(id: string): string {
  const cut = Array.from(sanitizeFileName(id)).slice(0, 64).join('');
  return cut === '' ? 'template' : cut;
}
