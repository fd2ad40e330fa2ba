// Colour-with-opacity values of the skin: read into a picker colour and an opacity, and written
// back in the one rgba form the skin panel uses.

export interface Surface {
  hex: string;
  alpha: number;
}

const RGB = /rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([\d.]+))?\s*\)/;
const HEX6 = /^#[0-9a-fA-F]{6}$/;

/** What the panel shows for a value it cannot read. */
export const UNREADABLE_SURFACE: Readonly<Surface> = { hex: '#000000', alpha: 0.7 };

const channel = (digits: string): string => Math.min(255, Number(digits)).toString(16).padStart(2, '0');

export function parseSurface(text: string | undefined | null): Surface {
  const value = typeof text === 'string' ? text : '';
  const m = RGB.exec(value);
  if (m) {
    // Components beyond 255 would give three-digit hexadecimal that the writer misreads.
    const hex = `#${channel(m[1])}${channel(m[2])}${channel(m[3])}`;
    const alpha = m[4] === undefined ? 1 : parseFloat(m[4]);
    return { hex, alpha: Number.isNaN(alpha) ? 1 : alpha };
  }
  if (HEX6.test(value)) return { hex: value, alpha: 1 };
  return { ...UNREADABLE_SURFACE };
}

/**
 * "#" and six hexadecimal digits for a picker colour: three or four digits are widened by doubling
 * each (the fourth, an opacity, is dropped), eight lose their last two; anything else is null.
 */
export function sixDigitHex(hex: string): string | null {
  const m = /^#([0-9a-fA-F]+)$/.exec(hex ?? '');
  if (!m) return null;
  const d = m[1];
  if (d.length === 3 || d.length === 4) return `#${[...d.slice(0, 3)].map((c) => c + c).join('')}`;
  if (d.length === 6 || d.length === 8) return `#${d.slice(0, 6)}`;
  return null;
}

/** The rgba text of a colour and an opacity, e.g. #1976d2 and 0.8 → "rgba(25,118,210,0.80)". */
export function buildSurface(hex: string, alpha: number): string {
  const six = sixDigitHex(hex) ?? UNREADABLE_SURFACE.hex;
  const parts = [1, 3, 5].map((i) => parseInt(six.slice(i, i + 2), 16));
  return `rgba(${parts.join(',')},${Number(alpha).toFixed(2)})`;
}
