// The top-bar style the settings dialog switches. The frame's own style store keeps the same
// local-storage key; this face is what the dialog needs of it.
import { ref } from 'vue';

export type TopbarStyle = 'menubar' | 'ribbon';
const KEY = 'trelluna360-topbar-style';

function initial(): TopbarStyle {
  try {
    return localStorage.getItem(KEY) === 'ribbon' ? 'ribbon' : 'menubar';
  } catch {
    return 'menubar';
  }
}

export const topbarStyle = ref<TopbarStyle>(initial());

export function setTopbarStyle(style: TopbarStyle): void {
  topbarStyle.value = style;
  try {
    localStorage.setItem(KEY, style);
  } catch {
    // Storage may be unavailable; the choice still holds for this session.
  }
}
