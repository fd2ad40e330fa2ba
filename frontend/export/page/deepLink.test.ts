import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PageContext } from './context';
import { buildShareUrl, readDeepLink, updateAddress } from './deepLink';

const SCENES = [{ id: 'hall' }, { id: 'yard' }];

function pageAt(address: string, scene: string | null, view = { hlookat: 0, vlookat: 0, fov: 75 }, suppress = false) {
  window.history.replaceState({}, '', address);
  return {
    tour: { getCurrentScene: () => (scene === null ? null : { id: scene }) },
    renderer: { cameraController: { getView: () => view } },
    suppressUrlUpdate: suppress,
  } as unknown as PageContext;
}

afterEach(() => {
  vi.restoreAllMocks();
  window.history.replaceState({}, '', '/');
});

describe('readDeepLink', () => {
  it.each([
    ['', {}],
    ['?h=', {}],
    ['?h=abc&v=north', {}],
    ['?h=12.5xyz', { initialView: { hlookat: 12.5 } }],
    ['?h=90&v=-10&fov=60', { initialView: { hlookat: 90, vlookat: -10, fov: 60 } }],
    ['?h=Infinity&fov=1e999', {}],
    ['?h=-Infinity&v=5', { initialView: { vlookat: 5 } }],
    ['?fov=0', { initialView: { fov: 0 } }],
  ])('reads the view of %j', (search, expected) => {
    expect(readDeepLink(search, SCENES)).toEqual(expected);
  });

  it.each([
    ['?scene=yard&h=90', { startScene: 'yard', initialView: { hlookat: 90 } }],
    // A scene that is not in the tour drops out; its view still applies to the default start scene.
    ['?scene=cellar&fov=60', { initialView: { fov: 60 } }],
    ['?scene=', {}],
  ])('takes the scene of %j only when the tour has it', (search, expected) => {
    expect(readDeepLink(search, SCENES)).toEqual(expected);
  });

  it('takes a non-empty scene as it stands when no scene list is given', () => {
    expect(readDeepLink('?scene=cellar')).toEqual({ startScene: 'cellar' });
  });
});

describe('updateAddress', () => {
  it('names the new scene, drops the view and keeps other parameters, replacing the entry', () => {
    const ctx = pageAt('/tour/index.html?scene=hall&h=90&v=1&fov=60&tour=intro#top', 'hall');
    const length = window.history.length;
    updateAddress(ctx, 'yard');
    const url = new URL(window.location.href);
    expect(url.pathname).toBe('/tour/index.html');
    expect([...url.searchParams]).toEqual([
      ['scene', 'yard'],
      ['tour', 'intro'],
    ]);
    expect(url.hash).toBe('#top');
    expect(window.history.length).toBe(length);
  });

  it('leaves the address alone while updates are suppressed', () => {
    const ctx = pageAt('/?scene=hall&h=90', 'hall', undefined, true);
    updateAddress(ctx, 'yard');
    expect(window.location.search).toBe('?scene=hall&h=90');
  });

  it('never throws when the history refuses the change', () => {
    const ctx = pageAt('/?scene=hall', 'hall');
    vi.spyOn(window.history, 'replaceState').mockImplementation(() => {
      throw new Error('refused');
    });
    expect(() => updateAddress(ctx, 'yard')).not.toThrow();
  });
});

describe('buildShareUrl', () => {
  it('writes the angles with one decimal and the field of view with none, keeping other parameters', () => {
    const ctx = pageAt('/index.html?tour=intro&h=1', 'hall', { hlookat: 12.34, vlookat: -4, fov: 74.6 });
    const url = new URL(buildShareUrl(ctx));
    expect(Object.fromEntries(url.searchParams)).toEqual({ tour: 'intro', h: '12.3', v: '-4.0', fov: '75', scene: 'hall' });
  });

  it('names no scene when there is none and reads the view when called', () => {
    const view = { hlookat: 0, vlookat: 0, fov: 75 };
    const ctx = pageAt('/', null, view);
    view.hlookat = 180;
    const url = new URL(buildShareUrl(ctx));
    expect(url.searchParams.has('scene')).toBe(false);
    expect(url.searchParams.get('h')).toBe('180.0');
  });
});
