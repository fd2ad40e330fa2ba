// Folder and ordering rules of an information hotspot's images and attachments, free of the DOM
// so the dialog draws and these compute.

export interface InfoAttachment {
  src: string;
  name: string;
  size?: number;
  folder?: string;
  [key: string]: unknown;
}

export interface AttachmentItem {
  attachment: InfoAttachment;
  /** Position in the hotspot's `attachments`. */
  index: number;
}

export interface AttachmentGroup {
  /** Normalised folder path; null for the root. */
  folder: string | null;
  items: AttachmentItem[];
}

export const IMAGE_DND_MIME = 'application/x-tl360-image-reorder';
export const ATTACHMENT_DND_MIME = 'application/x-tl360-att';
export const FOLDER_DND_MIME = 'application/x-tl360-folder-reorder';

/** The cumulative joins of a path's trimmed, non-empty segments: a/b/c gives a, a/b, a/b/c. */
export function folderPathChain(path: unknown): string[] {
  if (typeof path !== 'string') return [];
  const segments = path
    .split('/')
    .map((s) => s.trim())
    .filter((s) => s !== '');
  return segments.map((_, i) => segments.slice(0, i + 1).join('/'));
}

/** The normalised path, or null for the root. */
export function normalizeFolder(path: unknown): string | null {
  const chain = folderPathChain(path);
  return chain.length > 0 ? chain[chain.length - 1] : null;
}

export function folderName(path: string): string {
  const at = path.lastIndexOf('/');
  return at < 0 ? path : path.slice(at + 1);
}

/** The parent path, or null for a top-level folder. */
export function folderParent(path: string): string | null {
  const at = path.lastIndexOf('/');
  return at < 0 ? null : path.slice(0, at);
}

const isInside = (path: string, folder: string) => path === folder || path.startsWith(`${folder}/`);

/** Every folder named by an attachment or an entry of the folder list, ancestors included. */
export function knownFolders(attachments: readonly InfoAttachment[] | undefined, folders: readonly unknown[] | undefined): Set<string> {
  const out = new Set<string>();
  for (const a of attachments ?? []) for (const p of folderPathChain(a?.folder)) out.add(p);
  for (const f of folders ?? []) for (const p of folderPathChain(f)) out.add(p);
  return out;
}

const naturalOrder = (a: string, b: string) => folderName(a).localeCompare(folderName(b), undefined, { numeric: true });

/**
 * The attachment groups in display order: with folder view off one root group; else every folder
 * (ancestors included) in a depth-first walk whose siblings follow the folder list, then natural
 * name order, and the root group last when it holds anything or no folder group exists.
 */
export function orderFolders(
  attachments: readonly InfoAttachment[] | undefined,
  folders: readonly unknown[] | undefined,
  folderView: boolean,
): AttachmentGroup[] {
  const list = attachments ?? [];
  if (!folderView) return [{ folder: null, items: list.map((attachment, index) => ({ attachment, index })) }];

  const byFolder = new Map<string, AttachmentItem[]>();
  const root: AttachmentItem[] = [];
  list.forEach((attachment, index) => {
    const folder = normalizeFolder(attachment?.folder);
    if (folder === null) root.push({ attachment, index });
    else {
      const items = byFolder.get(folder);
      if (items) items.push({ attachment, index });
      else byFolder.set(folder, [{ attachment, index }]);
    }
  });
  const listed: string[] = [];
  for (const f of folders ?? []) {
    const folder = normalizeFolder(f);
    if (folder === null) continue;
    if (!byFolder.has(folder)) byFolder.set(folder, []);
    if (!listed.includes(folder)) listed.push(folder);
  }

  const all = new Set<string>();
  for (const folder of byFolder.keys()) for (const p of folderPathChain(folder)) all.add(p);
  const children = new Map<string | null, string[]>();
  for (const folder of all) {
    const parent = folderParent(folder);
    const siblings = children.get(parent);
    if (siblings) siblings.push(folder);
    else children.set(parent, [folder]);
  }
  const ordered: AttachmentGroup[] = [];
  const walk = (parent: string | null) => {
    const kids = children.get(parent) ?? [];
    const first = listed.filter((f) => kids.includes(f));
    const rest = kids.filter((f) => !first.includes(f)).sort(naturalOrder);
    for (const folder of [...first, ...rest]) {
      ordered.push({ folder, items: byFolder.get(folder) ?? [] });
      walk(folder);
    }
  };
  walk(null);
  if (root.length > 0 || ordered.length === 0) ordered.push({ folder: null, items: root });
  return ordered;
}

/** The groups left to show while the given folders are collapsed: none below a collapsed one. */
export function visibleGroups(groups: readonly AttachmentGroup[], collapsed: ReadonlySet<string>): AttachmentGroup[] {
  return groups.filter((g) => g.folder === null || !folderPathChain(g.folder).slice(0, -1).some((p) => collapsed.has(p)));
}

/** The sibling (same parent) just before or after a folder in display order, or null at the end. */
export function siblingFolder(order: readonly string[], folder: string, direction: -1 | 1): string | null {
  const parent = folderParent(folder);
  const siblings = order.filter((f) => folderParent(f) === parent);
  const at = siblings.indexOf(folder);
  if (at < 0) return null;
  return siblings[at + direction] ?? null;
}

/**
 * The display-ordered folder list with the blocks of two folders (each folder and what lies in it)
 * swapped; every other entry keeps its place.
 */
export function swapFolderBlocks(order: readonly string[], first: string, second: string): string[] {
  const blockOf = (f: string) => order.filter((p) => isInside(p, f));
  const a = blockOf(first);
  const b = blockOf(second);
  if (a.length === 0 || b.length === 0 || first === second) return [...order];
  const out: string[] = [];
  for (const p of order) {
    if (p === a[0]) out.push(...b);
    else if (p === b[0]) out.push(...a);
    else if (!isInside(p, first) && !isInside(p, second)) out.push(p);
  }
  return out;
}

export type FolderNameCheck = { path: string } | { error: 'folderNameEmpty' | 'folderNameInvalid' | 'folderNameDuplicate' };

/** The full path of a new or renamed folder under `parent`, or why the name is refused. */
export function checkFolderName(name: string, parent: string | null, known: ReadonlySet<string>): FolderNameCheck {
  const trimmed = name.trim();
  if (trimmed === '') return { error: 'folderNameEmpty' };
  if (trimmed.includes('/')) return { error: 'folderNameInvalid' };
  const path = parent === null ? trimmed : `${parent}/${trimmed}`;
  return known.has(path) ? { error: 'folderNameDuplicate' } : { path };
}

const movePath = (p: string, from: string, to: string) => (p === from ? to : p.startsWith(`${from}/`) ? to + p.slice(from.length) : null);

/** Attachments and folder list after a folder (with everything in it) moved from one path to another. */
export function renameFolder(
  attachments: readonly InfoAttachment[],
  folders: readonly unknown[],
  from: string,
  to: string,
): { attachments: InfoAttachment[]; attachmentFolders: unknown[] } {
  return {
    attachments: attachments.map((a) => {
      const current = normalizeFolder(a.folder);
      const moved = current === null ? null : movePath(current, from, to);
      return moved === null ? a : { ...a, folder: moved };
    }),
    attachmentFolders: folders.map((f) => {
      const current = normalizeFolder(f);
      const moved = current === null ? null : movePath(current, from, to);
      return moved === null ? f : moved;
    }),
  };
}

/** A set of paths after the same move. */
export function renameInSet(paths: ReadonlySet<string>, from: string, to: string): Set<string> {
  return new Set([...paths].map((p) => movePath(p, from, to) ?? p));
}

/** How many attachments lie in a folder or below it. */
export function countInFolder(attachments: readonly InfoAttachment[], folder: string): number {
  return attachments.filter((a) => {
    const current = normalizeFolder(a.folder);
    return current !== null && isInside(current, folder);
  }).length;
}

/** Attachments and folder list with a folder and its sub-folders gone; their attachments go to the root. */
export function deleteFolder(
  attachments: readonly InfoAttachment[],
  folders: readonly unknown[],
  folder: string,
): { attachments: InfoAttachment[]; attachmentFolders: unknown[] } {
  return {
    attachments: attachments.map((a) => {
      const current = normalizeFolder(a.folder);
      if (current === null || !isInside(current, folder)) return a;
      const { folder: _dropped, ...rest } = a;
      return rest as InfoAttachment;
    }),
    attachmentFolders: folders.filter((f) => {
      const current = normalizeFolder(f);
      return current === null || !isInside(current, folder);
    }),
  };
}

/** The attachment filed into a folder, or into the root (no `folder`) for null. */
export function withFolder(attachment: InfoAttachment, folder: string | null): InfoAttachment {
  if (folder !== null) return { ...attachment, folder };
  const { folder: _dropped, ...rest } = attachment;
  return rest as InfoAttachment;
}

/** A copy of the list with the entry at `from` taken out and put back at `to`. */
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const out = [...list];
  if (from < 0 || from >= out.length || to < 0 || to >= out.length || from === to) return out;
  const [item] = out.splice(from, 1);
  out.splice(to, 0, item);
  return out;
}

/**
 * Reorders one group inside the whole list: the group's entries are moved among themselves and
 * written back into the positions the group held, so other groups keep theirs.
 */
export function moveWithinGroup<T>(list: readonly T[], groupIndices: readonly number[], from: number, to: number): T[] {
  const reordered = moveItem(
    groupIndices.map((i) => list[i]),
    from,
    to,
  );
  const out = [...list];
  groupIndices.forEach((pos, k) => {
    out[pos] = reordered[k];
  });
  return out;
}

/** A drag's index text as a position of a list of `length` entries, or null when it is not one. */
export function readDragIndex(text: string | undefined, length: number): number | null {
  if (typeof text !== 'string' || !/^\d+$/.test(text.trim())) return null;
  const n = Number(text.trim());
  return n < length ? n : null;
}
