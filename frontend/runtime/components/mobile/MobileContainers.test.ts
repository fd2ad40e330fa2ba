import { afterEach, describe, expect, it } from 'vitest';
import { MobilePaneContainer, MobilePopupContainer, oppositePosition } from './MobileContainers';

afterEach(() => document.body.replaceChildren());
const viewer = () => document.body.appendChild(document.createElement('div'));

describe('MobilePaneContainer', () => {
  it.each([
    [0.95, '90%'],
    [0.05, '10%'],
    [0.333, '33%'],
  ])('occupancy %s gives %s', (occupancy, pct) => {
    const pane = new MobilePaneContainer(viewer(), { occupancy });
    expect(pane.pane.style.height).toBe(pct);
  });

  it.each([
    ['bottom', { top: '16px', right: '16px' }],
    ['left', { top: '50%', right: '16px' }],
    ['top', { bottom: '16px', right: '16px' }],
  ] as const)('a floating toggle of a %s pane sits at the opposite place', (edge, style) => {
    const pane = new MobilePaneContainer(viewer(), { edge });
    for (const [k, v] of Object.entries(style)) expect(pane.toggleButton.style.getPropertyValue(k)).toBe(v);
  });

  it('turns a single title into tab buttons and keeps hidden tabs alive', () => {
    const pane = new MobilePaneContainer(viewer(), {});
    const a = pane.addTab('map', 'Map');
    expect(pane.header.querySelector('[data-pane-tab="title"]')!.textContent).toBe('Map');
    const b = pane.addTab('scenes', 'Scenes');
    expect(pane.header.querySelectorAll('button[data-pane-tab]')).toHaveLength(2);
    expect(a.style.visibility).toBe('visible');
    pane.activateTab('scenes');
    expect(a.style.visibility).toBe('hidden');
    expect(b.style.visibility).toBe('visible');
    expect(a.isConnected).toBe(true);
  });

  it('keeps its open state through setVisible', () => {
    const pane = new MobilePaneContainer(viewer(), { defaultOpen: true });
    pane.setVisible(false);
    pane.setVisible(true);
    expect(pane.isOpen()).toBe(true);
    expect(pane.pane.style.transform).toBe('none');
    pane.toggle();
    expect(pane.pane.style.transform).toBe('translateY(100%)');
    expect(pane.toggleButton.style.transform).toBe('rotate(0deg)');
  });
});

describe('MobilePopupContainer', () => {
  it('closes when hidden and shows only the trigger again', () => {
    const popup = new MobilePopupContainer(viewer());
    popup.open();
    popup.setVisible(false);
    expect(popup.isOpen()).toBe(false);
    popup.setVisible(true);
    expect(popup.panel.style.display).toBe('none');
    expect(popup.trigger.style.display).toBe('flex');
  });

  it('keeps its close button last after every tab', () => {
    const popup = new MobilePopupContainer(viewer());
    popup.addTab('a', 'A');
    popup.addTab('b', 'B');
    popup.addTab('c', 'C');
    expect(popup.header.lastElementChild).toBe(popup.closeButton);
    expect(popup.header.querySelectorAll('[data-popup-tab]')).toHaveLength(3);
  });

  it('moves its trigger to another corner', () => {
    const popup = new MobilePopupContainer(viewer(), { triggerCorner: 'bottom-right' });
    popup.applyCorner('top-left');
    expect([popup.trigger.style.top, popup.trigger.style.left, popup.trigger.style.bottom, popup.trigger.style.right]).toEqual(['16px', '16px', '', '']);
  });
});

it.each([
  ['bottom', 'top-right'],
  ['top', 'bottom-right'],
  ['left', 'right'],
  ['right', 'left'],
  ['sideways', 'left'],
])('oppositePosition(%s) = %s', (edge, pos) => expect(oppositePosition(edge)).toBe(pos));
