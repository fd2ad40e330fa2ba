import { describe, expect, it } from 'vitest';
import {
  checkFolderName,
  countInFolder,
  deleteFolder,
  folderPathChain,
  knownFolders,
  moveWithinGroup,
  orderFolders,
  readDragIndex,
  renameFolder,
  siblingFolder,
  swapFolderBlocks,
  visibleGroups,
  type InfoAttachment,
} from './infoMedia';

const att = (name: string, folder?: string): InfoAttachment => (folder === undefined ? { src: `asset:${name}`, name } : { src: `asset:${name}`, name, folder });
const shape = (groups: ReturnType<typeof orderFolders>) => groups.map((g) => [g.folder, g.items.map((i) => i.attachment.name)]);

describe('folderPathChain', () => {
  it.each([
    ['a/b/c', ['a', 'a/b', 'a/b/c']],
    [' a / /b ', ['a', 'a/b']],
    ['', []],
    [' / / ', []],
    [undefined, []],
    [42, []],
  ])('%j → %j', (path, chain) => {
    expect(folderPathChain(path)).toEqual(chain);
  });
});

describe('orderFolders', () => {
  it('keeps list order in one root group while folder view is off', () => {
    const list = [att('x', 'a'), att('y')];
    expect(shape(orderFolders(list, ['a'], false))).toEqual([[null, ['x', 'y']]]);
  });

  it('puts listed folders first in list order, the others in natural order, the root last', () => {
    const list = [att('in-a', 'a'), att('in-b', 'b'), att('in-c', 'c'), att('loose')];
    expect(shape(orderFolders(list, ['b', 'a'], true))).toEqual([
      ['b', ['in-b']],
      ['a', ['in-a']],
      ['c', ['in-c']],
      [null, ['loose']],
    ]);
    expect(orderFolders([att('2', 'Chapter 10'), att('1', 'Chapter 2')], [], true).map((g) => g.folder)).toEqual(['Chapter 2', 'Chapter 10']);
  });

  it('walks depth first, shows implied ancestors and listed empty folders, and reads messy paths', () => {
    const list = [att('deep', ' a / /b '), att('top', 'z')];
    expect(shape(orderFolders(list, ['q/r'], true))).toEqual([
      ['a', []],
      ['a/b', ['deep']],
      ['q', []],
      ['q/r', []],
      ['z', ['top']],
    ]);
  });

  it('shows the empty root group only when there is no folder at all', () => {
    expect(shape(orderFolders([], ['only'], true))).toEqual([['only', []]]);
    expect(shape(orderFolders([], [], true))).toEqual([[null, []]]);
  });

  it('hides the groups below a collapsed folder but keeps its own header', () => {
    const groups = orderFolders([att('1', 'a/b'), att('2', 'a/b/c'), att('3', 'd')], [], true);
    expect(visibleGroups(groups, new Set(['a'])).map((g) => g.folder)).toEqual(['a', 'd']);
  });
});

describe('folder names', () => {
  const known = knownFolders([att('x', 'a/b')], []);
  it.each([
    ['  new  ', null, { path: 'new' }],
    ['   ', null, { error: 'folderNameEmpty' }],
    ['x/y', null, { error: 'folderNameInvalid' }],
    ['a', null, { error: 'folderNameDuplicate' }],
    ['c', 'a', { path: 'a/c' }],
    ['b', 'a', { error: 'folderNameDuplicate' }],
  ])('%j under %j', (name, parent, expected) => {
    expect(checkFolderName(name, parent, known)).toEqual(expected);
  });
});

describe('renaming and deleting folders', () => {
  it('moves sub-folders and attachments with a renamed folder and leaves the rest as written', () => {
    const out = renameFolder([att('1', 'a/b'), att('2', 'ab'), att('3')], ['a/b', ' ab ', 'a'], 'a', 'z');
    expect(out.attachments.map((a) => a.folder)).toEqual(['z/b', 'ab', undefined]);
    expect(out.attachmentFolders).toEqual(['z/b', ' ab ', 'z']);
  });

  it('counts what a deleted folder holds and sends it to the root', () => {
    const list = [att('1', 'a'), att('2', 'a'), att('3', 'a'), att('4', 'a/b'), att('5', 'a/b'), att('6', 'ab')];
    expect(countInFolder(list, 'a')).toBe(5);
    const out = deleteFolder(list, ['a/b', 'ab', ' a '], 'a');
    expect(out.attachments.map((a) => a.folder)).toEqual([undefined, undefined, undefined, undefined, undefined, 'ab']);
    expect(out.attachments.filter((a) => 'folder' in a)).toHaveLength(1);
    expect(out.attachmentFolders).toEqual(['ab']);
  });
});

describe('swapFolderBlocks', () => {
  it('swaps the two sibling blocks and lists every shown folder', () => {
    const groups = orderFolders([att('1', 'a/x'), att('2', 'b'), att('3', 'c')], [], true);
    const order = groups.flatMap((g) => (g.folder ? [g.folder] : []));
    expect(order).toEqual(['a', 'a/x', 'b', 'c']);
    expect(siblingFolder(order, 'a', 1)).toBe('b');
    expect(siblingFolder(order, 'a/x', 1)).toBeNull();
    expect(siblingFolder(order, 'a', -1)).toBeNull();
    const swapped = swapFolderBlocks(order, 'a', 'b');
    expect(swapped).toEqual(['b', 'a', 'a/x', 'c']);
    // Written back as the folder list, it is the order shown next time.
    expect(orderFolders([att('1', 'a/x'), att('2', 'b'), att('3', 'c')], swapped, true).map((g) => g.folder)).toEqual(['b', 'a', 'a/x', 'c']);
  });
});

describe('moving within a group', () => {
  it('reorders one group in place and leaves the positions of the others', () => {
    const list = ['a1', 'r1', 'a2', 'r2', 'a3'];
    expect(moveWithinGroup(list, [0, 2, 4], 2, 0)).toEqual(['a3', 'r1', 'a1', 'r2', 'a2']);
  });

  it.each([
    ['2', 3, 2],
    ['3', 3, null],
    ['-1', 3, null],
    ['x', 3, null],
    [undefined, 3, null],
  ])('drag index %j of %d entries → %j', (text, length, expected) => {
    expect(readDragIndex(text, length)).toBe(expected);
  });
});
