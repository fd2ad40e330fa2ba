import { beforeEach, describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { THEME_STORAGE_KEY, useThemeStore } from './theme';
import { TOPBAR_STYLE_STORAGE_KEY, useTopbarStyleStore } from './topbarStyle';

describe('stored interface preferences', () => {
  beforeEach(() => {
    localStorage.clear();
    document.documentElement.removeAttribute('data-theme');
    setActivePinia(createPinia());
  });

  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['Light', 'dark'],
    [null, 'dark'],
  ])('a stored theme %s starts %s and reaches the root element', (stored, expected) => {
    if (stored !== null) localStorage.setItem(THEME_STORAGE_KEY, stored);
    const theme = useThemeStore();
    expect(theme.theme).toBe(expected);
    expect(document.documentElement.dataset.theme).toBe(expected);
  });

  it('toggling twice returns to the first theme and stores it', () => {
    const theme = useThemeStore();
    theme.toggle();
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe('light');
    expect(document.documentElement.dataset.theme).toBe('light');
    theme.toggle();
    expect(theme.theme).toBe('dark');
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe('dark');
  });

  it.each([
    ['ribbon', 'ribbon'],
    ['menubar', 'menubar'],
    ['tabs', 'menubar'],
    [null, 'menubar'],
  ])('a stored top-bar style %s gives %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem(TOPBAR_STYLE_STORAGE_KEY, stored);
    expect(useTopbarStyleStore().style).toBe(expected);
  });

  it('a new top-bar style is stored at once', () => {
    useTopbarStyleStore().setStyle('ribbon');
    expect(localStorage.getItem(TOPBAR_STYLE_STORAGE_KEY)).toBe('ribbon');
  });
});
