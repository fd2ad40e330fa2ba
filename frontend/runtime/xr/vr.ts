import { CanvasTexture, Group, LinearFilter, SRGBColorSpace, Sprite, SpriteMaterial, type Scene } from 'three';
import type { Hotspot, HotspotVisual } from '../types';
import { directionOf } from '../core/angles';
import type { PanoramaRenderer } from '../core/renderer';

export interface VRControllerEvents {
  onSessionStart?: () => void;
  onSessionEnd?: () => void;
  onUnsupported?: (message: string) => void;
  onError?: (error: unknown) => void;
}

export type VrHotspotProvider = () => { hotspots: Hotspot[]; skinDefaults?: HotspotVisual | null };

export const VR_UNSUPPORTED_MESSAGE = 'WebXR immersive-vr が利用できません';
const SPRITE_RADIUS = 480;
const SPRITE_SIZE = 60;
const CANVAS = 128;
const SHAPE_GLYPHS: Record<string, string> = { arrow: '→', info: 'i', link: '↗', play: '▶', pin: '📍', badge: '●', circle: '●' };
const TYPE_GLYPHS: Record<string, string> = { nav: '→', info: 'i', url: '↗', media: '▶' };

/** The character drawn on a hotspot's VR sprite. */
export function vrGlyph(hotspot: Hotspot, style: HotspotVisual): string {
  if (style.shape && style.shape !== 'default' && SHAPE_GLYPHS[style.shape]) return SHAPE_GLYPHS[style.shape];
  return TYPE_GLYPHS[hotspot.type] ?? '●';
}

/** Flat sprites standing in for the DOM hotspots inside the headset. */
export class VrHotspotOverlay {
  private group: Group | null = null;

  constructor(private readonly scene: Scene) {}

  getGroup(): Group | null {
    return this.group;
  }

  build(hotspots: Hotspot[], skinDefaults?: HotspotVisual | null): void {
    this.dispose();
    const group = new Group();
    group.name = 'skyweavejs-vr-hotspots';
    for (const hotspot of hotspots) {
      const style: HotspotVisual = { ...(skinDefaults ?? {}), ...(hotspot.visual ?? {}) };
      const texture = new CanvasTexture(drawSprite(hotspot, style));
      texture.colorSpace = SRGBColorSpace;
      texture.minFilter = LinearFilter;
      const material = new SpriteMaterial({ map: texture, transparent: true, depthTest: false, depthWrite: false });
      const sprite = new Sprite(material);
      const [x, y, z] = directionOf(hotspot.position?.hlookat ?? 0, hotspot.position?.vlookat ?? 0);
      sprite.position.set(x * SPRITE_RADIUS, y * SPRITE_RADIUS, z * SPRITE_RADIUS);
      const size = SPRITE_SIZE * (hotspot.scale ?? 1);
      sprite.scale.set(size, size, 1);
      sprite.renderOrder = 10;
      sprite.userData = { hotspotId: hotspot.id };
      group.add(sprite);
    }
    this.scene.add(group);
    this.group = group;
  }

  dispose(): void {
    const group = this.group;
    if (!group) return;
    group.removeFromParent();
    for (const child of group.children) {
      const material = (child as Sprite).material;
      material.map?.dispose();
      material.dispose();
    }
    this.group = null;
  }
}

function drawSprite(hotspot: Hotspot, style: HotspotVisual): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = CANVAS;
  canvas.height = CANVAS;
  const ctx = canvas.getContext('2d');
  if (!ctx) return canvas;
  ctx.globalAlpha = style.bgOpacity ?? 1;
  ctx.fillStyle = style.bgColor ?? 'rgba(0,0,0,0.6)';
  ctx.beginPath();
  ctx.arc(64, 64, CANVAS * 0.42, 0, Math.PI * 2);
  ctx.fill();
  ctx.globalAlpha = 1;
  if ((style.borderWidth ?? 0) > 0) {
    ctx.strokeStyle = style.borderColor ?? '#ffffff';
    ctx.lineWidth = (style.borderWidth ?? 0) * 2;
    ctx.stroke();
  }
  ctx.fillStyle = style.iconColor ?? '#ffffff';
  ctx.font = 'bold 64px system-ui, sans-serif';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(vrGlyph(hotspot, style), 64, 64);
  if (hotspot.title && hotspot.titlePosition !== 'hidden') {
    ctx.font = '17.92px system-ui, sans-serif';
    ctx.lineWidth = 3;
    ctx.strokeStyle = 'rgba(0,0,0,0.8)';
    ctx.strokeText(hotspot.title, 64, 117.76);
    ctx.fillStyle = '#fff';
    ctx.fillText(hotspot.title, 64, 117.76);
  }
  return canvas;
}

type XRSystemLike = {
  isSessionSupported?: (mode: string) => Promise<boolean>;
  requestSession: (mode: string, init?: Record<string, unknown>) => Promise<XRSessionLike>;
};
type XRSessionLike = EventTarget & { end: () => Promise<void> };

/** Enters and leaves an immersive WebXR session on the renderer. */
export class VRController {
  readonly overlay: VrHotspotOverlay;
  private session: XRSessionLike | null = null;
  private supported: boolean | null = null;
  private connecting = false;
  private provider: VrHotspotProvider | null = null;
  private events: VRControllerEvents;
  private readonly onEnd = (): void => this.handleEnd();

  constructor(
    private readonly renderer: PanoramaRenderer,
    events: VRControllerEvents = {},
  ) {
    this.events = { ...events };
    this.overlay = new VrHotspotOverlay(renderer.scene);
  }

  setHotspotsProvider(provider: VrHotspotProvider | null): void {
    this.provider = provider;
    this.rebuildVrOverlay();
  }

  rebuildVrOverlay(): void {
    if (!this.session || !this.provider) return;
    const { hotspots, skinDefaults } = this.provider();
    this.overlay.build(hotspots ?? [], skinDefaults);
  }

  async isSupported(): Promise<boolean> {
    if (this.supported !== null) return this.supported;
    const xr = xrSystem();
    let answer = false;
    if (xr && typeof xr.isSessionSupported === 'function') {
      try {
        answer = await xr.isSessionSupported('immersive-vr');
      } catch {
        answer = false;
      }
    }
    this.supported = answer;
    return answer;
  }

  isActive(): boolean {
    return this.session !== null;
  }

  setEvents(events: VRControllerEvents): void {
    const merged: Record<string, unknown> = { ...this.events };
    for (const [key, fn] of Object.entries(events) as Array<[string, ((...a: unknown[]) => void) | undefined]>) {
      if (typeof fn !== 'function') continue;
      const old = merged[key] as ((...a: unknown[]) => void) | undefined;
      merged[key] = old
        ? (...a: unknown[]) => {
            old(...a);
            fn(...a);
          }
        : fn;
    }
    this.events = merged as VRControllerEvents;
  }

  async enter(): Promise<void> {
    if (this.session || this.connecting) return;
    this.connecting = true;
    try {
      if (!(await this.isSupported())) {
        this.events.onUnsupported?.(VR_UNSUPPORTED_MESSAGE);
        throw new Error(VR_UNSUPPORTED_MESSAGE);
      }
      const session = await xrSystem()!.requestSession('immersive-vr', {
        optionalFeatures: ['local-floor', 'bounded-floor', 'hand-tracking'],
      });
      session.addEventListener('end', this.onEnd);
      try {
        await this.renderer.renderer.xr.setSession(session as unknown as XRSession);
      } catch (err) {
        // The browser holds one immersive session at a time: left open, it blocks the next try.
        session.removeEventListener('end', this.onEnd);
        session.end().catch(() => undefined);
        throw err;
      }
      this.session = session;
      this.renderer.setCameraControlEnabled(false);
      this.rebuildVrOverlay();
      this.events.onSessionStart?.();
    } catch (err) {
      this.events.onError?.(err);
      throw err;
    } finally {
      this.connecting = false;
    }
  }

  async exit(): Promise<void> {
    await this.session?.end();
  }

  dispose(): void {
    const session = this.session;
    if (session) {
      session.end().catch((err: unknown) => console.warn('[VRController] session.end() failed:', err));
    }
    this.overlay.dispose();
  }

  private handleEnd(): void {
    const session = this.session;
    if (!session) return;
    session.removeEventListener('end', this.onEnd);
    this.session = null;
    this.renderer.setCameraControlEnabled(true);
    this.overlay.dispose();
    this.events.onSessionEnd?.();
  }
}

function xrSystem(): XRSystemLike | undefined {
  return typeof navigator === 'undefined' ? undefined : ((navigator as Navigator & { xr?: XRSystemLike }).xr ?? undefined);
}
