import { createDecipheriv, pbkdf2Sync } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { asciiTourJson, encryptTourJson } from './encryption';

/** Opens an envelope with Node's own crypto, as an independent reader would. */
function open(env: { salt: string; iv: string; data: string; iterations: number }, password: string): string {
  const data = Buffer.from(env.data, 'base64');
  const key = pbkdf2Sync(Buffer.from(password, 'utf8'), Buffer.from(env.salt, 'base64'), env.iterations, 32, 'sha256');
  const decipher = createDecipheriv('aes-256-gcm', key, Buffer.from(env.iv, 'base64'));
  decipher.setAuthTag(data.subarray(data.length - 16));
  return Buffer.concat([decipher.update(data.subarray(0, data.length - 16)), decipher.final()]).toString('utf8');
}

describe('encryptTourJson', () => {
  it('writes the host envelope: keys in order, sizes of salt, nonce and sealed data', async () => {
    const doc = JSON.stringify({ scenes: [{ id: 'ü', title: '</script> ✓' }] });
    const env = await encryptTourJson(doc, 'pässwörd');
    expect(Object.keys(env)).toEqual(['encrypted', 'salt', 'iv', 'data', 'iterations', 'v']);
    expect(JSON.stringify(env)).toMatch(/^\{"encrypted":true,"salt":"[A-Za-z0-9+/]{22}==","iv":"[A-Za-z0-9+/]{16}","data":"[^"]+","iterations":250000,"v":1\}$/);
    expect(Buffer.from(env.data, 'base64').length).toBe(Buffer.byteLength(asciiTourJson(doc)) + 16);
    expect(open(env, 'pässwörd')).toBe(asciiTourJson(doc));
    expect(JSON.parse(open(env, 'pässwörd'))).toEqual(JSON.parse(doc));
    expect(() => open(env, 'passwörd')).toThrow();
  });

  it('draws fresh salt and nonce each time; an empty document seals to the tag alone', async () => {
    const [a, b] = await Promise.all([encryptTourJson('{}', 'pw'), encryptTourJson('{}', 'pw')]);
    expect(a.salt).not.toBe(b.salt);
    expect(a.iv).not.toBe(b.iv);
    expect(a.data).not.toBe(b.data);
    const empty = await encryptTourJson('', 'pw');
    expect(empty.data).toHaveLength(24);
    expect(open(empty, 'pw')).toBe('');
  });

  it('seals ASCII text when escapes add little, as the host does', () => {
    const cases: [string, string][] = [
      ['{"t":"Raum – Küche","id":"abcdefghijklmnopqrstuvwxyz0123456789"}', '{"t":"Raum \\u2013 K\\u00fcche","id":"abcdefghijklmnopqrstuvwxyz0123456789"}'],
      ['{"e":"\u{1F3E0} a house, a garden and a street"}', '{"e":"\\ud83c\\udfe0 a house, a garden and a street"}'],
      ['{"t":"plain"}', '{"t":"plain"}'],
      ['{"t":"会議室から海が見えます"}', '{"t":"会議室から海が見えます"}'],
    ];
    for (const [json, sealed] of cases) {
      expect(asciiTourJson(json)).toBe(sealed);
      expect(JSON.parse(asciiTourJson(json))).toEqual(JSON.parse(json));
    }
  });

  it('refuses an empty password', async () => {
    await expect(encryptTourJson('{}', '')).rejects.toThrow('password is empty');
  });
});
