// Colours for the colour picker: the built-in palette and the colours a project already uses.

export const DEFAULT_COLOR_PRESETS: readonly string[] = [
  '',
  '#000000',
  '#4d4d4d',
  '#cccccc',
  '#ffffff',
  '#ef4444',
  '#fa8072',
  '#ec4899',
  '#d946ef',
  '#8b5cf6',
  '#3b82f6',
  '#22d3ee',
  '#38bdf8',
  '#22c55e',
  '#a3e635',
  '#eab308',
  '#f97316',
];

// Only the lengths a CSS colour can have (#rgb, #rgba, #rrggbb, #rrggbbaa) count as colours.
export const COLOR_PATTERN = /#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3,4})\b/g;

export function extractColorsFromValue(value: unknown): string[] {
  let text: string | undefined;
  try {
    text = JSON.stringify(value);
  } catch {
    return [];
  }
  if (!text) return [];
  return text.match(COLOR_PATTERN) ?? [];
}

export interface ColorSources {
  scenes?: unknown;
  settings?: unknown;
  skin?: unknown;
  skinLayout?: unknown;
  mobileSkinLayout?: unknown;
}

/** Distinct colours in first-seen order, compared without regard to case. */
export function collectUsedColors(project: ColorSources): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  const sources = [project.scenes, project.settings, project.skin, project.skinLayout, project.mobileSkinLayout];
  for (const source of sources) {
    if (source === undefined || source === null) continue;
    for (const c of extractColorsFromValue(source)) {
      const key = c.toLowerCase();
      if (seen.has(key)) continue;
      seen.add(key);
      out.push(c);
    }
  }
  return out;
}
