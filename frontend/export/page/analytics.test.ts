// Tag scripts are never fetched here: happy-dom reports a disabled load as loaded.
// @vitest-environment happy-dom
// @vitest-environment-options {"settings":{"handleDisabledFileLoadingAsSuccess":true}}
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeSessionId, setupAnalytics } from './analytics';
import { fakeContext } from './testing/fakeContext';

const scripts = () => [...document.head.querySelectorAll('script')];

beforeEach(() => {
  document.head.innerHTML = '';
  document.title = 'Project';
  delete window.dataLayer;
  delete window.gtag;
  delete window.plausible;
});
afterEach(() => vi.restoreAllMocks());

function withBeacon() {
  const sent: { url: string; body: unknown }[] = [];
  const beacon = vi.fn((url: string, body: string) => (sent.push({ url, body: JSON.parse(body) }), true));
  Object.defineProperty(navigator, 'sendBeacon', { value: beacon, configurable: true });
  return { sent, beacon };
}

describe('setupAnalytics', () => {
  it('adds nothing and sends nothing without analytics settings', () => {
    const { beacon } = withBeacon();
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    const track = setupAnalytics(fakeContext().ctx);
    track('tour_loaded', { scene_id: 's1' });
    expect(scripts()).toEqual([]);
    expect(window.gtag).toBeUndefined();
    expect(window.plausible).toBeUndefined();
    expect(beacon).not.toHaveBeenCalled();
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it('loads the Google tag and queues js, config and each event on the data layer', () => {
    withBeacon();
    const track = setupAnalytics(fakeContext({ settings: { analytics: { gaId: 'G-A B' } } }).ctx);
    const [tag] = scripts();
    expect(tag.src).toBe('https://www.googletagmanager.com/gtag/js?id=G-A%20B');
    expect(tag.async).toBe(true);
    track('tour_scene_view', { scene_id: 's1' });
    const calls = window.dataLayer!.map((a) => Array.from(a as ArrayLike<unknown>));
    expect(calls[0][0]).toBe('js');
    expect(calls[0][1]).toBeInstanceOf(Date);
    expect(calls.slice(1)).toEqual([
      ['config', 'G-A B', { send_page_view: true }],
      ['event', 'tour_scene_view', { scene_id: 's1' }],
    ]);
    // The tag reads arguments objects, not arrays.
    expect(Array.isArray(window.dataLayer![0])).toBe(false);
  });

  it('loads Plausible in manual mode and queues events with their props, keeping an existing queue', () => {
    withBeacon();
    const existing = Object.assign(vi.fn(), { q: [] });
    window.plausible = existing;
    const track = setupAnalytics(fakeContext({ settings: { analytics: { plausibleDomain: 'tour.example' } } }).ctx);
    const [tag] = scripts();
    expect(tag.src).toBe('https://plausible.io/js/script.manual.js');
    expect(tag.defer).toBe(true);
    expect(tag.getAttribute('data-domain')).toBe('tour.example');
    track('tour_loaded');
    expect(window.plausible).toBe(existing);
    expect(existing).toHaveBeenCalledWith('tour_loaded', { props: {} });
  });

  it('queues Plausible calls on its own list when none stood there', () => {
    withBeacon();
    setupAnalytics(fakeContext({ settings: { analytics: { plausibleDomain: 'd' } } }).ctx)('x', { a: 1 });
    expect(window.plausible!.q!.map((a) => Array.from(a as ArrayLike<unknown>))).toEqual([['x', { props: { a: 1 } }]]);
  });

  it('beacons the webhook body, and posts it as JSON where beacons are missing', async () => {
    const { sent } = withBeacon();
    vi.spyOn(Date, 'now').mockReturnValue(1700000000000);
    const settings = { title: 'My tour', analytics: { webhookUrl: 'http://127.0.0.1:9/hook' } };
    const track = setupAnalytics(fakeContext({ settings }).ctx);
    track('tour_loaded', { scene_id: 's1' });
    track('tour_scene_view');
    expect(scripts()).toEqual([]);
    expect(sent.map((s) => s.url)).toEqual(['http://127.0.0.1:9/hook', 'http://127.0.0.1:9/hook']);
    const [first, second] = sent.map((s) => s.body as Record<string, unknown>);
    expect(first).toEqual({
      event: 'tour_loaded',
      sessionId: first.sessionId,
      tourTitle: 'My tour',
      timestamp: 1700000000000,
      payload: { scene_id: 's1' },
    });
    expect(second.payload).toEqual({});
    expect(second.sessionId).toBe(first.sessionId);

    Object.defineProperty(navigator, 'sendBeacon', { value: undefined, configurable: true });
    const fetchSpy = vi.spyOn(globalThis, 'fetch').mockRejectedValue(new TypeError('down'));
    const posting = setupAnalytics(fakeContext({ settings: { analytics: { webhookUrl: 'http://127.0.0.1:9/h' } } }).ctx);
    expect(() => posting('e')).not.toThrow();
    const [url, init] = fetchSpy.mock.calls[0] as [string, RequestInit];
    expect(url).toBe('http://127.0.0.1:9/h');
    expect(init).toMatchObject({ method: 'POST', headers: { 'Content-Type': 'application/json' }, keepalive: true });
    expect(JSON.parse(init.body as string)).toMatchObject({ event: 'e', tourTitle: 'Project' });
    await new Promise((r) => setTimeout(r, 0));
  });

  it('swallows a failing service and still feeds the others', () => {
    const { sent } = withBeacon();
    const track = setupAnalytics(fakeContext({ settings: { analytics: { gaId: 'G-1', webhookUrl: 'http://h/' } } }).ctx);
    window.gtag = () => {
      throw new Error('blocked');
    };
    expect(() => track('x')).not.toThrow();
    expect(sent.map((s) => (s.body as { event: string }).event)).toEqual(['x']);
    Object.defineProperty(navigator, 'sendBeacon', {
      value: () => {
        throw new TypeError('refused');
      },
      configurable: true,
    });
    expect(() => track('y')).not.toThrow();
  });

  it('reports clicks on and inside hotspot elements with the current scene', () => {
    const { sent } = withBeacon();
    const { ctx, viewer, state } = fakeContext({ settings: { analytics: { webhookUrl: 'http://h/' } } });
    viewer.innerHTML =
      '<div data-hotspot-id="h1" data-hotspot-type="nav"><span id="inner">go</span></div>' +
      '<div data-hotspot-id="lbl"></div><div id="plain"></div>';
    setupAnalytics(ctx);
    const click = (sel: string) => viewer.querySelector(sel)!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    click('#inner');
    click('[data-hotspot-id="lbl"]');
    click('#plain');
    state.scene = null;
    click('#inner');
    expect(sent.map((s) => (s.body as { payload: unknown }).payload)).toEqual([
      { hotspot_id: 'h1', hotspot_type: 'nav', scene_id: 's1', scene_title: 'Hall' },
      { hotspot_id: 'lbl', hotspot_type: null, scene_id: 's1', scene_title: 'Hall' },
      { hotspot_id: 'h1', hotspot_type: 'nav', scene_id: null, scene_title: '' },
    ]);
  });
});

it('makes session ids of the documented form', () => {
  const ids = new Set(Array.from({ length: 20 }, makeSessionId));
  expect(ids.size).toBe(20);
  for (const id of ids) expect(id).toMatch(/^tl360_[0-9a-z]{1,9}[0-9a-z]{8,}$/);
});
