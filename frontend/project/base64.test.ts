import { describe, expect, it } from 'vitest';
import { base64ToUint8Array, blobToBase64, bytesToBase64 } from './base64';

const bytes = (n: number) => Uint8Array.from({ length: n }, (_, i) => (i * 131 + 7) & 255);

describe('Base64 of file contents', () => {
  it.each([0, 1, 2, 3, 24575, 24576, 24577, 100_001])('%i bytes encode as one piece would, and back', async (n) => {
    const data = bytes(n);
    const text = bytesToBase64(data);
    expect(text).toBe(Buffer.from(data).toString('base64'));
    expect(base64ToUint8Array(text)).toEqual(data);
    expect(await blobToBase64(new Blob([data]))).toBe(text);
  });
});
