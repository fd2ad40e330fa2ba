// Recent projects of the desktop editor: a JSON list, newest first, in the application-data folder.
// In a browser there is no list.
import { invoke, isDesktop } from '../host/bridge';
import { fs, path, writeTextFileAtomic } from '../project/platform';

export const STORE_FILE_NAME = 'recent-projects.json';
export const APP_DIR_NAME = 'trelluna360';
export const MAX_ENTRIES = 12;

export interface RecentProject {
  path: string;
  name: string;
  lastOpenedAt: string;
  thumbnailDataUrl?: string;
}

async function storeFile(): Promise<string> {
  const dir = await path.join(await path.appDataDir(), APP_DIR_NAME);
  await fs.mkdir(dir);
  return path.join(dir, STORE_FILE_NAME);
}

async function readList(): Promise<RecentProject[]> {
  try {
    const file = await storeFile();
    if (!(await fs.exists(file))) return [];
    const parsed: unknown = JSON.parse(await fs.readTextFile(file));
    return Array.isArray(parsed) ? (parsed as RecentProject[]) : [];
  } catch (err) {
    console.warn('[recentProjects] read failed:', err);
    return [];
  }
}

async function writeList(list: RecentProject[]): Promise<void> {
  await writeTextFileAtomic(await storeFile(), JSON.stringify(list, null, 2));
}

const byLastOpened = (a: RecentProject, b: RecentProject) => {
  const x = a.lastOpenedAt ?? '';
  const y = b.lastOpenedAt ?? '';
  return x < y ? 1 : x > y ? -1 : 0;
};

export async function listRecentProjects(): Promise<RecentProject[]> {
  if (!isDesktop) return [];
  return [...(await readList())].sort(byLastOpened);
}

export async function touchRecentProject(entry: { path: string; name: string; thumbnailDataUrl?: string }): Promise<void> {
  if (!isDesktop) return;
  const list = await readList();
  const old = list.find((r) => r.path === entry.path);
  const rest = list.filter((r) => r.path !== entry.path);
  const record: RecentProject = { path: entry.path, name: entry.name, lastOpenedAt: new Date().toISOString() };
  const thumb = entry.thumbnailDataUrl ?? old?.thumbnailDataUrl;
  if (thumb !== undefined) record.thumbnailDataUrl = thumb;
  await writeList([record, ...rest].slice(0, MAX_ENTRIES));
}

export async function removeRecentProject(p: string): Promise<void> {
  if (!isDesktop) return;
  const list = await readList();
  await writeList(list.filter((r) => r.path !== p));
}

export async function pruneMissingRecentProjects(): Promise<RecentProject[]> {
  if (!isDesktop) return [];
  const list = await readList();
  if (list.length === 0) return [];
  const exists = await Promise.all(
    list.map((r) =>
      invoke<boolean>('path_exists', { path: r.path }).catch((err) => {
        // A passing fault must never empty the list.
        console.warn('[recentProjects] path_exists failed:', err);
        return true;
      }),
    ),
  );
  const kept = list.filter((_, i) => exists[i]);
  if (kept.length !== list.length) await writeList(kept);
  return [...kept].sort(byLastOpened);
}
