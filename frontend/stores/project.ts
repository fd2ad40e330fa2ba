// The one open project. Every change goes through an action here, which marks the project dirty
// and stamps meta.updatedAt (raising `revision`, which the undo history watches).
// Actions never change a scene, layout or snapshot object in place: they put a changed copy in its
// place, so an object that is still there is unchanged. The undo history relies on this to share
// unchanged scenes between its steps. Actions read through toRaw: the scans of a large tour would
// otherwise make and track a proxy for every hotspot they pass.
import { defineStore } from 'pinia';
import { computed, ref, toRaw } from 'vue';
import { translate } from '../i18n';
import { collectAssetUsage as scanAssetUsage } from '../project/assetUsage';
import {
  DEFAULT_SETTINGS,
  DEFAULT_SKIN,
  LEGACY_FLOOR_NAME,
  PROJECT_FILE_VERSION,
  STUDIO_VERSION,
  getPanoEdit,
  jsonCopy,
  normalizeLabelHotspot,
} from '../project/document';
import { ProjectDocumentRefused, readProjectDocument } from '../project/documentReader';
import { newDateVariantId, newFloorPlanId, newHotspotId, newSceneId, newSnapshotId, uid } from '../project/ids';
import type {
  AssetInfo,
  AssetUsage,
  DateVariant,
  EditorPrefs,
  FloorPlanRecord,
  Hotspot,
  LayoutWidget,
  MobileSkinLayout,
  PanoEdit,
  ProjectFile,
  ProjectMeta,
  Region,
  Scene,
  SkinLayout,
  SkinTheme,
  Snapshot,
  TourSettings,
} from '../project/types';

const t = translate;

const nowIso = (): string => new Date().toISOString();

function newMeta(): ProjectMeta {
  const now = nowIso();
  return { id: uid(), name: t('tour.defaultName'), createdAt: now, updatedAt: now, studioVersion: STUDIO_VERSION };
}

/** The whole state of the store that a document gives, ready to be assigned. */
export interface PreparedDocument {
  meta: ProjectMeta;
  scenes: Scene[];
  settings: TourSettings;
  skin: SkinTheme;
  skinLayout: SkinLayout;
  mobileSkinLayout: MobileSkinLayout | null;
  snapshots: Snapshot[];
  editorPrefs: EditorPrefs;
}

const initialEditorPrefs = (): EditorPrefs => ({ snapAngle: 0, autoplayPreview: false });

/** Input of addScene: any part of a scene. */
export type SceneInput = Partial<Scene>;

function wrapAngle(deg: number): number {
  return (deg + 5) % 360;
}

function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

/** The ids the caller listed, in that order, then every item it did not list, in its old order. */
function reorderKeeping<T extends { id: string }>(items: T[], ids: string[]): T[] {
  const byId = new Map(items.map((x) => [x.id, x]));
  const out: T[] = [];
  const taken = new Set<string>();
  for (const id of ids) {
    const item = byId.get(id);
    if (item && !taken.has(id)) {
      out.push(item);
      taken.add(id);
    }
  }
  for (const item of items) if (!taken.has(item.id)) out.push(item);
  return out;
}

// The scenes that a scene's navigation hotspots lead to, per scene object: a scene object is never
// changed, so the answer holds while it exists, and a rename asks it of every scene.
const navTargets = new WeakMap<Scene, Set<string>>();

function linksTo(scene: Scene, sceneId: string): boolean {
  let targets = navTargets.get(scene);
  if (!targets) {
    targets = new Set();
    if (Array.isArray(scene.hotspots)) for (const h of scene.hotspots) if (h.type === 'nav') targets.add(h.targetSceneId as string);
    navTargets.set(scene, targets);
  }
  return targets.has(sceneId);
}

export const useProjectStore = defineStore('project', () => {
  const meta = ref<ProjectMeta>(newMeta());
  const scenes = ref<Scene[]>([]);
  const settings = ref<TourSettings>({ ...DEFAULT_SETTINGS });
  const skin = ref<SkinTheme>({ ...DEFAULT_SKIN });
  const skinLayout = ref<SkinLayout>({});
  const mobileSkinLayout = ref<MobileSkinLayout | null>(null);
  const snapshots = ref<Snapshot[]>([]);
  const editorPrefs = ref<EditorPrefs>(initialEditorPrefs());
  const dirty = ref(false);
  // Raised by every change and whenever the document is replaced: a save compares it with the
  // value it started from to tell whether the editor still holds what was written.
  const revision = ref(0);
  // Raised only when the document is replaced (a new project, an opened file).
  const generation = ref(0);

  // Every change of the scene list raises the revision; counting the raw list then tracks one value
  // instead of every scene.
  const rawScenes = (): Scene[] => toRaw(scenes.value);
  const sceneCount = computed(() => scenes.value.length);
  const hotspotCount = computed(() => {
    void revision.value;
    return rawScenes().reduce((n, s) => n + (Array.isArray(s.hotspots) ? s.hotspots.length : 0), 0);
  });

  function markDirty(): void {
    dirty.value = true;
    revision.value++;
    meta.value.updatedAt = nowIso();
  }

  function markSaved(): void {
    dirty.value = false;
  }

  const sceneIndex = (id: string) => rawScenes().findIndex((s) => s.id === id);

  function replaceScene(i: number, scene: Scene): void {
    scenes.value[i] = scene;
  }

  function withHotspots(sceneId: string, fn: (list: Hotspot[], scene: Scene, i: number) => boolean | void): void {
    const i = sceneIndex(sceneId);
    if (i < 0) return;
    const scene = rawScenes()[i];
    if (!Array.isArray(scene.hotspots)) return;
    const list = [...scene.hotspots];
    if (fn(list, scene, i) === false) return;
    replaceScene(i, { ...scene, hotspots: list });
    markDirty();
  }

  // ---- scenes ----

  function addScene(input: SceneInput = {}): Scene {
    const scene: Scene = {
      id: input.id ?? newSceneId(),
      title: input.title ?? t('scene.defaultTitle', { n: scenes.value.length + 1 }),
      initialView: input.initialView ?? { hlookat: 0, vlookat: 0, fov: 75 },
      hotspots: input.hotspots ?? [],
    };
    for (const key of ['source', 'thumbnail', 'mapPosition', 'floorPlanId', 'mapHeading', 'data'] as const) {
      if (input[key] !== undefined) (scene as Record<string, unknown>)[key] = input[key];
    }
    scenes.value.push(scene);
    if (!settings.value.startScene) settings.value = { ...settings.value, startScene: scene.id };
    markDirty();
    return scenes.value[scenes.value.length - 1];
  }

  function removeScene(id: string): void {
    const i = sceneIndex(id);
    if (i < 0) return;
    const remaining = rawScenes().filter((s) => s.id !== id);
    let cleared = 0;
    scenes.value = remaining.map((s) => {
      if (!linksTo(s, id)) return s;
      return {
        ...s,
        hotspots: s.hotspots.map((h) => {
          if (h.type !== 'nav' || h.targetSceneId !== id) return h;
          cleared++;
          return { ...h, targetSceneId: '' };
        }),
      };
    });
    if (settings.value.startScene === id) {
      const next = { ...settings.value };
      if (remaining.length > 0) next.startScene = remaining[0].id;
      else delete next.startScene;
      settings.value = next;
    }
    if (cleared > 0) console.info(`[studio] Cleared ${cleared} dangling nav reference(s) to removed scene "${id}"`);
    markDirty();
  }

  /** Scenes the caller did not list keep their old order at the end; none is dropped. */
  function reorderScenes(ids: string[]): void {
    scenes.value = reorderKeeping(rawScenes(), ids);
    markDirty();
  }

  function reassignFloors(entries: { id: string; floorPlanId?: string }[]): void {
    let changed = false;
    for (const e of entries) {
      const i = sceneIndex(e.id);
      if (i < 0 || rawScenes()[i].floorPlanId === e.floorPlanId) continue;
      const next: Scene = { ...rawScenes()[i] };
      if (e.floorPlanId === undefined) delete next.floorPlanId;
      else next.floorPlanId = e.floorPlanId;
      delete next.mapPosition;
      delete next.mapHeading;
      replaceScene(i, next);
      changed = true;
    }
    if (changed) markDirty();
  }

  function reorderFloorPlans(ids: string[]): void {
    const floors = settings.value.floorPlans;
    if (!floors || floors.length === 0) return;
    const first = floors[0].id;
    scenes.value = rawScenes().map((s) => (s.floorPlanId ? s : { ...s, floorPlanId: first }));
    settings.value = { ...settings.value, floorPlans: reorderKeeping(floors, ids) };
    markDirty();
  }

  function updateScene(id: string, patch: Partial<Scene>): void {
    const i = sceneIndex(id);
    if (i < 0) return;
    replaceScene(i, { ...rawScenes()[i], ...patch });
    if (typeof patch.title === 'string') {
      const title = patch.title;
      // Only the scenes that link here are replaced; the others stay the same objects.
      rawScenes().forEach((s, j) => {
        if (!linksTo(s, id)) return;
        replaceScene(j, { ...s, hotspots: s.hotspots.map((h) => (h.type === 'nav' && h.targetSceneId === id ? { ...h, title } : h)) });
      });
    }
    markDirty();
  }

  function getScene(id: string): Scene | undefined {
    const i = sceneIndex(id);
    return i < 0 ? undefined : scenes.value[i];
  }

  // ---- date variants ----

  function addDateVariant(sceneId: string, variant: Partial<DateVariant>): DateVariant {
    const i = sceneIndex(sceneId);
    if (i < 0) throw new Error('scene not found');
    const stored: DateVariant = { ...variant, id: variant.id ?? newDateVariantId() };
    const scene = rawScenes()[i];
    replaceScene(i, { ...scene, dateVariants: [...(scene.dateVariants ?? []), stored] });
    markDirty();
    return stored;
  }

  function updateDateVariant(sceneId: string, variantId: string, patch: Partial<DateVariant>): void {
    const i = sceneIndex(sceneId);
    if (i < 0) return;
    const list = rawScenes()[i].dateVariants ?? [];
    const j = list.findIndex((v) => v.id === variantId);
    if (j < 0) return;
    const next = [...list];
    next[j] = { ...list[j], ...patch };
    replaceScene(i, { ...rawScenes()[i], dateVariants: next });
    markDirty();
  }

  function removeDateVariant(sceneId: string, variantId: string): void {
    const i = sceneIndex(sceneId);
    if (i < 0) return;
    const scene = rawScenes()[i];
    replaceScene(i, { ...scene, dateVariants: (scene.dateVariants ?? []).filter((v) => v.id !== variantId) });
    markDirty();
  }

  // ---- hotspots ----

  function addHotspot(sceneId: string, hotspot: Hotspot): void {
    const i = sceneIndex(sceneId);
    if (i < 0) return;
    const scene = rawScenes()[i];
    replaceScene(i, { ...scene, hotspots: [...(Array.isArray(scene.hotspots) ? scene.hotspots : []), hotspot] });
    markDirty();
  }

  function removeHotspot(sceneId: string, hotspotId: string): void {
    withHotspots(sceneId, (list) => {
      const j = list.findIndex((h) => h.id === hotspotId);
      if (j >= 0) list.splice(j, 1);
    });
  }

  function updateHotspot(sceneId: string, hotspotId: string, patch: Partial<Hotspot>): void {
    withHotspots(sceneId, (list) => {
      const j = list.findIndex((h) => h.id === hotspotId);
      if (j < 0) return false;
      list[j] = { ...list[j], ...patch };
    });
  }

  function removeHotspots(sceneId: string, ids: string[]): number {
    let removed = 0;
    withHotspots(sceneId, (list) => {
      const drop = new Set(ids);
      const kept = list.filter((h) => !drop.has(h.id));
      removed = list.length - kept.length;
      if (removed === 0) return false;
      list.splice(0, list.length, ...kept);
    });
    return removed;
  }

  function duplicateHotspots(sceneId: string, ids: string[]): string[] {
    const made: string[] = [];
    withHotspots(sceneId, (list) => {
      const wanted = new Set(ids);
      for (const h of list.filter((x) => wanted.has(x.id))) {
        const copy = jsonCopy(h);
        copy.id = newHotspotId();
        copy.position = {
          ...copy.position,
          hlookat: wrapAngle(h.position?.hlookat ?? 0),
          vlookat: clamp((h.position?.vlookat ?? 0) + 5, -89, 89),
        };
        list.push(copy);
        made.push(copy.id);
      }
      if (made.length === 0) return false;
    });
    return made;
  }

  function copyHotspotsToScene(sourceId: string, ids: string[], targetId: string): number {
    const si = sceneIndex(sourceId);
    const src = si < 0 ? undefined : rawScenes()[si];
    const ti = sceneIndex(targetId);
    if (!src || !Array.isArray(src.hotspots) || ti < 0) return 0;
    const wanted = new Set(ids);
    const copies = src.hotspots.filter((h) => wanted.has(h.id)).map((h) => ({ ...jsonCopy(h), id: newHotspotId() }));
    if (copies.length === 0) return 0;
    const target = rawScenes()[ti];
    replaceScene(ti, { ...target, hotspots: [...(Array.isArray(target.hotspots) ? target.hotspots : []), ...copies] });
    markDirty();
    return copies.length;
  }

  function applyVisualToHotspots(sceneId: string, ids: string[], visual: Record<string, unknown>): void {
    withHotspots(sceneId, (list) => {
      const wanted = new Set(ids);
      let any = false;
      list.forEach((h, j) => {
        if (!wanted.has(h.id)) return;
        list[j] = { ...h, visual: { ...(h.visual ?? {}), ...visual } };
        any = true;
      });
      if (!any) return false;
    });
  }

  // ---- panorama edit and mosaics ----

  function setPanoEdit(i: number, pe: PanoEdit): void {
    const scene = rawScenes()[i];
    replaceScene(i, { ...scene, data: { ...(scene.data ?? {}), panoEdit: pe } });
    markDirty();
  }

  function updatePanoEdit(sceneId: string, patch: Partial<PanoEdit>): void {
    const i = sceneIndex(sceneId);
    if (i < 0) return;
    setPanoEdit(i, { ...getPanoEdit(rawScenes()[i].data), ...patch });
  }

  function addMosaic(sceneId: string, region: Region): void {
    const i = sceneIndex(sceneId);
    if (i < 0) return;
    const pe = getPanoEdit(rawScenes()[i].data);
    setPanoEdit(i, { ...pe, mosaics: [...pe.mosaics, region] });
  }

  function updateMosaic(sceneId: string, regionId: string, patch: Partial<Region>): void {
    const i = sceneIndex(sceneId);
    if (i < 0) return;
    const pe = getPanoEdit(rawScenes()[i].data);
    const j = pe.mosaics.findIndex((r) => r.id === regionId);
    if (j < 0) return;
    const mosaics = [...pe.mosaics];
    mosaics[j] = { ...mosaics[j], ...patch };
    setPanoEdit(i, { ...pe, mosaics });
  }

  function removeMosaic(sceneId: string, regionId: string): void {
    const i = sceneIndex(sceneId);
    if (i < 0) return;
    const pe = getPanoEdit(rawScenes()[i].data);
    setPanoEdit(i, { ...pe, mosaics: pe.mosaics.filter((r) => r.id !== regionId) });
  }

  // ---- skin and layouts ----

  function updateSkin(patch: Partial<SkinTheme>): void {
    skin.value = { ...skin.value, ...patch };
    markDirty();
  }

  function updateSkinLayout(patch: Partial<SkinLayout>): void {
    skinLayout.value = { ...skinLayout.value, ...patch };
    markDirty();
  }

  function addWidget(widget: LayoutWidget): void {
    skinLayout.value = { ...skinLayout.value, widgets: [...(skinLayout.value.widgets ?? []), widget] };
    markDirty();
  }

  function updateWidget(id: string, patch: Partial<LayoutWidget>): void {
    const widgets = (skinLayout.value.widgets ?? []).map((w) => (w.id === id ? { ...w, ...patch } : w));
    skinLayout.value = { ...skinLayout.value, widgets };
    markDirty();
  }

  function removeWidget(id: string): void {
    skinLayout.value = { ...skinLayout.value, widgets: (skinLayout.value.widgets ?? []).filter((w) => w.id !== id) };
    markDirty();
  }

  const emptyMobileLayout = (): MobileSkinLayout => ({ portrait: {}, landscape: {}, landscapeSameAsPortrait: false });

  function initMobileSkinLayout(): void {
    if (mobileSkinLayout.value) return;
    mobileSkinLayout.value = emptyMobileLayout();
    markDirty();
  }

  function updateMobileOrientationLayout(orientation: 'portrait' | 'landscape', patch: Record<string, unknown>): void {
    const base = mobileSkinLayout.value ?? emptyMobileLayout();
    mobileSkinLayout.value = { ...base, [orientation]: { ...(base[orientation] ?? {}), ...patch } };
    markDirty();
  }

  function setMobileLandscapeSameAsPortrait(value: boolean): void {
    mobileSkinLayout.value = { ...(mobileSkinLayout.value ?? emptyMobileLayout()), landscapeSameAsPortrait: value };
    markDirty();
  }

  function clearMobileSkinLayout(): void {
    mobileSkinLayout.value = null;
    markDirty();
  }

  function applySkinFromPreset(preset: SkinTheme): void {
    skin.value = { ...preset };
    markDirty();
  }

  // ---- snapshots ----

  function createSnapshot(name: string, description?: string): Snapshot {
    const trimmed = (name ?? '').trim();
    const snap: Snapshot = {
      id: newSnapshotId(),
      name: trimmed !== '' ? trimmed : `Snapshot ${snapshots.value.length + 1}`,
      createdAt: nowIso(),
      data: jsonCopy({
        scenes: rawScenes(),
        settings: settings.value,
        skin: skin.value,
        skinLayout: skinLayout.value,
      }),
    };
    if (description !== undefined) snap.description = description;
    snapshots.value = [...snapshots.value, snap];
    markDirty();
    return snap;
  }

  function removeSnapshot(id: string): void {
    snapshots.value = snapshots.value.filter((s) => s.id !== id);
    markDirty();
  }

  function renameSnapshot(id: string, name: string): void {
    const trimmed = (name ?? '').trim();
    if (trimmed !== '') snapshots.value = snapshots.value.map((s) => (s.id === id ? { ...s, name: trimmed } : s));
    markDirty();
  }

  function applySnapshot(id: string): void {
    const snap = snapshots.value.find((s) => s.id === id);
    if (!snap) return;
    const data = jsonCopy(snap.data);
    scenes.value = data.scenes;
    settings.value = data.settings;
    skin.value = data.skin;
    skinLayout.value = data.skinLayout ?? {};
    markDirty();
  }

  // ---- settings, meta, floors ----

  function updateSettings(patch: Partial<TourSettings>): void {
    settings.value = { ...settings.value, ...patch };
    markDirty();
  }

  function updateMeta(patch: Partial<ProjectMeta>): void {
    Object.assign(meta.value, patch);
    markDirty();
  }

  /**
   * An untouched project still named by the interface's default takes the default of the language
   * now shown: the name was never the user's, so this is no edit and leaves the project clean.
   */
  function relabelUntitled(previousDefault: string): boolean {
    if (dirty.value || meta.value.name !== previousDefault) return false;
    meta.value = { ...meta.value, name: t('tour.defaultName') };
    return true;
  }

  function addFloorPlan(name: string, image?: string): FloorPlanRecord {
    const fp: FloorPlanRecord = { id: newFloorPlanId(), name };
    if (image !== undefined) fp.image = image;
    const next: TourSettings = { ...settings.value, floorPlans: [...(settings.value.floorPlans ?? []), fp] };
    if (!next.activeFloorPlanId) next.activeFloorPlanId = fp.id;
    settings.value = next;
    markDirty();
    return fp;
  }

  function updateFloorPlan(id: string, patch: Partial<FloorPlanRecord>): void {
    const floors = settings.value.floorPlans;
    if (!floors || !floors.some((f) => f.id === id)) return;
    settings.value = { ...settings.value, floorPlans: floors.map((f) => (f.id === id ? { ...f, ...patch } : f)) };
    markDirty();
  }

  function removeFloorPlan(id: string): void {
    const floors = settings.value.floorPlans;
    if (!floors) return;
    scenes.value = rawScenes().map((s) => {
      if (s.floorPlanId !== id) return s;
      const next = { ...s };
      delete next.floorPlanId;
      delete next.mapPosition;
      delete next.mapHeading;
      return next;
    });
    const remaining = floors.filter((f) => f.id !== id);
    const next: TourSettings = { ...settings.value };
    if (remaining.length > 0) next.floorPlans = remaining;
    else delete next.floorPlans;
    if (next.activeFloorPlanId === id) {
      if (remaining.length > 0) next.activeFloorPlanId = remaining[0].id;
      else delete next.activeFloorPlanId;
    }
    settings.value = next;
    markDirty();
  }

  function setActiveFloorPlan(id: string): void {
    settings.value = { ...settings.value, activeFloorPlanId: id };
    markDirty();
  }

  function collectAssetUsage(): Map<string, AssetUsage[]> {
    return scanAssetUsage({
      scenes: scenes.value,
      settings: settings.value,
      skinLayout: skinLayout.value,
      mobileSkinLayout: mobileSkinLayout.value,
      snapshots: snapshots.value,
    });
  }

  // ---- documents ----

  function documentBase(): ProjectFile {
    return {
      version: PROJECT_FILE_VERSION,
      meta: { ...meta.value },
      tour: { scenes: scenes.value, settings: { ...settings.value } },
      skin: { ...skin.value },
      skinLayout: skinLayout.value,
      mobileSkinLayout: mobileSkinLayout.value,
      snapshots: snapshots.value,
      editor: { ...editorPrefs.value },
    };
  }

  /**
   * The document for saving: updatedAt is the time of serialisation; the store keeps its own.
   * `assets` describes the files saved beside it.
   */
  function toFileJson(assets?: AssetInfo[]): string {
    const doc = documentBase();
    doc.meta.updatedAt = nowIso();
    doc.mobileSkinLayout = mobileSkinLayout.value ?? null;
    if (assets) doc.assets = assets;
    return JSON.stringify(doc, null, 2);
  }

  /** The document for the undo history: an object, deep-copied where it can be large. */
  function toFile(): ProjectFile {
    const doc = documentBase();
    doc.tour.scenes = jsonCopy(scenes.value);
    doc.skinLayout = jsonCopy(skinLayout.value);
    doc.mobileSkinLayout = mobileSkinLayout.value ? jsonCopy(mobileSkinLayout.value) : undefined;
    doc.snapshots = jsonCopy(snapshots.value);
    return doc;
  }

  /**
   * The document as the store holds it, neither copied nor wrapped in proxies: for the undo
   * history, which copies what it keeps. Nothing of it may be changed.
   */
  function documentParts(): ProjectFile {
    return {
      version: PROJECT_FILE_VERSION,
      meta: toRaw(meta.value),
      tour: { scenes: rawScenes(), settings: toRaw(settings.value) },
      skin: toRaw(skin.value),
      skinLayout: toRaw(skinLayout.value),
      mobileSkinLayout: mobileSkinLayout.value ? toRaw(mobileSkinLayout.value) : undefined,
      snapshots: toRaw(snapshots.value),
      editor: toRaw(editorPrefs.value),
    };
  }

  /**
   * Replaces the project by a document. The document is read through the document reader first
   * (entries that cannot be records left out) and everything is built before anything is assigned,
   * so a document that is refused (no project, wrong version, no scene list) leaves the project as
   * it was.
   */
  function loadFile(input: unknown): void {
    const read = readProjectDocument(input);
    if (!read.ok) throw new ProjectDocumentRefused(read.refusal);
    applyPrepared(prepareDocument(read.doc));
  }

  /**
   * The project a read document gives, built without touching the store: every step of loading
   * that can fail runs here, so an opener calls it before it lets go of the open project.
   */
  function prepareDocument(doc: ProjectFile): PreparedDocument {
    const tour = doc.tour;
    let nextScenes: Scene[] = tour.scenes.map((s) => {
      const copy: Scene = { ...s };
      if (Array.isArray(s.hotspots)) copy.hotspots = s.hotspots.map(normalizeLabelHotspot);
      return copy;
    });
    const nextSettings: TourSettings = { ...DEFAULT_SETTINGS, ...(tour.settings ?? {}) };
    const legacyFloor = nextSettings.floorPlan;
    if (typeof legacyFloor === 'string' && legacyFloor !== '' && !(Array.isArray(nextSettings.floorPlans) && nextSettings.floorPlans.length > 0)) {
      const floor: FloorPlanRecord = { id: newFloorPlanId(), name: LEGACY_FLOOR_NAME, image: legacyFloor };
      nextSettings.floorPlans = [floor];
      nextSettings.activeFloorPlanId = floor.id;
      delete nextSettings.floorPlan;
      nextScenes = nextScenes.map((s) => (s.mapPosition && !s.floorPlanId ? { ...s, floorPlanId: floor.id } : s));
    }
    return {
      meta: { ...(doc.meta ?? {}) } as ProjectMeta,
      scenes: nextScenes,
      settings: nextSettings,
      skin: { ...DEFAULT_SKIN, ...(doc.skin ?? {}) },
      skinLayout: doc.skinLayout ?? {},
      mobileSkinLayout: doc.mobileSkinLayout ?? null,
      snapshots: doc.snapshots ?? [],
      editorPrefs: doc.editor ?? {},
    };
  }

  /** Puts a prepared document in place of the project: assignments only, nothing that can fail. */
  function applyPrepared(next: PreparedDocument): void {
    meta.value = next.meta;
    scenes.value = next.scenes;
    settings.value = next.settings;
    skin.value = next.skin;
    skinLayout.value = next.skinLayout;
    mobileSkinLayout.value = next.mobileSkinLayout;
    snapshots.value = next.snapshots;
    editorPrefs.value = next.editorPrefs;
    replaced();
    markSaved();
  }

  /**
   * Puts a document of the undo history back. A part that is the very object shown stays, so the
   * lists, the dock and the canvas repaint only what the step changes. Unlike loadFile it neither
   * normalises (a step holds what this store held) nor counts as a new document. Everything is read
   * before anything is assigned, so a broken document leaves the project as it was.
   */
  function restoreDocument(doc: ProjectFile): void {
    const nextScenes = doc.tour.scenes;
    const nextSettings = doc.tour.settings;
    if (!Array.isArray(nextScenes) || !nextSettings) throw new Error('Invalid project document: the tour or its scene list is missing');
    const shown = rawScenes();
    if (shown.length !== nextScenes.length) scenes.value = nextScenes;
    else for (let i = 0; i < shown.length; i++) if (shown[i] !== nextScenes[i]) replaceScene(i, nextScenes[i]);
    const assign = <T>(target: { value: T }, next: T) => {
      if (toRaw(target.value) !== next) target.value = next;
    };
    assign(meta, doc.meta);
    assign(settings, nextSettings);
    assign(skin, doc.skin);
    assign(skinLayout, doc.skinLayout ?? {});
    assign(mobileSkinLayout, doc.mobileSkinLayout ?? null);
    assign(snapshots, doc.snapshots ?? []);
    assign(editorPrefs, doc.editor ?? {});
    markDirty();
  }

  function replaced(): void {
    generation.value++;
    revision.value++;
  }

  function reset(): void {
    meta.value = newMeta();
    scenes.value = [];
    settings.value = { ...DEFAULT_SETTINGS };
    skin.value = { ...DEFAULT_SKIN };
    skinLayout.value = {};
    mobileSkinLayout.value = null;
    snapshots.value = [];
    editorPrefs.value = initialEditorPrefs();
    replaced();
    dirty.value = false;
  }

  return {
    meta,
    revision,
    generation,
    scenes,
    settings,
    skin,
    skinLayout,
    mobileSkinLayout,
    snapshots,
    editorPrefs,
    dirty,
    sceneCount,
    hotspotCount,
    addScene,
    removeScene,
    reorderScenes,
    reassignFloors,
    reorderFloorPlans,
    updateScene,
    getScene,
    addDateVariant,
    updateDateVariant,
    removeDateVariant,
    addHotspot,
    removeHotspot,
    updateHotspot,
    updatePanoEdit,
    addMosaic,
    updateMosaic,
    removeMosaic,
    removeHotspots,
    duplicateHotspots,
    copyHotspotsToScene,
    applyVisualToHotspots,
    updateSkin,
    updateSkinLayout,
    addWidget,
    updateWidget,
    removeWidget,
    initMobileSkinLayout,
    updateMobileOrientationLayout,
    setMobileLandscapeSameAsPortrait,
    clearMobileSkinLayout,
    applySkinFromPreset,
    createSnapshot,
    removeSnapshot,
    renameSnapshot,
    applySnapshot,
    updateSettings,
    updateMeta,
    relabelUntitled,
    addFloorPlan,
    updateFloorPlan,
    removeFloorPlan,
    setActiveFloorPlan,
    collectAssetUsage,
    toFile,
    documentParts,
    toFileJson,
    loadFile,
    prepareDocument,
    applyPrepared,
    restoreDocument,
    reset,
    markDirty,
    markSaved,
  };
});
