// Stand-in until the deep-link step lands: no deep link, no address rewrite.
import type { PageContext } from './context';

export interface DeepLink {
  startScene?: string;
  initialView?: { hlookat?: number; vlookat?: number; fov?: number };
}

export function readDeepLink(_search: string): DeepLink {
  return {};
}

export function updateAddress(_ctx: PageContext, _sceneId: string): void {}

export function buildShareUrl(_ctx: PageContext): string {
  return location.href;
}
