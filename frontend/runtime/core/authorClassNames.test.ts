import { describe, expect, it } from 'vitest';
import { authorClassNames } from './authorClassNames';

describe('authorClassNames', () => {
  it.each([
    ['promo', ['promo']],
    ['  my-hotspot\tpromo\n big  ', ['my-hotspot', 'promo', 'big']],
    ['skyweavejs-lightbox', []],
    ['SkyweaveJS-Lightbox promo', ['promo']],
    ['skyweavejs-hotspot-label--top tl360-sr-only tl-pw', []],
    ['infocard-btn lightbox-img bottom-sheet expanded', []],
    ['menu-catcher btn field dialog-box ProseMirror', []],
    ['BTN Active', []],
    // Our words inside an author's name are the author's.
    ['my-btn promo-dialog-box xskyweavejs-lightbox buttons', ['my-btn', 'promo-dialog-box', 'xskyweavejs-lightbox', 'buttons']],
    ['', []],
    ['   ', []],
    [undefined, []],
    [null, []],
  ])('%j keeps %j', (className, kept) => {
    expect(authorClassNames(className)).toEqual(kept);
  });
});
