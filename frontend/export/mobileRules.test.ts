import { describe, expect, it } from 'vitest';
import { oppositePosition } from '../runtime';
import {
  MOBILE_ICONS,
  chooseOrientationLayout,
  fallbackSizes,
  isMobileView,
  orientationOf,
  planMobileLayout,
  type MobileOrientationLayout,
} from './mobileRules';

const labels = { toggle: 'Map', sceneTab: 'Scene' };
const plan = (layout: MobileOrientationLayout, hasFloorPlans = true) => planMobileLayout(layout, { hasFloorPlans, labels, opposite: oppositePosition });
/** Each container as "kind:part@place[tabs]". */
const shape = (layout: MobileOrientationLayout, hasFloorPlans = true) =>
  plan(layout, hasFloorPlans).containers.map((c) =>
    c.kind === 'pane'
      ? `pane:${c.part}@${c.edge}/${c.occupancy}>${c.togglePosition}:${c.icon}[${c.tabs.map((t) => t.id)}]`
      : `popup:${c.part}@${c.buttonPosition}:${c.icon}:${c.label}[${c.tabs.map((t) => t.id)}]`,
  );
const pane = (edge: string, occupancy?: number) => ({ displayMode: 'pane', pane: { edge, occupancy } });

describe('mobile rules', () => {
  it.each([
    [1023, 'Mozilla/5.0 (X11; Linux x86_64)', true],
    [1024, 'Mozilla/5.0 (X11; Linux x86_64)', false],
    [1366, 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', true],
    [1280, 'Mozilla/5.0 (Linux; Android 14) Mobile', true],
  ])('width %i with %s is mobile: %s', (w, ua, mobile) => expect(isMobileView(w, ua)).toBe(mobile));

  it.each([
    [400, 800, 'portrait'],
    [800, 400, 'landscape'],
    [600, 600, 'landscape'],
  ])('%i × %i is %s', (w, h, o) => expect(orientationOf(w, h)).toBe(o));

  it.each([
    [{ portrait: { a: 1 }, landscape: { b: 1 }, landscapeSameAsPortrait: true }, 'landscape', { a: 1 }],
    [{ portrait: { a: 1 }, landscape: { b: 1 } }, 'landscape', { b: 1 }],
    [{ portrait: { a: 1 }, landscape: { b: 1 }, landscapeSameAsPortrait: true }, 'portrait', { a: 1 }],
    [{ portrait: { a: 1 } }, 'landscape', {}],
    [undefined, 'portrait', {}],
  ] as const)('chooses %j in %s', (doc, o, want) => expect(chooseOrientationLayout(doc as never, o)).toEqual(want));

  it.each<[string, MobileOrientationLayout, boolean, string[]]>([
    ['empty layout', {}, true, ['popup:fp@bottom-right:map:Map[fp]']],
    ['empty layout, no floor maps', {}, false, []],
    ['scene menu shown as popup', { sceneMenu: { visible: true } }, true, ['popup:fp@bottom-right:map:Map[fp]', 'popup:sm@bottom-left:list:Scene[sm]']],
    [
      'both panes on one edge merge, sized by the floor map',
      { floorPlan: pane('bottom', 0.4), sceneMenu: { visible: true, ...pane('bottom', 0.7) } },
      true,
      ['pane:fp@bottom/0.4>top-right:map[fp,sm]'],
    ],
    [
      'merged pane without floor maps keeps the map icon and the scene tab',
      { floorPlan: pane('left'), sceneMenu: { visible: true, ...pane('left') } },
      false,
      ['pane:fp@left/0.5>right:map[sm]'],
    ],
    [
      'panes on different edges stay apart',
      { floorPlan: pane('top', 0), sceneMenu: { visible: true, ...pane('right', 0.3) } },
      true,
      ['pane:fp@top/0.5>bottom-right:map[fp]', 'pane:sm@right/0.3>left:list[sm]'],
    ],
    [
      'popup positions, the newer key first',
      { floorPlan: { popupButtonCorner: 'top-left' }, sceneMenu: { visible: true, popupButtonPosition: 'top', popupButtonCorner: 'left' } },
      true,
      ['popup:fp@top-left:map:Map[fp]', 'popup:sm@top:list:Scene[sm]'],
    ],
    ['hidden floor map, scene menu not exactly true', { floorPlan: { visible: false }, sceneMenu: { visible: 1 as never } }, true, []],
    ['empty display mode and bad edge are the defaults', { floorPlan: { displayMode: '', pane: { edge: 'middle' } } }, true, ['popup:fp@bottom-right:map:Map[fp]']],
    ['bad edge in pane mode falls to bottom', { floorPlan: pane('middle') }, true, ['pane:fp@bottom/0.5>top-right:map[fp]']],
  ])('%s', (_name, layout, hasFloorPlans, want) => expect(shape(layout, hasFloorPlans)).toEqual(want));

  it('reads the control bar buttons and hands the rest to the layout manager', () => {
    const bar = { position: 'bottom', visibleButtons: { layoutToggle: true, uiToggle: true, vr: false } };
    const p = plan({ controlBar: bar, compass: { position: 'top-left' }, widgets: [], floorPlan: { visible: true } });
    expect(p).toMatchObject({ showLayoutToggle: true, showUiToggle: true, allowVR: false, allowGyro: true });
    expect(p.baseLayout).toEqual({ controlBar: bar, compass: { position: 'top-left' }, thumbnailPanel: undefined, widgets: [] });
    expect(plan({ controlBar: { visibleButtons: { uiToggle: 1 } } })).toMatchObject({ showLayoutToggle: false, showUiToggle: false });
    expect(plan({}).baseLayout.controlBar).toEqual({});
  });

  it('keeps the scene menu list options unless exactly false', () => {
    expect(plan({ sceneMenu: { showThumbnails: false, groupByFloor: 0 as never } }).sceneMenu).toMatchObject({ showThumbnails: false, groupByFloor: true });
  });

  it.each([
    [375, { floorPlan: { width: 165, height: 129 }, sceneMenuWidth: 210 }],
    [800, { floorPlan: { width: 224, height: 175 }, sceneMenuWidth: 230 }],
    [1023, { floorPlan: { width: 250, height: 195 }, sceneMenuWidth: 230 }],
    [1024, null],
  ])('fallback at %i px', (w, want) => expect(fallbackSizes(w)).toEqual(want));

  it('draws 16 px stroked icons', () => {
    for (const svg of Object.values(MOBILE_ICONS)) expect(svg).toMatch(/^<svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"/);
    expect(MOBILE_ICONS.map).toContain('points="3 6 9 3 15 6 21 3 21 18 15 21 9 18 3 21"');
    expect(MOBILE_ICONS.list.match(/<circle[^>]*r="1"[^>]*stroke="none"/g)).toHaveLength(3);
  });
});
