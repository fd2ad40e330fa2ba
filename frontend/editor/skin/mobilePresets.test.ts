import { describe, expect, it } from 'vitest';
import { DEVICE_PRESETS, PRESET_GROUPS, USER_DEFINED_ID, frameScale, frameSize, presetById } from './mobilePresets';

describe('device presets', () => {
  it('keeps the user row first and every group in table order', () => {
    expect(DEVICE_PRESETS[0].id).toBe(USER_DEFINED_ID);
    expect(DEVICE_PRESETS).toHaveLength(20);
    expect(new Set(DEVICE_PRESETS.map((p) => p.id)).size).toBe(DEVICE_PRESETS.length);
    // Groups form contiguous runs in the select's order.
    const runs = DEVICE_PRESETS.map((p) => p.group).filter((g, i, all) => g !== all[i - 1]);
    expect(runs).toEqual([...PRESET_GROUPS]);
    expect(DEVICE_PRESETS.filter((p) => p.group === 'iPad').map((p) => p.id)[0]).toBe('ipad_pro13_m5m4');
  });

  it.each([
    ['ip17p_17_16p', 'portrait', 402, 874],
    ['ip17p_17_16p', 'landscape', 874, 402],
    ['iSE3', 'portrait', 375, 667],
    ['s25', 'landscape', 780, 360],
    ['ipad_9', 'portrait', 810, 1080],
    [USER_DEFINED_ID, 'portrait', 600, 844],
    [USER_DEFINED_ID, 'landscape', 844, 600],
    // An id the table does not know counts as the first device row.
    ['gone', 'portrait', 440, 956],
  ] as const)('%s %s is %d × %d', (id, orientation, width, height) => {
    expect(frameSize(id, { width: 600, height: 844 }, orientation)).toEqual({ width, height });
  });

  it('names an unknown id by the first device row', () => {
    expect(presetById('nope').id).toBe('ip17pm_16pm');
  });
});

describe('frame scale', () => {
  it.each([
    // 1000 × 800 area: min(1, 920/402, 680/874) = 0.778 → 0.78; on its side it fits whole.
    [1000, 800, { width: 402, height: 874 }, 0.78],
    [1000, 800, { width: 874, height: 402 }, 1],
    // Never enlarged in a big area.
    [3000, 3000, { width: 402, height: 874 }, 1],
    // Width-bound: (600 − 80) / 1032 = 0.504 → 0.5.
    [600, 2000, { width: 1032, height: 1376 }, 0.5],
  ])('area %d × %d, frame %o → %d', (w, h, frame, scale) => {
    expect(frameScale(w, h, frame, 0.33)).toBe(scale);
  });

  it.each([
    [80, 800],
    [40, 800],
    [1000, 120],
    [0, 0],
  ])('an area of %d × %d keeps the previous scale', (w, h) => {
    expect(frameScale(w, h, { width: 402, height: 874 }, 0.62)).toBe(0.62);
  });
});
