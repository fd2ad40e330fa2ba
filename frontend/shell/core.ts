// The frame's view of the project core (project, history, selection, clipboard, recent projects,
// panorama import). The core's stores are found by their exported names, so the frame works
// before and after they land without edits here; missing pieces fall back to inert stand-ins.
import { defineStore } from 'pinia';
import { computed, ref } from 'vue';
import { useProjectStore } from '../stores/project';

export interface HotspotLike {
  id: string;
  type?: string;
  [key: string]: unknown;
}

export interface SceneLike {
  id: string;
  title?: string;
  hotspots?: HotspotLike[];
  [key: string]: unknown;
}

/** What the frame reads of the project store; both the early and the full store satisfy it. */
export interface ProjectLike {
  meta?: { name?: string };
  name?: string;
  dirty?: boolean;
  isDirty?: boolean;
  scenes?: SceneLike[];
  removeScene?(id: string): void;
  removeHotspot?(sceneId: string, hotspotId: string): void;
}

export interface HistoryLike {
  canUndo: boolean;
  canRedo: boolean;
  undo(): void;
  redo(): void;
  init?(): void;
  reset?(): void;
}

export interface SelectionLike {
  type: string | null;
  sceneId: string | null;
  hotspotId: string | null;
  selectScene(id: string): void;
  selectHotspot?(id: string): void;
  clear(): void;
}

export interface ClipboardLike {
  hotspot: HotspotLike | null;
  copyHotspot(hotspot: HotspotLike): void;
  pasteHotspotInto(sceneId: string): void;
}

export interface RecentProject {
  path: string;
  name: string;
  lastOpenedAt: string;
  thumbnailDataUrl?: string;
}

export interface ImportResult {
  sceneIds: string[];
  skipped: string[];
  failed: Array<{ name: string; reason: string }>;
}

type Module = Record<string, unknown>;
const coreModules = import.meta.glob<Module>(
  [
    '../stores/*.ts',
    '!../stores/*.test.ts',
    '!../stores/{ui,layout,splitView,progress,toast,theme,topbarStyle,project}.ts',
    './project/*.ts',
    '!./project/*.test.ts',
  ],
  { eager: true },
);

function findExport<T>(name: string): T | undefined {
  for (const mod of Object.values(coreModules)) {
    if (mod && typeof mod === 'object' && name in mod) return mod[name] as T;
  }
  return undefined;
}

export function useProject(): ProjectLike {
  return useProjectStore() as unknown as ProjectLike;
}

export function projectName(p: ProjectLike): string {
  return p.meta?.name ?? p.name ?? '';
}

export function projectDirty(p: ProjectLike): boolean {
  return Boolean(p.dirty ?? p.isDirty);
}

export function projectScenes(p: ProjectLike): SceneLike[] {
  return Array.isArray(p.scenes) ? p.scenes : [];
}

export function hotspotTotal(p: ProjectLike): number {
  return projectScenes(p).reduce((n, s) => n + (Array.isArray(s.hotspots) ? s.hotspots.length : 0), 0);
}

const useInertHistory = defineStore('shellHistoryStandIn', () => ({
  canUndo: computed(() => false),
  canRedo: computed(() => false),
  undo: () => {},
  redo: () => {},
  init: () => {},
  reset: () => {},
}));

const useLocalSelection = defineStore('shellSelectionStandIn', () => {
  const type = ref<string | null>(null);
  const sceneId = ref<string | null>(null);
  const hotspotId = ref<string | null>(null);
  return {
    type,
    sceneId,
    hotspotId,
    selectScene(id: string) {
      type.value = 'scene';
      sceneId.value = id;
      hotspotId.value = null;
    },
    selectHotspot(id: string) {
      type.value = 'hotspot';
      hotspotId.value = id;
    },
    clear() {
      type.value = null;
      sceneId.value = null;
      hotspotId.value = null;
    },
  };
});

const useLocalClipboard = defineStore('shellClipboardStandIn', () => ({
  hotspot: ref<HotspotLike | null>(null),
  copyHotspot: () => {},
  pasteHotspotInto: () => {},
}));

export function useHistory(): HistoryLike {
  const use = findExport<() => HistoryLike>('useHistoryStore');
  return use ? use() : (useInertHistory() as unknown as HistoryLike);
}

export function useSelection(): SelectionLike {
  const use = findExport<() => SelectionLike>('useSelectionStore');
  return use ? use() : (useLocalSelection() as unknown as SelectionLike);
}

export function useClipboard(): ClipboardLike {
  const use = findExport<() => ClipboardLike>('useClipboardStore');
  return use ? use() : (useLocalClipboard() as unknown as ClipboardLike);
}

/** The selected scene and hotspot records, null when the selection names nothing that exists. */
export function currentScene(p: ProjectLike, sel: SelectionLike): SceneLike | null {
  if (!sel.sceneId) return null;
  return projectScenes(p).find((s) => s.id === sel.sceneId) ?? null;
}

export function currentHotspot(p: ProjectLike, sel: SelectionLike): HotspotLike | null {
  const scene = currentScene(p, sel);
  if (!scene || !sel.hotspotId || !Array.isArray(scene.hotspots)) return null;
  return scene.hotspots.find((h) => h.id === sel.hotspotId) ?? null;
}

type ImportFn = (files: File[], onProgress?: (current: number, total: number, name: string) => void) => Promise<ImportResult>;

export function panoramaImporter(): ImportFn | undefined {
  return findExport<ImportFn>('importPanoramaFiles');
}

/** Recent projects whose files still exist, else the whole list, else nothing. */
export async function loadRecentProjects(): Promise<RecentProject[]> {
  const prune = findExport<() => Promise<RecentProject[]>>('pruneMissingRecentProjects');
  const list = findExport<() => Promise<RecentProject[]>>('listRecentProjects');
  try {
    if (prune) return await prune();
  } catch (err) {
    console.warn('[recentProjects] prune failed:', err);
  }
  try {
    if (list) return await list();
  } catch (err) {
    console.warn('[recentProjects] list failed:', err);
  }
  return [];
}

export async function removeRecentProject(path: string): Promise<void> {
  const remove = findExport<(p: string) => Promise<unknown>>('removeRecentProject');
  if (remove) await remove(path);
}

/** The current project file of the open project, when the core tells it. */
export function currentFilePath(): string | null {
  const get = findExport<() => string | null | undefined>('getCurrentFilePath');
  return get ? (get() ?? null) : null;
}
