// The editor's previews of the built-in hotspot shapes: inner markup of an svg with the view box
// "0 0 40 40", drawn in the current colour. The runtime draws tours with its own set.

function floorPulse(triangle: string): string {
  return (
    '<ellipse cx="20" cy="29" rx="15" ry="5.4" fill="none" stroke="currentColor" stroke-width="1.4" opacity="0.55"/>' +
    '<ellipse cx="20" cy="29" rx="10" ry="3.6" fill="currentColor" fill-opacity="0.22" stroke="currentColor" stroke-width="1.4"/>' +
    `<polygon points="${triangle}" fill="currentColor" stroke="currentColor" stroke-width="1.2" stroke-linejoin="round"/>`
  );
}

const tilted = (markup: string) => `<g transform="matrix(1,0,0,0.5,0,10)">${markup}</g>`;

const FAINT_DISC = '<circle cx="20" cy="20" r="18" fill="currentColor" fill-opacity="0.18"/>';
const RING = '<circle cx="20" cy="20" r="14" fill="none" stroke="currentColor" stroke-width="2.5"/>';
const PULSE_SM = floorPulse('16,14 24,14 20,21');
const PULSE_MD = floorPulse('13,11 27,11 20,24');
const PULSE_LG = floorPulse('10,8 30,8 20,25');

export const SHAPE_SVGS: Readonly<Record<string, string>> = Object.freeze({
  default:
    '<circle cx="20" cy="20" r="14" fill="currentColor" fill-opacity="0.18"/>' +
    '<text x="20" y="26.5" text-anchor="middle" font-size="18" font-weight="700" fill="currentColor">●</text>',
  circle: '<circle cx="20" cy="20" r="18" fill="currentColor" fill-opacity="0.25"/><circle cx="20" cy="20" r="10" fill="currentColor"/>',
  pin:
    '<path d="M20 36 C20 36 9 24 9 16 A11 11 0 0 1 31 16 C31 24 20 36 20 36 Z" fill="currentColor"/>' +
    '<circle cx="20" cy="16" r="4" fill="#1b1d22"/>',
  arrow:
    FAINT_DISC +
    '<path d="M11 20 H28 M21 13 L28 20 L21 27" fill="none" stroke="currentColor" stroke-width="3.2" stroke-linecap="round" stroke-linejoin="round"/>',
  badge: '<rect x="7" y="7" width="26" height="26" rx="6" fill="none" stroke="currentColor" stroke-width="3"/>',
  info:
    RING +
    '<text x="20" y="27" text-anchor="middle" font-family="Georgia, serif" font-style="italic" font-weight="700" font-size="19" fill="currentColor">i</text>',
  play: RING + '<path d="M16 13 L28 20 L16 27 Z" fill="currentColor"/>',
  link:
    RING +
    '<path d="M14 26 L26 14 M18 14 H26 V22" fill="none" stroke="currentColor" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/>',
  panorama:
    FAINT_DISC +
    '<g fill="none" stroke="currentColor" stroke-width="1.8"><circle cx="20" cy="20" r="11"/>' +
    '<ellipse cx="20" cy="20" rx="11" ry="4"/><ellipse cx="20" cy="20" rx="4" ry="11"/></g>',
  document:
    FAINT_DISC +
    '<path d="M13 9 H23 L28 14 V31 H13 Z M23 9 V14 H28" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round"/>' +
    '<path d="M16 19 H25 M16 23 H25 M16 27 H22" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/>',
  'floor-pulse-sm': PULSE_SM,
  'floor-pulse-md': PULSE_MD,
  'floor-pulse-lg': PULSE_LG,
  'floor-pulse-tilt-sm': tilted(PULSE_SM),
  'floor-pulse-tilt-md': tilted(PULSE_MD),
  'floor-pulse-tilt-lg': tilted(PULSE_LG),
});

/** The 15 drawn shapes the shape dialog offers, in its order ("default" is not offered). */
export const BUILTIN_SHAPES = [
  'circle', 'pin', 'arrow', 'badge', 'info', 'play', 'link', 'panorama', 'document',
  'floor-pulse-sm', 'floor-pulse-md', 'floor-pulse-lg', 'floor-pulse-tilt-sm', 'floor-pulse-tilt-md', 'floor-pulse-tilt-lg',
] as const;

/** Catalogue keys of the shapes' names, under `hotspot.shapes`. */
export const SHAPE_NAME_KEYS: Readonly<Record<string, string>> = Object.freeze({
  default: 'default', circle: 'circle', pin: 'pin', arrow: 'arrow', badge: 'badge', info: 'info', play: 'play',
  link: 'link', panorama: 'panorama', document: 'document',
  'floor-pulse-sm': 'floorPulseSm', 'floor-pulse-md': 'floorPulseMd', 'floor-pulse-lg': 'floorPulseLg',
  'floor-pulse-tilt-sm': 'floorPulseTiltSm', 'floor-pulse-tilt-md': 'floorPulseTiltMd', 'floor-pulse-tilt-lg': 'floorPulseTiltLg',
});

export interface ShapeLookup {
  id: string;
  name: string;
  svg: string;
}

/**
 * What a shape button shows: `builtin` inner markup for a drawn shape, `custom` whole-svg markup
 * of a library shape, and the name (a catalogue key for built-in names, else the text itself).
 */
export function shapeDisplay(
  shape: string | undefined,
  custom: readonly ShapeLookup[],
): { builtin?: string; custom?: string; nameKey?: string; name: string } {
  const id = shape || 'default';
  if (id.startsWith('custom_')) {
    const found = custom.find((s) => s.id === id);
    return found ? { custom: found.svg, name: found.name } : { builtin: SHAPE_SVGS.default, name: id };
  }
  const key = SHAPE_NAME_KEYS[id];
  return { builtin: SHAPE_SVGS[id] ?? SHAPE_SVGS.default, name: id, ...(key ? { nameKey: `hotspot.shapes.${key}` } : {}) };
}
