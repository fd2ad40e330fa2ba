// The desktop layout as the runtime's layout manager takes it in the previews: image widgets given
// displayable addresses and the scene menu's visibility made explicit (shown only when true).
import type { LayoutWidget, SkinLayout } from '../../project/types';

export function runtimeDesktopLayout(layout: SkinLayout, resolve: (ref: string) => string): SkinLayout {
  const out: SkinLayout = { ...layout };
  if (Array.isArray(layout.widgets)) {
    out.widgets = layout.widgets.map((w: LayoutWidget) =>
      w.type === 'image' && typeof w.imageAsset === 'string' && w.imageAsset ? { ...w, imageAsset: resolve(w.imageAsset) } : w,
    );
  }
  const menu = (layout.sceneMenu as Record<string, unknown> | undefined) ?? {};
  out.sceneMenu = { ...menu, visible: menu.visible === true };
  return out;
}
