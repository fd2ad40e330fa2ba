import { describe, expect, it } from 'vitest';
import { addressMessage, isEmailAddress, typedNumber, updateAnalytics, updateFileRequest } from './tourSettings';

describe('analytics update', () => {
  it.each([
    ['first key on nothing', undefined, 'gaId', 'G-1', { gaId: 'G-1' }],
    ['last key emptied', { gaId: 'G-1' }, 'gaId', '', undefined],
    ['one of two emptied', { plausibleDomain: 'a.example', webhookUrl: 'https://h' }, 'plausibleDomain', '', { webhookUrl: 'https://h' }],
    ['stored untrimmed', {}, 'webhookUrl', ' https://h ', { webhookUrl: ' https://h ' }],
    ['an empty key already there goes too', { gaId: '', plausibleDomain: 'p' }, 'webhookUrl', 'w', { plausibleDomain: 'p', webhookUrl: 'w' }],
  ] as const)('%s', (_name, current, key, value, expected) => {
    expect(updateAnalytics(current as never, key, value)).toEqual(expected);
  });

  it('leaves the current record as it was', () => {
    const current = { gaId: 'G-1' };
    updateAnalytics(current, 'gaId', '');
    expect(current).toEqual({ gaId: 'G-1' });
  });
});

describe('file-request update', () => {
  it.each([
    ['enable on nothing', undefined, 'enabled', true, { enabled: true }],
    ['disable keeps the address', { enabled: true, email: 'a@b.c' }, 'enabled', undefined, { email: 'a@b.c' }],
    ['disable with no address removes the record', { enabled: true }, 'enabled', undefined, undefined],
    ['address emptied', { enabled: true, email: 'a' }, 'email', '', { enabled: true }],
    ['address typed', { enabled: true }, 'email', 'x@', { enabled: true, email: 'x@' }],
  ] as const)('%s', (_name, current, key, value, expected) => {
    expect(updateFileRequest(current as never, key, value)).toEqual(expected);
  });
});

describe('recipient address', () => {
  it.each([
    ['a@b.c', true],
    ['first.last+tag@mail.example.org', true],
    ['a@b', false],
    ['a@.c', false],
    ['a@b.c.d', true],
    ['a@b.', false],
    ['@b.c', false],
    ['a b@c.d', false],
    ['a@b@c.d', false],
    ['', false],
  ])('%s → %s', (text, ok) => {
    expect(isEmailAddress(text)).toBe(ok);
  });

  it('names the message shown', () => {
    expect([undefined, '', 'a@b', 'a@b.c'].map(addressMessage)).toEqual(['missing', 'missing', 'invalid', 'ok']);
  });
});

describe('typed numbers', () => {
  it.each([
    ['', 0],
    ['5000', 5000],
    ['120000', 120000],
    ['0.25', 0.25],
    ['-3', -3],
    ['abc', 0],
  ])('%j → %s', (text, n) => {
    expect(typedNumber(text)).toBe(n);
  });
});
