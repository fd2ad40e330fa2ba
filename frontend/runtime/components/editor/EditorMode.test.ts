import { afterEach, describe, expect, it, vi } from 'vitest';
import { PerspectiveCamera, Scene } from 'three';
import { EditorMode, type EditableRenderer } from './EditorMode';
import type { RuntimeHotspot } from '../types';

afterEach(() => document.body.replaceChildren());

function setup(littlePlanet = false) {
  const container = document.body.appendChild(document.createElement('div'));
  const canvas = container.appendChild(document.createElement('canvas'));
  canvas.getBoundingClientRect = () => ({ left: 0, top: 0, width: 800, height: 600, right: 800, bottom: 600, x: 0, y: 0, toJSON() {} }) as DOMRect;
  const layer = container.appendChild(document.createElement('div'));
  layer.className = 'skyweavejs-hotspots';
  const el = layer.appendChild(document.createElement('div'));
  el.setAttribute('data-hotspot-id', 'h1');
  const inner = el.appendChild(document.createElement('span'));
  const hotspot: RuntimeHotspot = { id: 'h1', type: 'nav', position: { hlookat: 0, vlookat: 0 } };
  const ownClick = vi.fn();
  el.addEventListener('click', ownClick);
  el.addEventListener('keydown', ownClick);
  const renderer: EditableRenderer = {
    isLittlePlanetMode: () => littlePlanet,
    container,
    camera: new PerspectiveCamera(),
    scene: new Scene(),
    hotspots: { get: (id) => (id === 'h1' ? hotspot : undefined), updatePosition: vi.fn() },
    models: { updateModelPosition: vi.fn() },
    screenToMeshLocal: (x, y) => ({ hlookat: x / 10, vlookat: -y / 10 }),
    renderer: { domElement: canvas },
  };
  return { renderer, canvas, inner, el, ownClick, hotspot };
}
const pe = (type: string, x: number, y = 0) => new PointerEvent(type, { clientX: x, clientY: y, pointerId: 1, bubbles: true, cancelable: true });
const click = (x: number, y = 0) => new MouseEvent('click', { clientX: x, clientY: y, bubbles: true, cancelable: true });

describe('EditorMode', () => {
  it('reports a canvas click up to 3 px of travel and none from 4 px', () => {
    const { renderer, canvas } = setup();
    const onCanvasClick = vi.fn();
    const em = new EditorMode(renderer, { onCanvasClick });
    em.enable();
    canvas.dispatchEvent(pe('pointerdown', 100, 100));
    canvas.dispatchEvent(click(103, 100));
    canvas.dispatchEvent(pe('pointerdown', 100, 100));
    canvas.dispatchEvent(click(104, 100));
    expect(onCanvasClick).toHaveBeenCalledTimes(1);
    expect(onCanvasClick.mock.calls[0][0]).toEqual({ hlookat: 10.3, vlookat: -10 });
  });

  it('turns a still press into a hotspot click and a moved one into a drag, never reaching the runtime', () => {
    const { renderer, inner, ownClick } = setup();
    const ev = { onHotspotClick: vi.fn(), onHotspotDrag: vi.fn(), onHotspotDragEnd: vi.fn() };
    const em = new EditorMode(renderer, ev);
    em.enable();
    inner.dispatchEvent(pe('pointerdown', 10));
    inner.dispatchEvent(pe('pointerup', 10));
    inner.dispatchEvent(click(10));
    expect(ev.onHotspotClick).toHaveBeenCalledWith('h1', expect.objectContaining({ id: 'h1' }), expect.any(MouseEvent));
    expect(ev.onHotspotDrag).not.toHaveBeenCalled();

    inner.dispatchEvent(pe('pointerdown', 10));
    inner.dispatchEvent(pe('pointermove', 15));
    inner.dispatchEvent(pe('pointermove', 20));
    inner.dispatchEvent(pe('pointerup', 20));
    inner.dispatchEvent(click(20));
    expect(ev.onHotspotDrag).toHaveBeenCalledTimes(2);
    expect(renderer.hotspots.updatePosition).toHaveBeenLastCalledWith('h1', { hlookat: 2, vlookat: -0 });
    expect(ev.onHotspotDragEnd).toHaveBeenCalledWith('h1', { hlookat: 2, vlookat: -0 });
    expect(ev.onHotspotClick).toHaveBeenCalledTimes(1);
    inner.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    expect(ownClick).not.toHaveBeenCalled();
  });

  it('stays off in little-planet mode and removes its listeners when disabled', () => {
    const lp = setup(true);
    const em = new EditorMode(lp.renderer);
    em.enable();
    expect(em.isEnabled()).toBe(false);
    const { renderer, inner, ownClick } = setup();
    const em2 = new EditorMode(renderer, { onHotspotClick: vi.fn() });
    em2.enable();
    em2.disable();
    inner.dispatchEvent(click(0));
    expect(ownClick).toHaveBeenCalledTimes(1);
  });
});
