import { afterEach, describe, expect, it, vi } from 'vitest';
import { composeRequestMail, sceneAddress, setupFileRequests } from './fileRequests';
import { FILE_REQUEST_EN, fakeContext } from './testing/fakeContext';

afterEach(() => vi.restoreAllMocks());

function mount(fileRequest: unknown, size = { width: 800, height: 600 }) {
  const env = fakeContext({ settings: { title: 'Tour <1>', fileRequest } });
  vi.spyOn(env.viewer, 'getBoundingClientRect').mockReturnValue(
    { left: 100, top: 50, width: size.width, height: size.height, right: 0, bottom: 0, x: 100, y: 50, toJSON() {} } as DOMRect,
  );
  setupFileRequests(env.ctx);
  const rightClick = (x: number, y: number) => {
    const e = new MouseEvent('contextmenu', { clientX: x, clientY: y, bubbles: true, cancelable: true });
    env.viewer.dispatchEvent(e);
    return e;
  };
  return { ...env, rightClick };
}

const menu = () => document.querySelector<HTMLElement>('.tl360-filereq-menu');
const popup = () => document.querySelector<HTMLElement>('.tl360-filereq-overlay');

describe('setupFileRequests', () => {
  it.each([
    [undefined],
    [{ enabled: false, email: 'a@b.c' }],
    [{ enabled: true, email: '' }],
    [{ enabled: true }],
  ])('leaves the browser menu alone for %j', (fileRequest) => {
    const { rightClick } = mount(fileRequest);
    expect(rightClick(200, 200).defaultPrevented).toBe(false);
    expect(menu()).toBeNull();
  });

  it('opens the request menu at the pointer, kept inside the viewer', () => {
    const { rightClick, ctx } = mount({ enabled: true, email: 'owner@example.com' });
    expect(rightClick(300, 150).defaultPrevented).toBe(true);
    expect(ctx.runtime.screenToSpherical).toHaveBeenCalledWith(200, 100, ctx.renderer.camera, 800, 600);
    expect([menu()!.style.left, menu()!.style.top]).toEqual(['202px', '102px']);
    expect(menu()!.textContent).toBe(FILE_REQUEST_EN.menuLabel);
    // Near the far corner: 210 px and 50 px from the right and bottom edges at most.
    rightClick(100 + 790, 50 + 595);
    expect(document.querySelectorAll('.tl360-filereq-menu')).toHaveLength(1);
    expect([menu()!.style.left, menu()!.style.top]).toEqual(['590px', '550px']);
    document.body.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(menu()).toBeNull();
  });

  it('shows the spot in the popup with the title as text, and closes on cancel, Escape and the backdrop', () => {
    const { rightClick, state } = mount({ enabled: true, email: 'owner@example.com' });
    state.scene = { id: 's<2>', title: '<b>Hall</b> & "x"' };
    rightClick(300, 150);
    (menu()!.firstElementChild as HTMLElement).click();
    expect(menu()).toBeNull();
    const info = popup()!.querySelector('.tl360-filereq-info')!;
    expect(info.textContent).toBe('Scene: <b>Hall</b> & "x"Position: 12.3, -4.1');
    expect(info.querySelectorAll('b')).toHaveLength(2);
    expect(document.activeElement?.tagName).toBe('TEXTAREA');

    popup()!.querySelector<HTMLElement>('.tl360-filereq-cancel')!.click();
    expect(popup()).toBeNull();
    rightClick(300, 150);
    (menu()!.firstElementChild as HTMLElement).click();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(popup()).toBeNull();
    rightClick(300, 150);
    (menu()!.firstElementChild as HTMLElement).click();
    popup()!.querySelector<HTMLElement>('.tl360-filereq-panel')!.click();
    expect(popup()).not.toBeNull();
    popup()!.click();
    expect(popup()).toBeNull();
  });

  it('composes the mail from the popup and navigates to it', () => {
    const { rightClick, state } = mount({ enabled: true, email: 'owner@example.com' });
    state.scene = { id: 's2', title: '' };
    const assigned: string[] = [];
    vi.spyOn(window, 'location', 'get').mockReturnValue({
      origin: 'http://127.0.0.1:8080',
      pathname: '/tour/index.html',
      set href(v: string) {
        assigned.push(v);
      },
    } as Location);
    rightClick(300, 150);
    (menu()!.firstElementChild as HTMLElement).click();
    popup()!.querySelector('textarea')!.value = 'Add the PDF';
    popup()!.querySelector('input')!.value = 'me@x.y';
    popup()!.querySelector<HTMLElement>('.tl360-filereq-submit')!.click();
    expect(popup()).toBeNull();
    expect(assigned).toHaveLength(1);
    const url = new URL(assigned[0]);
    expect(url.protocol).toBe('mailto:');
    expect(decodeURIComponent(url.pathname)).toBe('owner@example.com');
    expect(url.searchParams.get('subject')).toBe('[Tour <1>] File Addition Request: s2');
    expect(url.searchParams.get('body')!.split('\n')[0]).toBe(
      'Scene URL: http://127.0.0.1:8080/tour/index.html?scene=s2&h=12.3&v=-4.1',
    );
  });
});

describe('composeRequestMail', () => {
  const spot = { sceneId: 'a b&c', sceneTitle: 'Hall <1> & "2"', h: -179.96, v: 0.04 };

  it('lays out subject and body line by line, unescaped but URL-encoded', () => {
    const address = sceneAddress({ origin: 'https://x.example', pathname: '/t/' }, spot);
    expect(address).toBe('https://x.example/t/?scene=a%20b%26c&h=-180.0&v=0.0');
    const href = composeRequestMail({
      email: 'o+wner@example.com',
      tourTitle: 'T',
      labels: FILE_REQUEST_EN,
      spot,
      address,
      message: 'line 1\nline 2',
      contact: '',
    });
    expect(href.startsWith('mailto:o%2Bwner%40example.com?subject=')).toBe(true);
    const [, query] = href.split('?');
    const params = Object.fromEntries(query.split('&').map((kv) => kv.split('=').map(decodeURIComponent)));
    expect(params.subject).toBe('[T] File Addition Request: Hall <1> & "2"');
    expect(params.body.split('\n')).toEqual([
      `Scene URL: ${address}`,
      'Scene: Hall <1> & "2" (a b&c)',
      'Position: hlookat=-180.0, vlookat=0.0',
      'Contact (optional): ',
      '',
      'Message:',
      'line 1',
      'line 2',
      '',
      FILE_REQUEST_EN.mailNote,
    ]);
  });
});
