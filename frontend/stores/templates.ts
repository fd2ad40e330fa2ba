// Scene templates: named sets of scenes the user keeps across projects. One JSON file each in
// the application-data folder on the desktop; one local-storage entry in a browser.
import { defineStore } from 'pinia';
import { ref, shallowRef } from 'vue';
import { errorMessage, isDesktop } from '../host/bridge';
import { jsonCopy } from '../project/document';
import { templateFileStem } from '../project/fileName';
import { newHotspotId, newSceneId, newTemplateId } from '../project/ids';
import { fs, path, writeTextFileAtomic } from '../project/platform';
import type { Scene } from '../project/types';
import { useProjectStore } from './project';
import { useSelectionStore } from './selection';

export const STORE_KEY = 'trelluna360.templates';
export const TEMPLATE_DIR_NAME = 'templates';

export interface TourTemplate {
  id: string;
  name: string;
  description?: string;
  createdAt: string;
  updatedAt: string;
  scenes: Scene[];
}

async function templateDir(): Promise<string> {
  const dir = await path.join(await path.appDataDir(), TEMPLATE_DIR_NAME);
  await fs.mkdir(dir);
  return dir;
}

function readBrowserList(): TourTemplate[] {
  try {
    const raw = localStorage.getItem(STORE_KEY);
    const parsed: unknown = raw === null ? [] : JSON.parse(raw);
    return Array.isArray(parsed) ? (parsed as TourTemplate[]) : [];
  } catch {
    return [];
  }
}

const byUpdatedAt = (a: TourTemplate, b: TourTemplate) => {
  const x = a.updatedAt ?? '';
  const y = b.updatedAt ?? '';
  return x < y ? 1 : x > y ? -1 : 0;
};

export async function listTemplates(): Promise<TourTemplate[]> {
  if (!isDesktop) return readBrowserList();
  const dir = await templateDir();
  let entries;
  try {
    entries = await fs.readDir(dir);
  } catch (err) {
    console.warn('[templates] listTemplates failed:', err);
    return [];
  }
  const out: TourTemplate[] = [];
  for (const e of entries) {
    if (!e.isFile || !e.name.endsWith('.json')) continue;
    try {
      out.push(JSON.parse(await fs.readTextFile(await path.join(dir, e.name))) as TourTemplate);
    } catch (err) {
      console.warn('[templates] failed to read', e.name, err);
    }
  }
  return out.sort(byUpdatedAt);
}

export async function saveTemplate(
  input: { name: string; description?: string; scenes: Scene[] },
  existingId?: string,
): Promise<TourTemplate> {
  const now = new Date().toISOString();
  const name = (input.name ?? '').trim();
  const record: TourTemplate = {
    id: existingId ?? newTemplateId(),
    name: name !== '' ? name : 'Untitled',
    createdAt: now,
    updatedAt: now,
    scenes: jsonCopy(input.scenes),
  };
  if (input.description !== undefined) record.description = input.description;
  if (existingId !== undefined) {
    const stored = (await listTemplates()).find((t) => t.id === existingId);
    if (stored?.createdAt) record.createdAt = stored.createdAt;
  }
  if (isDesktop) {
    const file = await path.join(await templateDir(), `${templateFileStem(record.id)}.json`);
    await writeTextFileAtomic(file, JSON.stringify(record, null, 2));
  } else {
    const list = readBrowserList();
    const i = list.findIndex((t) => t.id === record.id);
    if (i >= 0) list[i] = record;
    else list.push(record);
    localStorage.setItem(STORE_KEY, JSON.stringify(list));
  }
  return record;
}

export async function deleteTemplate(id: string): Promise<void> {
  if (isDesktop) {
    try {
      await fs.remove(await path.join(await templateDir(), `${templateFileStem(id)}.json`));
    } catch (err) {
      console.warn('[templates] delete failed:', err);
    }
    return;
  }
  localStorage.setItem(STORE_KEY, JSON.stringify(readBrowserList().filter((t) => t.id !== id)));
}

export async function renameTemplate(id: string, name: string): Promise<void> {
  const found = (await listTemplates()).find((t) => t.id === id);
  if (!found) return;
  const trimmed = (name ?? '').trim();
  await saveTemplate({ name: trimmed !== '' ? trimmed : found.name, description: found.description, scenes: found.scenes }, id);
}

export const useTemplatesStore = defineStore('templates', () => {
  const templates = shallowRef<TourTemplate[]>([]);
  const loading = ref(false);
  const lastError = ref<string | null>(null);

  async function refresh(): Promise<void> {
    loading.value = true;
    lastError.value = null;
    try {
      templates.value = await listTemplates();
    } catch (err) {
      lastError.value = errorMessage(err);
    } finally {
      loading.value = false;
    }
  }

  async function saveFromScenes(name: string, scenes: Scene[], description?: string, existingId?: string): Promise<TourTemplate> {
    const saved = await saveTemplate({ name, description, scenes }, existingId);
    await refresh();
    return saved;
  }

  async function remove(id: string): Promise<void> {
    await deleteTemplate(id);
    await refresh();
  }

  async function rename(id: string, name: string): Promise<void> {
    await renameTemplate(id, name);
    await refresh();
  }

  function applyToProject(template: TourTemplate): { added: number; failed: number } {
    const project = useProjectStore();
    const idMap = new Map<string, string>();
    const addedIds: string[] = [];
    let failed = 0;
    for (const scene of template.scenes ?? []) {
      try {
        const newId = newSceneId();
        const copy = jsonCopy(scene);
        copy.id = newId;
        copy.hotspots = (copy.hotspots ?? []).map((h) => ({ ...h, id: newHotspotId() }));
        project.addScene(copy);
        idMap.set(scene.id, newId);
        addedIds.push(newId);
      } catch (err) {
        console.warn('[templates] failed to apply scene:', err);
        failed++;
      }
    }
    for (const id of addedIds) {
      for (const h of project.getScene(id)?.hotspots ?? []) {
        if (h.type !== 'nav') continue;
        const target = h.targetSceneId ? idMap.get(h.targetSceneId) : undefined;
        if (target !== undefined) project.updateHotspot(id, h.id, { targetSceneId: target });
        else if (h.targetSceneId) project.updateHotspot(id, h.id, { targetSceneId: '' });
      }
    }
    if (addedIds.length > 0) useSelectionStore().selectScene(addedIds[addedIds.length - 1]);
    return { added: addedIds.length, failed };
  }

  return { templates, loading, lastError, refresh, saveFromScenes, remove, rename, applyToProject };
});
