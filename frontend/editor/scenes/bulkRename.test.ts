import { describe, expect, it } from 'vitest';
import { alphaToken, renamedTitles, sequentialToken } from './bulkRename';

describe('rename tokens', () => {
  it.each([
    [0, '00', ''],
    [1, '01', 'A'],
    [9, '09', 'I'],
    [10, '10', 'J'],
    [26, '26', 'Z'],
    [27, '27', 'AA'],
    [52, '52', 'AZ'],
    [53, '53', 'BA'],
    [100, '100', 'CV'],
    [702, '702', 'ZZ'],
    [703, '703', 'AAA'],
  ])('%i gives %s and %s', (n, digits, letters) => {
    expect(sequentialToken(n)).toBe(digits);
    expect(alphaToken(n)).toBe(letters);
  });

  it.each([
    [{ prefix: 'Room ', suffix: '', numbering: 'alpha', start: 1 }, ['Room A', 'Room B', 'Room C']],
    [{ prefix: 'Room ', suffix: '', numbering: 'sequential', start: 9 }, ['Room 09', 'Room 10', 'Room 11']],
    // An empty start field counts as 0; prefix and suffix are not trimmed.
    [{ prefix: ' ', suffix: ' F', numbering: 'sequential', start: '' }, [' 00 F', ' 01 F', ' 02 F']],
    [{ prefix: 'X', suffix: '', numbering: 'alpha', start: 0 }, ['X', 'XA', 'XB']],
  ] as const)('%o names three scenes %o', (options, names) => {
    expect(renamedTitles(3, options)).toEqual(names);
  });
});
