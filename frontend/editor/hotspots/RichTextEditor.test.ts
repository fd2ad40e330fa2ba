import { mount } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { nextTick } from 'vue';
import { EditorContent, type Editor } from '@tiptap/vue-3';
import { i18n } from '../../i18n';
import { useAssetStore } from '../../stores/assets';
import { useToast } from '../../stores/toast';
import RichTextEditor from './RichTextEditor.vue';
import { committedFontSize, fontSizeTarget, liveFontSize, shownFontSize } from './richText';

function setup(modelValue?: string) {
  const pinia = createPinia();
  setActivePinia(pinia);
  i18n.global.locale.value = 'en';
  const wrapper = mount(RichTextEditor, { props: { modelValue }, global: { plugins: [pinia, i18n] }, attachTo: document.body });
  const editor = wrapper.findComponent(EditorContent).props('editor') as Editor;
  const emitted = () => (wrapper.emitted('update:modelValue') ?? []).map((e) => e[0] as string);
  return { wrapper, editor, emitted };
}

const mounted: { unmount(): void }[] = [];
afterEach(() => {
  while (mounted.length) mounted.pop()!.unmount();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  useToast().toasts.splice(0);
});

describe('font-size rules', () => {
  it.each([
    ['200', { size: 96 }],
    ['4', { size: 6 }],
    ['0', { size: null }],
    ['-3', { size: null }],
    ['15', { size: 15 }],
    ['', null],
    ['abc', null],
    ['1.5', null],
  ])('committing %j', (text, expected) => {
    expect(committedFontSize(text)).toEqual(expected);
  });

  it.each([
    ['1', null],
    ['18', 18],
    ['97', null],
    ['6', 6],
  ])('typing %j applies live %j', (text, expected) => {
    expect(liveFontSize(text)).toBe(expected);
  });

  it('shows the pending text, else the size, else 13; the select only a preset', () => {
    expect(shownFontSize('', 15)).toEqual({ field: '15', preset: '' });
    expect(shownFontSize('', null)).toEqual({ field: '13', preset: '13' });
    expect(shownFontSize('2', 18)).toEqual({ field: '2', preset: '' });
    expect(fontSizeTarget(12.6)).toBe(13);
  });
});

describe('RichTextEditor', () => {
  it('takes outside values without an event and emits the reduced HTML on the first change', async () => {
    const { wrapper, editor, emitted } = setup('<div>Hi</div><p><span style="font-family: serif">there</span></p>');
    mounted.push(wrapper);
    expect(emitted()).toEqual([]);
    await wrapper.setProps({ modelValue: '<p>Other</p>' });
    expect(editor.getHTML()).toBe('<p>Other</p>');
    expect(emitted()).toEqual([]);
    editor.commands.selectAll();
    editor.commands.deleteSelection();
    expect(emitted().at(-1)).toBe('<p></p>');
  });

  it('emits the schema of the toolbar: size, colour, link, table and task list', async () => {
    const { wrapper, editor, emitted } = setup('<p>Hello</p>');
    mounted.push(wrapper);
    editor.commands.selectAll();
    const field = wrapper.find('[data-rte="size-input"]');
    const type = (text: string) => {
      (field.element as HTMLInputElement).value = text;
      return field.trigger('input');
    };
    // Typing 1 then 18 applies only 18 live; Enter then commits the clamped 200.
    await type('1');
    expect(emitted()).toEqual([]);
    await type('18');
    expect(emitted().at(-1)).toMatch(/^<p><span style="font-size: 18px;?">Hello<\/span><\/p>$/);
    await type('200');
    await field.trigger('keydown', { key: 'Enter' });
    await field.trigger('blur');
    expect(emitted().at(-1)).toMatch(/font-size: 96px/);
    await nextTick();
    expect((field.element as HTMLInputElement).value).toBe('96');
    await type('4');
    await field.trigger('change');
    expect(emitted().at(-1)).toMatch(/font-size: 6px/);
    await type('0');
    await field.trigger('change');
    expect(emitted().at(-1)).toBe('<p>Hello</p>');

    editor.commands.selectAll();
    editor.chain().setColor('#ff0000').run();
    expect(emitted().at(-1)).toMatch(/^<p><span style="color: #ff0000;?">Hello<\/span><\/p>$/);

    vi.stubGlobal('prompt', () => 'https://example.com/');
    editor.commands.selectAll();
    await wrapper.find('[data-rte="link"]').trigger('click');
    expect(emitted().at(-1)).toContain('<a target="_blank" rel="noopener noreferrer" href="https://example.com/">');

    editor.commands.setContent('<p></p>');
    await wrapper.find('[data-rte="table"]').trigger('click');
    const table = emitted().at(-1)!;
    expect(table.match(/<th[^>]*><p><\/p><\/th>/g)).toHaveLength(3);
    expect(table.match(/<td[^>]*><p><\/p><\/td>/g)).toHaveLength(6);
    expect(table).toMatch(/^<table[^>]*><colgroup>(<col[^>]*>){3}<\/colgroup><tbody><tr>(<th>.*?<\/th>){3}<\/tr>/);

    editor.commands.setContent('<ul data-type="taskList"><li data-type="taskItem" data-checked="true"><p>done</p></li></ul>', { emitUpdate: true });
    expect(emitted().at(-1)).toMatch(/<li data-checked="true" data-type="taskItem"><label><input type="checkbox" checked="checked"><span><\/span><\/label><div><p>done<\/p><\/div><\/li>/);
  });

  it('shows a stored size in the field, and a size outside the presets as "—"', async () => {
    const { wrapper, editor } = setup('<p><span style="font-size: 15px">big</span></p>');
    mounted.push(wrapper);
    editor.commands.setTextSelection(2);
    await nextTick();
    expect((wrapper.find('[data-rte="size-input"]').element as HTMLInputElement).value).toBe('15');
    expect((wrapper.find('[data-rte="size-select"]').element as HTMLSelectElement).value).toBe('');
  });

  it('has one link and one underline mark', () => {
    const { wrapper, editor } = setup();
    mounted.push(wrapper);
    const names = editor.extensionManager.extensions.map((e) => e.name);
    expect(names.filter((n) => n === 'link')).toHaveLength(1);
    expect(names.filter((n) => n === 'underline')).toHaveLength(1);
  });

  it('leaves Ctrl+Z to the project history and keeps its own undo on the toolbar', async () => {
    const { wrapper, editor, emitted } = setup('<p>a</p>');
    mounted.push(wrapper);
    editor.commands.insertContentAt(2, 'b');
    expect(emitted().at(-1)).toBe('<p>ab</p>');
    const key = new KeyboardEvent('keydown', { key: 'z', code: 'KeyZ', ctrlKey: true, bubbles: true, cancelable: true });
    editor.view.dom.dispatchEvent(key);
    // The editor neither undid nor claimed the key, so the window's handler takes it once.
    expect(editor.getHTML()).toBe('<p>ab</p>');
    expect(key.defaultPrevented).toBe(false);
    await wrapper.find('[data-rte="undo"]').trigger('click');
    expect(editor.getHTML()).toBe('<p>a</p>');
  });

  it('stores an embedded image as its asset reference and shows it through the store', async () => {
    const { wrapper, editor, emitted } = setup('<p>x</p>');
    mounted.push(wrapper);
    const assets = useAssetStore();
    vi.spyOn(assets, 'addFromFile').mockResolvedValue({ id: 'a_img1', type: 'media', fileName: 'pic.png', mime: 'image/png', size: 3, blobUrl: 'blob:shown' });
    vi.spyOn(assets, 'resolveUrl').mockImplementation((s) => (s === 'asset:a_img1' ? 'blob:shown' : s));
    const input = wrapper.find('[data-rte="image-input"]');
    Object.defineProperty(input.element, 'files', { value: [new File(['abc'], 'pic.png', { type: 'image/png' })], configurable: true });
    await input.trigger('change');
    await vi.waitFor(() => expect(emitted().at(-1)).toContain('<img src="asset:a_img1" alt="pic.png">'));
    expect(editor.view.dom.querySelector('img')!.getAttribute('src')).toBe('blob:shown');

    Object.defineProperty(input.element, 'files', { value: [new File(['x'], 'notes.txt')], configurable: true });
    const before = emitted().length;
    await input.trigger('change');
    expect(useToast().toasts.at(-1)).toMatchObject({ type: 'error', message: expect.stringContaining('Unsupported image format') });
    expect(emitted()).toHaveLength(before);
  });
});
