// One MIME table for the host and both front-end paths (config/mime-types.json), so that a type
// survives a save in one mode and a reopen in the other.
import table from '../../config/mime-types.json';

export const MIME_TYPES: Readonly<Record<string, string>> = table;
export const FALLBACK_MIME = 'application/octet-stream';

/** Lower-cased text after the last "."; a name without "." gives the whole name lower-cased. */
export function fileExtension(name: string): string {
  const base = name.split(/[\\/]/).pop() ?? '';
  const dot = base.lastIndexOf('.');
  return (dot < 0 ? base : base.slice(dot + 1)).toLowerCase();
}

/** MIME type by file name or path; unknown endings give application/octet-stream. */
export function guessMime(nameOrPath: string): string {
  const ext = fileExtension(nameOrPath);
  return Object.prototype.hasOwnProperty.call(MIME_TYPES, ext) ? MIME_TYPES[ext] : FALLBACK_MIME;
}
