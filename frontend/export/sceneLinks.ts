// What points at a scene from elsewhere in a tour: navigation hotspots, guided-tour steps, the
// start scene and layout widgets that go to a scene. An export that leaves scenes out drops these
// pointers, so the tour it writes holds no link that leads nowhere.
import type { Hotspot, LayoutWidget, MobileSkinLayout, SkinLayout, TourSettings } from '../project/types';

const leadsTo = (id: unknown, gone: ReadonlySet<string>) => typeof id === 'string' && gone.has(id);

/** The hotspots without the navigation hotspots that lead to a scene in `gone`. */
export function hotspotsWithoutLinksTo(hotspots: readonly Hotspot[], gone: ReadonlySet<string>): Hotspot[] {
  return hotspots.filter((h) => !(h.type === 'nav' && leadsTo(h.targetSceneId, gone)));
}

/**
 * The settings without a start scene in `gone` (the tour then starts at its first scene) and
 * without the guided-tour steps shown there; a guided tour left with no step goes as well.
 */
export function settingsWithoutLinksTo(settings: TourSettings, gone: ReadonlySet<string>): TourSettings {
  if (gone.size === 0) return settings;
  const out: TourSettings = { ...settings };
  if (leadsTo(out.startScene, gone)) delete out.startScene;
  if (settings.guidedTours) {
    out.guidedTours = settings.guidedTours.flatMap((tour) => {
      if (!tour.steps) return [tour];
      const steps = tour.steps.filter((step) => !leadsTo(step.sceneId, gone));
      if (steps.length === tour.steps.length) return [tour];
      return steps.length > 0 ? [{ ...tour, steps }] : [];
    });
  }
  return out;
}

function widgetsWithoutLinksTo(widgets: unknown, gone: ReadonlySet<string>): unknown {
  if (!Array.isArray(widgets)) return widgets;
  return widgets.map((w: LayoutWidget) => {
    const click = w.onClick as { action?: string; targetSceneId?: unknown } | undefined;
    return click?.action === 'navigate' && leadsTo(click.targetSceneId, gone) ? { ...w, onClick: { action: 'none' } } : w;
  });
}

/** A layout whose widgets that go to a scene in `gone` do nothing when clicked. */
export function layoutWithoutLinksTo<T extends SkinLayout | Record<string, unknown>>(layout: T, gone: ReadonlySet<string>): T {
  if (gone.size === 0 || !Array.isArray(layout.widgets)) return layout;
  return { ...layout, widgets: widgetsWithoutLinksTo(layout.widgets, gone) };
}

/** The mobile layout with both orientations' widgets treated as `layoutWithoutLinksTo` does. */
export function mobileLayoutWithoutLinksTo(layout: MobileSkinLayout, gone: ReadonlySet<string>): MobileSkinLayout {
  if (gone.size === 0) return layout;
  return { ...layout, portrait: layoutWithoutLinksTo(layout.portrait, gone), landscape: layoutWithoutLinksTo(layout.landscape, gone) };
}
