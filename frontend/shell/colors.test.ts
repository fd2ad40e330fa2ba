import { describe, expect, it } from 'vitest';
import { collectUsedColors, extractColorsFromValue } from './controls/colors';
import { placePopover } from './controls/placement';
import { windowTitle } from './windowTitle';

describe('colours in use', () => {
  it('scenes come first, case does not split a colour, and texts count too', () => {
    const colors = collectUsedColors({
      scenes: [{ hotspots: [{ visual: { iconColor: '#FF5252' } }], description: 'accent #abc here' }],
      skin: { primary: '#ff5252', accent: '#3a8a5c' },
      mobileSkinLayout: null,
    });
    expect(colors).toEqual(['#FF5252', '#abc', '#3a8a5c']);
  });

  it.each([
    ['#abc', ['#abc']],
    ['#abcd', ['#abcd']],
    ['#aabbcc', ['#aabbcc']],
    ['#aabbccdd', ['#aabbccdd']],
    ['#abcde', []],
    ['#aabbccd', []],
    ['#aabbccddee', []],
    ['#xyz', []],
  ])('%s is read as %o', (text, expected) => {
    expect(extractColorsFromValue({ v: text })).toEqual(expected);
  });

  it('a project without colours, or a source that cannot be serialised, yields none', () => {
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    expect(collectUsedColors({ scenes: [], settings: loop })).toEqual([]);
  });
});

describe('pop-over placement', () => {
  const viewport = { width: 1000, height: 800 };
  it.each([
    ['below the trigger', { left: 100, top: 100, bottom: 128 }, { left: 100, top: 132 }],
    ['pulled in from the right edge', { left: 950, top: 100, bottom: 128 }, { left: 1000 - 8 - 220, top: 132 }],
    ['above the trigger near the bottom', { left: 950, top: 700, bottom: 728 }, { left: 772, top: 700 - 260 - 4 }],
    ['clamped into the window when neither fits', { left: 10, top: 100, bottom: 600 }, { left: 10, top: 800 - 260 - 8 }],
  ])('%s', (_name, trigger, expected) => {
    expect(placePopover(trigger, undefined, viewport)).toEqual(expected);
  });
});

describe('window title', () => {
  it.each([
    ['Harbour', false, 'Trelluna 360 - Harbour'],
    ['Harbour', true, 'Trelluna 360 - Harbour *'],
    ['', false, 'Trelluna 360 - '],
  ])('%s (dirty %s) → %s', (name, dirty, expected) => {
    expect(windowTitle(name, dirty)).toBe(expected);
  });
});
