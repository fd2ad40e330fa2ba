// Stand-in for the skin panel's colour-with-opacity pair until that panel's own module arrives;
// only the two signatures the layout editors use.
export interface Surface {
  hex: string;
  alpha: number;
}

const RGBA = /rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([\d.]+))?\s*\)/;

export function parseSurface(text: string | undefined | null): Surface {
  const s = typeof text === 'string' ? text : '';
  const m = RGBA.exec(s);
  if (m) {
    const hex = '#' + [m[1], m[2], m[3]].map((n) => Math.min(255, Number(n)).toString(16).padStart(2, '0')).join('');
    const alpha = m[4] === undefined ? 1 : parseFloat(m[4]);
    return { hex, alpha: Number.isNaN(alpha) ? 1 : alpha };
  }
  if (/^#[0-9a-fA-F]{6}$/.test(s)) return { hex: s, alpha: 1 };
  return { hex: '#000000', alpha: 0.7 };
}

export function buildSurface(hex: string, alpha: number): string {
  let h = hex.replace(/^#/, '');
  if (h.length === 3 || h.length === 4) h = h.slice(0, 3).split('').map((c) => c + c).join('');
  const part = (i: number) => parseInt(h.slice(i, i + 2), 16);
  return `rgba(${part(0)},${part(2)},${part(4)},${alpha.toFixed(2)})`;
}
