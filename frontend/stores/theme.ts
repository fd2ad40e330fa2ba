import { defineStore } from 'pinia';
import { ref, watch } from 'vue';

export type Theme = 'dark' | 'light';
export const THEME_STORAGE_KEY = 'trelluna360-theme';

function readStoredTheme(): Theme {
  try {
    return localStorage.getItem(THEME_STORAGE_KEY) === 'light' ? 'light' : 'dark';
  } catch {
    return 'dark';
  }
}

function applyTheme(theme: Theme): void {
  if (typeof document !== 'undefined') document.documentElement.setAttribute('data-theme', theme);
}

export const useThemeStore = defineStore('theme', () => {
  const theme = ref<Theme>(readStoredTheme());
  applyTheme(theme.value);
  watch(
    theme,
    (value) => {
      try {
        localStorage.setItem(THEME_STORAGE_KEY, value);
      } catch {
        // Without storage the choice lasts for this session only.
      }
      applyTheme(value);
    },
    { flush: 'sync' },
  );
  function toggle(): void {
    theme.value = theme.value === 'dark' ? 'light' : 'dark';
  }
  return { theme, toggle };
});
