// Turns a running viewer into an editing surface: canvas clicks, hotspot and model dragging.
import { Raycaster, Vector2, type Camera, type Object3D } from 'three';
import type { HotspotPositionLike, RuntimeHotspot } from '../types';

export const DRAG_THRESHOLD_PX = 4;

export interface EditorModeEvents {
  onCanvasClick?: (position: HotspotPositionLike, event: MouseEvent) => void;
  onHotspotClick?: (id: string, hotspot: RuntimeHotspot, event: MouseEvent) => void;
  onHotspotDrag?: (id: string, position: HotspotPositionLike) => void;
  onHotspotDragEnd?: (id: string, position: HotspotPositionLike) => void;
  onModelDrag?: (id: string, position: HotspotPositionLike) => void;
  onModelDragEnd?: (id: string, position: HotspotPositionLike) => void;
}

/** What editor mode needs of the panorama renderer. */
export interface EditableRenderer {
  isLittlePlanetMode(): boolean;
  readonly container: HTMLElement;
  readonly camera: Camera;
  readonly scene: Object3D;
  readonly hotspots: {
    get(id: string): RuntimeHotspot | undefined;
    updatePosition(id: string, position: HotspotPositionLike): void;
  };
  readonly models?: { updateModelPosition(id: string, position: HotspotPositionLike): void } | null;
  screenToMeshLocal(x: number, y: number, width: number, height: number): HotspotPositionLike;
  getCanvas?(): HTMLCanvasElement;
  readonly renderer?: { domElement: HTMLCanvasElement };
}

interface Gesture {
  active: boolean;
  id: string | null;
  startX: number;
  startY: number;
  moved: boolean;
  pointerId: number;
}

const idle = (): Gesture => ({ active: false, id: null, startX: 0, startY: 0, moved: false, pointerId: -1 });

export class EditorMode {
  private events: EditorModeEvents;
  private enabled = false;
  private drag: Gesture = idle();
  private modelDrag: Gesture = idle();
  private canvasDown = { active: false, startX: 0, startY: 0 };
  private readonly raycaster = new Raycaster();
  private listeners: [EventTarget, string, EventListener, boolean][] = [];
  private swallowNextClick = false;

  constructor(
    private readonly renderer: EditableRenderer,
    events: EditorModeEvents = {},
  ) {
    this.events = { ...events };
  }

  setEvents(partial: EditorModeEvents): void {
    this.events = { ...this.events, ...partial };
  }

  isEnabled(): boolean {
    return this.enabled;
  }

  enable(): void {
    if (this.enabled || this.renderer.isLittlePlanetMode()) return;
    this.enabled = true;
    const canvas = this.canvas();
    this.on(canvas, 'pointerdown', this.onCanvasDown, false);
    this.on(canvas, 'click', this.onCanvasClick, false);
    this.on(canvas, 'pointerdown', this.onModelDown, true);
    this.on(canvas, 'pointermove', this.onModelMove, true);
    this.on(canvas, 'pointerup', this.onModelUp, true);
    this.on(canvas, 'pointercancel', this.onModelCancel, true);
    const layer = this.renderer.container.querySelector('.skyweavejs-hotspots');
    if (layer) {
      this.on(layer, 'pointerdown', this.onHotspotDown, true);
      this.on(layer, 'pointermove', this.onHotspotMove, true);
      this.on(layer, 'pointerup', this.onHotspotUp, true);
      this.on(layer, 'pointercancel', this.onHotspotCancel, true);
      this.on(layer, 'click', this.onHotspotClick, true);
      this.on(layer, 'keydown', this.onKeyDown, true);
    }
  }

  disable(): void {
    if (!this.enabled) return;
    this.enabled = false;
    for (const [t, type, fn, capture] of this.listeners) t.removeEventListener(type, fn, capture);
    this.listeners = [];
    this.drag = idle();
    this.modelDrag = idle();
  }

  dispose(): void {
    this.disable();
  }

  getHotspotIdFromEvent(event: Event): string | null {
    const t = event.target;
    if (!(t instanceof Element)) return null;
    return t.closest('[data-hotspot-id]')?.getAttribute('data-hotspot-id') ?? null;
  }

  hitTestModel(event: MouseEvent): string | null {
    const r = this.canvas().getBoundingClientRect();
    if (!r.width || !r.height) return null;
    const ndc = new Vector2(((event.clientX - r.left) / r.width) * 2 - 1, 1 - ((event.clientY - r.top) / r.height) * 2);
    this.raycaster.setFromCamera(ndc, this.renderer.camera);
    for (const hit of this.raycaster.intersectObjects(this.renderer.scene.children, true)) {
      for (let o: Object3D | null = hit.object; o; o = o.parent) {
        const id = o.userData?.modelId;
        if (typeof id === 'string') return id;
      }
    }
    return null;
  }

  private canvas(): HTMLCanvasElement {
    return this.renderer.getCanvas?.() ?? (this.renderer.renderer as { domElement: HTMLCanvasElement }).domElement;
  }

  private on(target: EventTarget, type: string, fn: (e: any) => void, capture: boolean): void {
    const listener = fn as EventListener;
    target.addEventListener(type, listener, capture);
    this.listeners.push([target, type, listener, capture]);
  }

  private toPosition(e: MouseEvent): HotspotPositionLike {
    const r = this.canvas().getBoundingClientRect();
    return this.renderer.screenToMeshLocal(e.clientX - r.left, e.clientY - r.top, r.width, r.height);
  }

  private capture(e: PointerEvent): void {
    try {
      (e.target as Element).setPointerCapture?.(e.pointerId);
    } catch {
      /* ignore */
    }
  }

  private passed(g: Gesture, e: MouseEvent): boolean {
    return g.moved || Math.hypot(e.clientX - g.startX, e.clientY - g.startY) >= DRAG_THRESHOLD_PX;
  }

  private onCanvasDown = (e: PointerEvent) => {
    this.canvasDown = { active: true, startX: e.clientX, startY: e.clientY };
  };

  private onCanvasClick = (e: MouseEvent) => {
    if (this.canvasDown.active) {
      const d = Math.hypot(e.clientX - this.canvasDown.startX, e.clientY - this.canvasDown.startY);
      this.canvasDown.active = false;
      if (d >= DRAG_THRESHOLD_PX) return;
    }
    this.events.onCanvasClick?.(this.toPosition(e), e);
  };

  private onHotspotDown = (e: PointerEvent) => {
    const id = this.getHotspotIdFromEvent(e);
    if (!id) return;
    this.drag = { active: true, id, startX: e.clientX, startY: e.clientY, moved: false, pointerId: e.pointerId };
    this.swallowNextClick = false;
    this.capture(e);
    e.stopPropagation();
  };

  private onHotspotMove = (e: PointerEvent) => {
    const g = this.drag;
    if (!g.active || !g.id) return;
    if (!this.passed(g, e)) return;
    g.moved = true;
    const pos = this.toPosition(e);
    this.renderer.hotspots.updatePosition(g.id, pos);
    this.events.onHotspotDrag?.(g.id, pos);
    e.stopPropagation();
  };

  private onHotspotUp = (e: PointerEvent) => {
    const g = this.drag;
    if (!g.active) {
      g.active = false;
      return;
    }
    if (g.moved && g.id) {
      this.events.onHotspotDragEnd?.(g.id, this.toPosition(e));
      this.swallowNextClick = true;
      e.stopPropagation();
    }
    this.drag = idle();
  };

  private onHotspotCancel = () => {
    this.drag = idle();
  };

  private onHotspotClick = (e: MouseEvent) => {
    const id = this.getHotspotIdFromEvent(e);
    if (this.swallowNextClick) {
      this.swallowNextClick = false;
      e.stopPropagation();
      e.preventDefault();
      return;
    }
    if (!id) return;
    const hotspot = this.renderer.hotspots.get(id);
    if (!hotspot) return;
    this.events.onHotspotClick?.(id, hotspot, e);
    e.stopPropagation();
    e.preventDefault();
  };

  private onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.stopPropagation();
      e.preventDefault();
    }
  };

  private onModelDown = (e: PointerEvent) => {
    if (this.drag.active) return;
    const id = this.hitTestModel(e);
    if (!id) return;
    this.modelDrag = { active: true, id, startX: e.clientX, startY: e.clientY, moved: false, pointerId: e.pointerId };
    this.capture(e);
    e.stopPropagation();
  };

  private onModelMove = (e: PointerEvent) => {
    const g = this.modelDrag;
    if (!g.active || !g.id || !this.passed(g, e)) return;
    g.moved = true;
    const pos = this.toPosition(e);
    this.renderer.models?.updateModelPosition(g.id, pos);
    this.events.onModelDrag?.(g.id, pos);
    e.stopPropagation();
  };

  private onModelUp = (e: PointerEvent) => {
    const g = this.modelDrag;
    if (!g.active) return;
    if (g.moved && g.id) {
      this.events.onModelDragEnd?.(g.id, this.toPosition(e));
      e.stopPropagation();
    }
    this.modelDrag = idle();
  };

  private onModelCancel = () => {
    this.modelDrag = idle();
  };
}
