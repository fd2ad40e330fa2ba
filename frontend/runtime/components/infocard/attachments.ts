import { TAG, type InfoAttachment } from '../types';
import { isOwnActiveFile } from '../../core/ownFiles';

export const PREVIEWABLE_IMAGE_EXTS = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'avif', 'bmp', 'svg'];

export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value < 10 ? value.toFixed(1) : value.toFixed(0)} ${units[unit]}`;
}

const collator = typeof Intl !== 'undefined' ? new Intl.Collator(undefined, { numeric: true }) : null;

export function compareNaturally(a: string, b: string): number {
  return collator ? collator.compare(a, b) : a < b ? -1 : a > b ? 1 : 0;
}

export interface AttachmentTreeNode {
  name: string;
  path: string;
  children: Map<string, AttachmentTreeNode>;
  childOrder: string[];
  attachments: InfoAttachment[];
}

export function createAttachmentTreeNode(name: string, path: string): AttachmentTreeNode {
  return { name, path, children: new Map(), childOrder: [], attachments: [] };
}

const segmentsOf = (path: string) =>
  String(path ?? '')
    .split('/')
    .map((s) => s.trim())
    .filter(Boolean);

function ensureFolder(root: AttachmentTreeNode, path: string): AttachmentTreeNode {
  let node = root;
  const done: string[] = [];
  for (const seg of segmentsOf(path)) {
    done.push(seg);
    let child = node.children.get(seg);
    if (!child) {
      child = createAttachmentTreeNode(seg, done.join('/'));
      node.children.set(seg, child);
    }
    node = child;
  }
  return node;
}

export function buildAttachmentTree(attachments: InfoAttachment[] = [], folderPaths: string[] = []): AttachmentTreeNode {
  const root = createAttachmentTreeNode('', '');
  for (const p of folderPaths) if (String(p ?? '').trim()) ensureFolder(root, p);
  for (const att of attachments) {
    const target = att.folder && att.folder.trim() ? ensureFolder(root, att.folder) : root;
    target.attachments.push(att);
  }
  const assign = (node: AttachmentTreeNode) => {
    const order: string[] = [];
    for (const p of folderPaths) {
      const segs = segmentsOf(p);
      if (!segs.length) continue;
      const parent = segs.slice(0, -1).join('/');
      const name = segs[segs.length - 1];
      if (parent === node.path && node.children.has(name) && !order.includes(name)) order.push(name);
    }
    const rest = [...node.children.keys()].filter((n) => !order.includes(n)).sort(compareNaturally);
    node.childOrder = [...order, ...rest];
    for (const child of node.children.values()) assign(child);
  };
  assign(root);
  return root;
}

export function countAttachmentsInTree(node: AttachmentTreeNode): number {
  let n = node.attachments.length;
  for (const child of node.children.values()) n += countAttachmentsInTree(child);
  return n;
}

export function isPreviewableAttachment(fileName: string): boolean {
  const name = String(fileName ?? '');
  const dot = name.lastIndexOf('.');
  if (dot < 0) return false;
  const ext = name.slice(dot + 1).toLowerCase();
  return ext === 'pdf' || PREVIEWABLE_IMAGE_EXTS.includes(ext);
}

/** File name of an image address: before the first ? or #, its last segment, else "image". */
export function fileNameFromUrl(url: string, fallback = 'image'): string {
  const clean = String(url ?? '').split(/[?#]/)[0];
  const last = clean.split('/').pop() ?? '';
  return last || fallback;
}

/**
 * Readies a download link. A page or drawing among the tour's own files is fetched and handed over
 * as plain bytes when clicked: with its address on the link, "open in new tab" would run it with
 * the tour's origin.
 */
export function applyDownloadLink(link: HTMLAnchorElement, source: string, fileName: string): void {
  link.onclick = null;
  link.onkeydown = null;
  link.removeAttribute('tabindex');
  link.removeAttribute('role');
  if (/^\s*javascript:/i.test(String(source ?? ''))) {
    link.removeAttribute('href');
    return;
  }
  link.download = fileName;
  link.target = '_blank';
  link.rel = 'noopener';
  if (!isOwnActiveFile(source)) {
    link.href = source;
    return;
  }
  link.removeAttribute('href');
  // Without an address the link takes the focus and the Enter key by itself no more.
  link.tabIndex = 0;
  link.setAttribute('role', 'link');
  link.onclick = (e) => {
    e.preventDefault();
    void downloadAsBytes(source, fileName);
  };
  link.onkeydown = (e) => {
    if (e.key === 'Enter') link.click();
  };
}

async function downloadAsBytes(source: string, fileName: string): Promise<void> {
  try {
    const response = await fetch(source);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const bytes = new Blob([await response.arrayBuffer()], { type: 'application/octet-stream' });
    const url = URL.createObjectURL(bytes);
    const a = document.createElement('a');
    a.href = url;
    a.download = fileName;
    a.click();
    setTimeout(() => URL.revokeObjectURL(url), 0);
  } catch (err) {
    console.warn(`${TAG} download failed:`, String(source), err);
  }
}
