// The names that bulk rename gives: prefix, a number or letter token, suffix.

export type RenameNumbering = 'sequential' | 'alpha';

export interface RenameOptions {
  prefix: string;
  suffix: string;
  numbering: RenameNumbering;
  /** An empty start field counts as 0. */
  start: number | '' | null;
}

/** n in decimal with at least two digits (1 → 01, 100 → 100). */
export function sequentialToken(n: number): string {
  return String(n).padStart(2, '0');
}

/** n in bijective base 26 (1 → A, 26 → Z, 27 → AA, 703 → AAA); 0 gives no letters. */
export function alphaToken(n: number): string {
  let out = '';
  let rest = Math.floor(n);
  while (rest > 0) {
    rest -= 1;
    out = String.fromCharCode(65 + (rest % 26)) + out;
    rest = Math.floor(rest / 26);
  }
  return out;
}

/** The new name of each scene, in list order; prefix and suffix are used as typed. */
export function renamedTitles(count: number, o: RenameOptions): string[] {
  const start = typeof o.start === 'number' && Number.isFinite(o.start) ? o.start : 0;
  const token = o.numbering === 'alpha' ? alphaToken : sequentialToken;
  return Array.from({ length: count }, (_, i) => `${o.prefix}${token(i + start)}${o.suffix}`);
}
