import { describe, expect, it } from 'vitest';
import { referencesElsewhere, richTextStyle } from './richTextStyle';

describe('richTextStyle', () => {
  // What the rich-text editor writes stands as it is.
  it.each([
    'color: #958DF1',
    'color: rgb(10, 20, 30); font-size: 18px',
    'background-color: rgba(255, 255, 0, 0.5)',
    'font-family: "Noto Sans JP", serif',
    'line-height: 1.5',
    'text-align: center',
    'min-width: 75px',
    'width: 300px',
    'font-size: 18px; color: rgb(149, 141, 241);',
  ])('keeps %j', (style) => expect(richTextStyle(style)).toBe(style));

  it.each([
    ['background:url(http://127.0.0.1:9/a.png)', ''],
    ['color: red; background-image: url(http://127.0.0.1:9/a.png)', 'color: red'],
    ['background-color: image-set("http://127.0.0.1:9/a.png" 1x)', ''],
    ['--x:url(http://127.0.0.1:9/a.png);background:var(--x)', ''],
    ['color: var(--x)', ''],
    ['color: \\75 rl(http://127.0.0.1:9/a.png)', ''],
    ['font-family: "a;b"; color: red', 'color: red'],
    ['color: red !important', ''],
    ['color: red /* x */', ''],
    ['position:fixed;inset:0;z-index:2147483647;color:red', 'color: red'],
    ['margin: -999px; transform: scale(50)', ''],
    ['COLOR: Red', 'COLOR: Red'],
    ['COLOR: Red; top: 0', 'color: Red'],
    ['col\\6f r: red', ''],
    ['color', ''],
    ['', ''],
  ])('%j keeps %j', (style, kept) => expect(richTextStyle(style)).toBe(kept));
});

describe('referencesElsewhere', () => {
  it.each([
    ['url(#grad)', false],
    ["url('#grad')", false],
    ['rotate(45)', false],
    ['url(http://127.0.0.1:9/f.svg#f)', true],
    ['URL( "x.svg#m" )', true],
    ['\\75 rl(x)', true],
    ['-webkit-image-set(x 1x)', true],
  ])('%j → %j', (value, loads) => expect(referencesElsewhere(value)).toBe(loads));
});
