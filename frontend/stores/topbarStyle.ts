import { defineStore } from 'pinia';
import { ref, watch } from 'vue';

export type TopbarStyle = 'menubar' | 'ribbon';
export const TOPBAR_STYLE_STORAGE_KEY = 'trelluna360-topbar-style';

function readStoredStyle(): TopbarStyle {
  try {
    return localStorage.getItem(TOPBAR_STYLE_STORAGE_KEY) === 'ribbon' ? 'ribbon' : 'menubar';
  } catch {
    return 'menubar';
  }
}

export const useTopbarStyleStore = defineStore('topbarStyle', () => {
  const style = ref<TopbarStyle>(readStoredStyle());
  watch(
    style,
    (value) => {
      try {
        localStorage.setItem(TOPBAR_STYLE_STORAGE_KEY, value);
      } catch {
        // Without storage the choice lasts for this session only.
      }
    },
    { flush: 'sync' },
  );
  function setStyle(next: TopbarStyle): void {
    style.value = next;
  }
  return { style, setStyle };
});
