// The exported page's address: the scene and view it names on arrival, the address kept in step with
// the scene on show, and a link to the current view.
import type { PageContext } from './context';

export interface DeepLink {
  startScene?: string;
  initialView?: { hlookat?: number; vlookat?: number; fov?: number };
}

const VIEW_PARAMS = [
  ['h', 'hlookat'],
  ['v', 'vlookat'],
  ['fov', 'fov'],
] as const;

/** A leading-number parse that counts only finite values, so "Infinity" or "1e999" leave the scene's own view. */
function leadingNumber(text: string | null): number | undefined {
  if (text === null) return undefined;
  const n = Number.parseFloat(text);
  return Number.isFinite(n) ? n : undefined;
}

/**
 * The scene and view named by a query ("scene", "h", "v", "fov"). A scene counts only when `scenes`
 * holds it; without `scenes` a non-empty one is taken as it stands. Never throws.
 */
export function readDeepLink(search: string, scenes?: ReadonlyArray<{ id?: unknown }>): DeepLink {
  try {
    const params = new URLSearchParams(search);
    const link: DeepLink = {};
    const view: NonNullable<DeepLink['initialView']> = {};
    for (const [param, key] of VIEW_PARAMS) {
      const n = leadingNumber(params.get(param));
      if (n !== undefined) view[key] = n;
    }
    if (Object.keys(view).length > 0) link.initialView = view;
    const scene = params.get('scene') ?? '';
    if (scene !== '' && (!scenes || scenes.some((s) => s?.id === scene))) link.startScene = scene;
    return link;
  } catch (err) {
    console.warn('[skyweavejs] deep link parse failed', err);
    return {};
  }
}

/** Replaces the current history entry with one naming `sceneId` and no view; other parameters stay. */
export function updateAddress(ctx: PageContext, sceneId: string): void {
  if (ctx.suppressUrlUpdate) return;
  try {
    const url = new URL(window.location.href);
    url.searchParams.set('scene', sceneId);
    for (const [param] of VIEW_PARAMS) url.searchParams.delete(param);
    window.history.replaceState({}, '', url.toString());
  } catch {
    // An address that cannot be replaced (a sandboxed frame, say) leaves the page as it is.
  }
}

/** The current address naming the current scene and view (angles to one decimal, fov to none). */
export function buildShareUrl(ctx: PageContext): string {
  const url = new URL(window.location.href);
  const scene = ctx.tour.getCurrentScene();
  if (scene) url.searchParams.set('scene', scene.id);
  const view = ctx.renderer.cameraController.getView();
  url.searchParams.set('h', view.hlookat.toFixed(1));
  url.searchParams.set('v', view.vlookat.toFixed(1));
  url.searchParams.set('fov', view.fov.toFixed(0));
  return url.toString();
}
