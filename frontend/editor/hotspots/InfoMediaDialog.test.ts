import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { i18n } from '../../i18n';
import { useAssetStore, type AssetRecord } from '../../stores/assets';
import { useProjectStore } from '../../stores/project';
import { useSelectionStore } from '../../stores/selection';
import { useToast } from '../../stores/toast';
import { useUiStateStore } from '../../stores/ui';
import HotspotInfoMediaPanel from './HotspotInfoMediaPanel.vue';
import InfoMediaDialog from './InfoMediaDialog.vue';
import { ATTACHMENT_DND_MIME, IMAGE_DND_MIME } from './infoMedia';

let ids = 0;
function setup(fields: Record<string, unknown> = {}) {
  const pinia = createPinia();
  setActivePinia(pinia);
  i18n.global.locale.value = 'en';
  const project = useProjectStore();
  const scene = project.addScene({});
  project.addHotspot(scene.id, { id: 'h1', type: 'info', position: { hlookat: 0, vlookat: 0 }, title: 'Card', content: '<p>Body</p>', ...fields });
  useSelectionStore().selectHotspot('h1');
  const assets = useAssetStore();
  const add = vi.spyOn(assets, 'addFromFile').mockImplementation(async (file: File) => {
    ids++;
    return { id: `a_${ids}`, type: 'media', fileName: file.name, mime: file.type, size: file.size, blobUrl: `blob:${ids}` } as AssetRecord;
  });
  const wrapper = mount(InfoMediaDialog, { global: { plugins: [pinia, i18n] }, attachTo: document.body });
  const record = () => project.getScene(scene.id)!.hotspots[0] as Record<string, any>;
  const dialog = () => document.body.querySelector('[data-testid=info-media-dialog]') as HTMLElement;
  const all = (sel: string) => [...document.body.querySelectorAll<HTMLElement>(sel)];
  return { wrapper, record, dialog, all, add, pinia };
}

function pick(input: HTMLInputElement, files: File[]) {
  Object.defineProperty(input, 'files', { value: files, configurable: true });
  input.dispatchEvent(new Event('change'));
  return flushPromises();
}

function drop(target: HTMLElement, data: Record<string, string>) {
  const store = new Map(Object.entries(data));
  const dataTransfer = { types: [...store.keys()], getData: (k: string) => store.get(k) ?? '', dropEffect: 'none', files: [] };
  const e = new Event('drop', { bubbles: true, cancelable: true });
  Object.defineProperty(e, 'dataTransfer', { value: dataTransfer });
  target.dispatchEvent(e);
}

function dropFiles(target: HTMLElement, files: File[]) {
  const dataTransfer = { types: ['Files'], getData: () => '', dropEffect: 'none', files };
  const e = new Event('drop', { bubbles: true, cancelable: true });
  Object.defineProperty(e, 'dataTransfer', { value: dataTransfer });
  target.dispatchEvent(e);
  return flushPromises();
}

const mounted: { unmount(): void }[] = [];
afterEach(() => {
  while (mounted.length) mounted.pop()!.unmount();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  useToast().toasts.splice(0);
});

const png = (name: string) => new File(['x'], name, { type: 'image/png' });

describe('InfoMediaDialog', () => {
  it('adds images in order, keeps a second action that finished meanwhile, and reports failures once', async () => {
    const s = setup({ images: ['asset:old'] });
    mounted.push(s.wrapper);
    const input = s.dialog().querySelector('[data-testid=info-add-image] input') as HTMLInputElement;
    // The first action's store is slow; a second action adds and writes before it finishes.
    let release!: () => void;
    s.add.mockImplementationOnce(async (f: File) => {
      await new Promise<void>((r) => (release = r));
      return { id: 'a_slow', type: 'media', fileName: f.name, mime: f.type, size: 1, blobUrl: 'blob:slow' };
    });
    const first = pick(input, [png('slow.png')]);
    await pick(input, [png('quick.png')]);
    release();
    await first;
    await flushPromises();
    expect(s.record().images).toEqual(['asset:old', expect.stringMatching(/^asset:a_\d+$/), 'asset:a_slow']);

    vi.spyOn(console, 'error').mockImplementation(() => {});
    s.add.mockRejectedValueOnce(new Error('disk full'));
    await pick(input, [png('bad.png'), png('good.png'), new File(['t'], 'notes.txt')]);
    expect(s.record().images).toHaveLength(4);
    const toasts = useToast().toasts.map((t) => [t.type, t.message]);
    expect(toasts).toContainEqual(['error', 'Failed to add 1 file(s)']);
    expect(toasts).toContainEqual(['warning', '1 file(s) were skipped (unsupported image format)']);
  });

  it('drops only images on the images section, and ignores a drag index outside the list', async () => {
    const s = setup({ images: ['asset:a', 'asset:b'] });
    mounted.push(s.wrapper);
    await dropFiles(s.dialog().querySelector('[data-testid=info-images]')!, [png('1.png'), png('2.png'), new File(['t'], 'x.txt')]);
    expect(useToast().toasts.at(-1)).toMatchObject({ type: 'error', message: 'Only image files can be added here' });
    expect(s.record().images).toHaveLength(4);

    const rows = () => s.all('[data-testid=info-image-row]');
    drop(rows()[0], { [IMAGE_DND_MIME]: '7' });
    drop(rows()[0], { [IMAGE_DND_MIME]: 'x' });
    expect(s.record().images.slice(0, 2)).toEqual(['asset:a', 'asset:b']);
    drop(rows()[0], { [IMAGE_DND_MIME]: '1' });
    expect(s.record().images.slice(0, 2)).toEqual(['asset:b', 'asset:a']);
  });

  it('creates, refuses, renames and deletes folders, moving attachments with them', async () => {
    const s = setup({
      attachmentsFolderView: true,
      attachments: [
        { src: 'asset:1', name: 'one.pdf', size: 2048, folder: 'a' },
        { src: 'asset:2', name: 'two.pdf', folder: 'a/b' },
        { src: 'asset:3', name: 'loose.pdf' },
      ],
    });
    mounted.push(s.wrapper);
    const answers: (string | null)[] = [];
    vi.stubGlobal('prompt', () => answers.shift() ?? null);
    const confirm = vi.fn(() => true);
    vi.stubGlobal('confirm', confirm);
    const click = async (sel: string) => {
      s.dialog().querySelector<HTMLElement>(sel)!.click();
      await flushPromises();
    };

    answers.push('  Manuals  ');
    await click('[data-action=new-folder]');
    expect(s.record().attachmentFolders).toEqual(['Manuals']);
    for (const [name, message] of [
      ['   ', 'Please enter a folder name'],
      ['a', 'A folder with this name already exists at this level'],
      ['x/y', 'Folder names cannot contain "/"'],
    ]) {
      answers.push(name);
      await click('[data-action=new-folder]');
      expect(useToast().toasts.at(-1)?.message).toBe(message);
    }
    expect(s.record().attachmentFolders).toEqual(['Manuals']);
    expect(s.all('[data-testid=folder-header] .folder-path').map((e) => e.textContent)).toEqual(['Manuals', 'a', 'a/b', 'Root']);

    // Rename a → z through its menu: the sub-folder and the attachments follow.
    const menuOf = async (path: string) => {
      const header = s.all('[data-testid=folder-header]').find((h) => h.querySelector('.folder-path')?.textContent === path)!;
      header.querySelector<HTMLElement>('[data-action=folder-menu]')!.click();
      await flushPromises();
    };
    await menuOf('a');
    answers.push('z');
    document.body.querySelector<HTMLElement>('[data-action=rename-folder]')!.click();
    await flushPromises();
    expect(s.record().attachments.map((a: any) => a.folder)).toEqual(['z', 'z/b', undefined]);

    await menuOf('z');
    document.body.querySelector<HTMLElement>('[data-action=delete-folder]')!.click();
    await flushPromises();
    expect(confirm).toHaveBeenCalledWith('Delete this folder? (2 attachment(s) inside will move to root)');
    expect(s.record().attachments.every((a: any) => !('folder' in a))).toBe(true);
    expect(s.all('[data-testid=folder-header] .folder-path').map((e) => e.textContent)).toEqual(['Manuals', 'Root']);
  });

  it('files attachments by drop and menu, reorders within a group, and keeps folders with folder view off', async () => {
    const s = setup({
      attachmentsFolderView: true,
      attachmentFolders: ['docs'],
      attachments: [
        { src: 'asset:1', name: 'r1.pdf' },
        { src: 'asset:2', name: 'd1.pdf', folder: 'docs' },
        { src: 'asset:3', name: 'r2.pdf' },
      ],
    });
    mounted.push(s.wrapper);
    const header = (path: string) => s.all('[data-testid=folder-header]').find((h) => h.querySelector('.folder-path')?.textContent === path)!;
    drop(header('docs'), { [ATTACHMENT_DND_MIME]: '0' });
    await flushPromises();
    expect(s.record().attachments[0].folder).toBe('docs');
    // An index past the end is ignored like an unreadable one.
    drop(header('Root'), { [ATTACHMENT_DND_MIME]: '9' });
    drop(header('Root'), { [ATTACHMENT_DND_MIME]: '1' });
    await flushPromises();
    expect(s.record().attachments.map((a: any) => a.folder)).toEqual(['docs', undefined, undefined]);

    // Root group now holds d1 (index 1) and r2 (index 2): moving r2 up swaps them in place.
    const rootRows = () => [...header('Root').parentElement!.querySelectorAll<HTMLElement>('[data-testid=info-attachment-row]')];
    rootRows()[1].querySelector<HTMLElement>('[data-action=attachment-up]')!.click();
    await flushPromises();
    expect(s.record().attachments.map((a: any) => a.name)).toEqual(['r1.pdf', 'r2.pdf', 'd1.pdf']);

    rootRows()[0].querySelector<HTMLElement>('[data-action=move-menu]')!.click();
    await flushPromises();
    document.body.querySelector<HTMLElement>('[data-move-to="docs"]')!.click();
    await flushPromises();
    expect(s.record().attachments[1].folder).toBe('docs');

    (s.dialog().querySelector('[data-field=folder-view]') as HTMLInputElement).click();
    await flushPromises();
    expect(s.record()).toMatchObject({ attachmentsFolderView: false, attachmentFolders: ['docs'] });
    expect(s.record().attachments.map((a: any) => a.folder)).toEqual(['docs', 'docs', undefined]);
    expect(s.all('[data-testid=folder-header]')).toHaveLength(0);
  });

  it('blocks the global drop while open and shows the card in its preview stage', async () => {
    const s = setup({ images: [] });
    expect(useUiStateStore().blockGlobalDrop).toBe(true);
    expect(s.dialog().querySelector('[data-testid=info-preview-stage]')!.textContent).toContain('Card');
    s.wrapper.unmount();
    expect(useUiStateStore().blockGlobalDrop).toBe(false);
  });
});

describe('HotspotInfoMediaPanel', () => {
  it('counts the media, opens the dialog and closes it when the selection moves', async () => {
    const pinia = createPinia();
    setActivePinia(pinia);
    i18n.global.locale.value = 'en';
    const project = useProjectStore();
    const scene = project.addScene({});
    project.addHotspot(scene.id, { id: 'h1', type: 'info', position: { hlookat: 0, vlookat: 0 }, images: ['asset:a', 'asset:b'] });
    project.addHotspot(scene.id, { id: 'h2', type: 'info', position: { hlookat: 0, vlookat: 0 } });
    const selection = useSelectionStore();
    selection.selectHotspot('h1');
    const wrapper = mount(HotspotInfoMediaPanel, { global: { plugins: [pinia, i18n] }, attachTo: document.body });
    mounted.push(wrapper);
    expect(wrapper.find('[data-testid=info-media-summary]').text()).toBe('2 image(s) · 0 attachment(s)');
    await wrapper.find('[data-action=edit-info-media]').trigger('click');
    expect(document.body.querySelector('[data-testid=info-media-dialog]')).not.toBeNull();
    selection.selectHotspot('h2');
    await flushPromises();
    expect(document.body.querySelector('[data-testid=info-media-dialog]')).toBeNull();
    expect(wrapper.find('[data-testid=info-media-summary]').text()).toBe('0 image(s) · 0 attachment(s)');
  });
});
