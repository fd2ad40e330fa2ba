import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeHost, removeFakeHost, type FakeHost } from '../project/testing/fakeHost';
import { saveSnapshotViaDesktopDialog } from './snapshot';

const JPEG = 'data:image/jpeg;base64,/9j/4AAQ';

describe('snapshot through the native save dialog', () => {
  let host: FakeHost;
  beforeEach(() => {
    host = installFakeHost();
    host.dirs.add('/pics');
  });
  afterEach(removeFakeHost);

  it('offers the name with a JPEG filter and writes the decoded bytes', async () => {
    host.saveAnswer = '/pics/shot.jpg';
    expect(await saveSnapshotViaDesktopDialog(JPEG, 'tour.jpg')).toBe(true);
    expect(host.callsOf('plugin:dialog|save')[0]).toMatchObject({ defaultPath: 'tour.jpg', filters: [{ name: 'Image', extensions: ['jpg', 'jpeg'] }] });
    expect([...(host.files.get('/pics/shot.jpg') as Uint8Array)]).toEqual([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10]);
  });

  it('a dismissed dialog writes nothing and still answers true', async () => {
    host.saveAnswer = null;
    expect(await saveSnapshotViaDesktopDialog(JPEG, 'tour.jpg')).toBe(true);
    expect(host.callsOf('plugin:fs|write_file')).toEqual([]);
  });

  it('a failed write reaches the caller and leaves the old file', async () => {
    host.files.set('/pics/old.jpg', new Uint8Array([1]));
    host.commands['plugin:fs|write_file'] = () => Promise.reject({ message: 'disk full' });
    host.saveAnswer = '/pics/old.jpg';
    await expect(saveSnapshotViaDesktopDialog(JPEG, 'x.jpg')).rejects.toMatchObject({ message: 'disk full' });
    expect([...(host.files.get('/pics/old.jpg') as Uint8Array)]).toEqual([1]);
  });
});
