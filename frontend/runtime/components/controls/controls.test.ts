import { afterEach, describe, expect, it, vi } from 'vitest';
import { ControlBar, snapshotFileName } from './ControlBar';
import { Compass } from './Compass';
import { fakeRenderer, fakeTour } from '../test-support';

afterEach(() => {
  document.body.replaceChildren();
  vi.restoreAllMocks();
});
const host = () => document.body.appendChild(document.createElement('div'));
const keys = (bar: ControlBar) =>
  [...bar.root.querySelectorAll<HTMLElement>('[data-pano-btn]')].filter((e) => e.style.display !== 'none').map((e) => e.dataset.panoBtn);

describe('snapshotFileName', () => {
  it.each([
    ['view', 'view.jpg'],
    ['view.png', 'view.jpg'],
    ['VIEW.JPEG', 'VIEW.JPEG'],
    ['  view.jpg  ', 'view.jpg'],
    ['a.b/c', 'a.b/c.jpg'],
    ['   ', null],
    [null, null],
  ])('%j → %j', (answer, name) => expect(snapshotFileName(answer)).toBe(name));
});

describe('ControlBar', () => {
  const scenes = [
    { id: 's1', initialView: { hlookat: 10 }, dateVariants: [{ id: 'd1', label: 'Spring' }, { id: 'd2', date: '2024-05' }] },
    { id: 's2' },
  ];

  it('without a tour has no scene buttons and resets to 0, 0, 75', () => {
    const r = fakeRenderer({ hlookat: 50, vlookat: 20, fov: 60 });
    const bar = new ControlBar(host(), r, {});
    expect(keys(bar)).toEqual(['zoom', 'zoom', 'reset', 'autoRotate', 'snapshot', 'fullscreen']);
    bar.root.querySelector<HTMLElement>('[data-pano-btn="reset"]')!.click();
    expect(r.state.view).toEqual({ hlookat: 0, vlookat: 0, fov: 75 });
    bar.root.querySelectorAll<HTMLElement>('[data-pano-btn="zoom"]')[0].click();
    expect(r.state.view.fov).toBe(65);
  });

  it('fills the date selector per scene and hides it for scenes without variants', () => {
    const tour = fakeTour(scenes);
    const bar = new ControlBar(host(), fakeRenderer(), { tour, showDateSelector: true });
    const sel = bar.root.querySelector('select')!;
    expect([...sel.options].map((o) => o.textContent)).toEqual(['—', 'Spring', '2024-05']);
    void tour.goTo('s2');
    expect(sel.style.display).toBe('none');
    bar.setVisibleButtons({});
    expect(sel.style.display).toBe('none');
  });

  it('shows the UI switch only when asked, and everything else unless switched off', () => {
    const bar = new ControlBar(host(), fakeRenderer(), { showUiToggle: true });
    bar.setVisibleButtons({});
    expect(keys(bar)).not.toContain('uiToggle');
    bar.setVisibleButtons({ uiToggle: true, zoom: false });
    expect(keys(bar)).toContain('uiToggle');
    expect(keys(bar)).not.toContain('zoom');
  });

  it.each([
    ['Switch to mobile view', 'rect x="5"'],
    ['モバイル表示に切替', 'rect x="5"'],
    ['Switch to desktop view', 'rect x="2"'],
    ['PC表示に切替', 'rect x="2"'],
  ])('layout switch labelled %s', (label, icon) => {
    const bar = new ControlBar(host(), fakeRenderer(), { showLayoutToggle: true, onLayoutToggle: () => {}, labels: { layoutToggle: label } });
    expect(bar.root.querySelector('[data-pano-btn="layoutToggle"]')!.innerHTML).toContain(icon);
  });

  // A bar 200 px wide holding 400 px of buttons, scrolled 50 px in.
  it.each([
    ['a vertical wheel scrolls it sideways', { deltaY: 30 }, 400, 80, true],
    ['wheel lines count 16 px each', { deltaY: 3, deltaMode: 1 }, 400, 98, true],
    ['a wheel turned back scrolls back', { deltaY: -20 }, 400, 30, true],
    ['a sideways wheel is left to the browser', { deltaX: 30, deltaY: 5 }, 400, 50, false],
    ['a bar whose buttons fit ignores the wheel', { deltaY: 30 }, 200, 50, false],
  ])('%s', (_, wheel, scrollWidth, scrollLeft, consumed) => {
    const bar = new ControlBar(host(), fakeRenderer(), {});
    Object.defineProperty(bar.root, 'clientWidth', { value: 200 });
    Object.defineProperty(bar.root, 'scrollWidth', { value: scrollWidth });
    bar.root.scrollLeft = 50;
    const e = new WheelEvent('wheel', { ...wheel, bubbles: true, cancelable: true });
    bar.root.dispatchEvent(e);
    expect([bar.root.scrollLeft, e.defaultPrevented]).toEqual([scrollLeft, consumed]);
  });

  it('downloads a snapshot unless the saver kept it, and alerts when the saver fails', async () => {
    window.confirm = vi.fn(() => true);
    window.prompt = vi.fn(() => 'shot.png');
    const alert = vi.fn();
    window.alert = alert;
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const clicks: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(this.download);
    });
    const run = async (onSaveSnapshot?: () => Promise<boolean>) => {
      const bar = new ControlBar(host(), fakeRenderer(), { onSaveSnapshot });
      bar.root.querySelector<HTMLElement>('[data-pano-btn="snapshot"]')!.click();
      await new Promise((r) => setTimeout(r, 0));
    };
    await run();
    await run(async () => true);
    await run(async () => false);
    await run(async () => {
      throw new Error('disk full');
    });
    expect(clicks).toEqual(['shot.jpg', 'shot.jpg']);
    expect(alert).toHaveBeenCalledWith('スナップショットの保存に失敗しました');
  });
});

describe('Compass', () => {
  it('points the needle at heading + hlookat and turns the view to north on a click', () => {
    const r = fakeRenderer({ hlookat: 60, vlookat: 5, fov: 70 });
    const compass = new Compass(host(), r, { headingOffset: () => 30 });
    expect(compass.needleAngle()).toBe(90);
    compass.root.click();
    expect(r.state.view).toEqual({ hlookat: -30, vlookat: 5, fov: 70 });
    expect(compass.needleAngle()).toBe(0);
    compass.dispose();
    expect(compass.root.isConnected).toBe(false);
  });
});
