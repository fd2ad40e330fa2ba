// The device frames of the mobile layout window and how big the frame is drawn. Names and ids are
// fixed texts, the same in every language.
import type { Orientation } from '../../export';

export const USER_DEFINED_ID = '__user__';
export const DEFAULT_PRESET_ID = 'ip17p_17_16p';
export const DEFAULT_USER_SIZE = { width: 390, height: 844 } as const;

export interface DevicePreset {
  id: string;
  name: string;
  group: 'ユーザー指定' | 'iPhone' | 'iPad' | 'Android';
  /** Upright size in CSS pixels; the user row takes the user size instead. */
  width: number;
  height: number;
}

export const DEVICE_PRESETS: readonly DevicePreset[] = [
  { id: USER_DEFINED_ID, name: 'ユーザー指定サイズ', group: 'ユーザー指定', width: 390, height: 844 },
  { id: 'ip17pm_16pm', name: 'iPhone 17 Pro Max / 16 Pro Max', group: 'iPhone', width: 440, height: 956 },
  { id: 'ip17air', name: 'iPhone 17 Air', group: 'iPhone', width: 420, height: 918 },
  { id: 'ip16p_15pm_15p_14pm', name: 'iPhone 16 Plus / 15 Pro Max / 15 Plus / 14 Pro Max', group: 'iPhone', width: 430, height: 932 },
  { id: 'ip17p_17_16p', name: 'iPhone 17 Pro / 17 / 16 Pro', group: 'iPhone', width: 402, height: 874 },
  { id: 'ip16_15p_15_14p', name: 'iPhone 16 / 15 Pro / 15 / 14 Pro', group: 'iPhone', width: 393, height: 852 },
  { id: 'ip14p', name: 'iPhone 14 Plus', group: 'iPhone', width: 428, height: 926 },
  { id: 'ip14', name: 'iPhone 14', group: 'iPhone', width: 390, height: 844 },
  { id: 'iSE3', name: 'iPhone SE（第3世代）', group: 'iPhone', width: 375, height: 667 },
  { id: 'ipad_pro13_m5m4', name: 'iPad Pro 13インチ M5 / M4', group: 'iPad', width: 1032, height: 1376 },
  { id: 'ipad_pro11_m5m4m2', name: 'iPad Pro 11インチ M5 / M4 / M2', group: 'iPad', width: 834, height: 1194 },
  { id: 'ipad_pro12_m2_air13_m3', name: 'iPad Pro 12.9インチ M2 / iPad Air 13インチ M3', group: 'iPad', width: 1024, height: 1366 },
  { id: 'ipad_air11_m3_air5_10', name: 'iPad Air 11インチ M3 / iPad Air 第5世代 / iPad 第10世代', group: 'iPad', width: 820, height: 1180 },
  { id: 'ipad_mini7_6', name: 'iPad mini 第7世代 / 第6世代', group: 'iPad', width: 744, height: 1133 },
  { id: 'ipad_9', name: 'iPad 第9世代', group: 'iPad', width: 810, height: 1080 },
  { id: 'px9pxl_s25u_xp1', name: 'Pixel 9 Pro XL / Galaxy S25 Ultra / Xperia 1 VI', group: 'Android', width: 412, height: 915 },
  { id: 'px9p_px9', name: 'Pixel 9 Pro / Pixel 9', group: 'Android', width: 412, height: 892 },
  { id: 's25p', name: 'Galaxy S25+', group: 'Android', width: 412, height: 896 },
  { id: 'aquosr9', name: 'AQUOS R9', group: 'Android', width: 393, height: 851 },
  { id: 's25', name: 'Galaxy S25', group: 'Android', width: 360, height: 780 },
];

export const PRESET_GROUPS = ['ユーザー指定', 'iPhone', 'iPad', 'Android'] as const;

/** The row of an id; an unknown id counts as the first device row. */
export function presetById(id: string): DevicePreset {
  return DEVICE_PRESETS.find((p) => p.id === id) ?? DEVICE_PRESETS[1];
}

/** The frame's size: the row's (or the user's) upright size, on its side in landscape. */
export function frameSize(id: string, user: { width: number; height: number }, orientation: Orientation): { width: number; height: number } {
  const row = presetById(id);
  const upright = row.id === USER_DEFINED_ID ? user : row;
  return orientation === 'landscape' ? { width: upright.height, height: upright.width } : { width: upright.width, height: upright.height };
}

/**
 * The frame's scale in a device area of `areaWidth` × `areaHeight`: it fits with 80 px across and
 * 120 px down to spare and is never enlarged. An area with no room keeps `previous`.
 */
export function frameScale(areaWidth: number, areaHeight: number, frame: { width: number; height: number }, previous: number): number {
  const w = areaWidth - 80;
  const h = areaHeight - 120;
  if (w <= 0 || h <= 0) return previous;
  return Math.round(Math.min(1, w / frame.width, h / frame.height) * 100) / 100;
}
