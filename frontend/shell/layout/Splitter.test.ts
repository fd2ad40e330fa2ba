import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import Splitter from './Splitter.vue';

describe('splitter', () => {
  it.each([
    // direction, invert, start, key, shift, expected
    ['horizontal', false, 180, 'ArrowLeft', true, 160],
    ['horizontal', false, 595, 'ArrowRight', false, 600],
    ['horizontal', true, 320, 'ArrowLeft', false, 330],
    ['vertical', true, 280, 'ArrowUp', true, 330],
    ['vertical', false, 280, 'ArrowDown', false, 290],
  ] as const)('%s (inverted %s) at %i with %s (Shift %s) gives %i', async (direction, invert, value, key, shiftKey, expected) => {
    const w = mount(Splitter, { props: { direction, invert, value, min: 160, max: 600 } });
    await w.trigger('keydown', { key, shiftKey });
    expect(w.emitted('update:value')).toEqual([[expected]]);
  });

  it('dragging is clamped to the bounds and follows the inverted sign', async () => {
    const w = mount(Splitter, { props: { direction: 'horizontal', value: 240, min: 160, max: 600 } });
    await w.trigger('pointerdown', { clientX: 100, pointerId: 1 });
    await w.trigger('pointermove', { clientX: 900, pointerId: 1 });
    await w.trigger('pointermove', { clientX: 150, pointerId: 1 });
    await w.trigger('pointerup', { pointerId: 1 });
    await w.trigger('pointermove', { clientX: 120, pointerId: 1 });
    expect(w.emitted('update:value')).toEqual([[600], [290]]);
    expect(w.attributes('aria-orientation')).toBe('vertical');
  });
});
