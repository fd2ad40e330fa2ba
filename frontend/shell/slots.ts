// The components of later editors that the frame mounts (panels, canvas, dialogs). Each is found by
// its file name anywhere in the editor's source folders, loaded on first use; while one does not
// exist, the frame shows a placeholder and disables the commands that would open it.
import { defineAsyncComponent, type Component } from 'vue';

export type SlotComponentName =
  | 'SceneList'
  | 'PropertyInspector'
  | 'ScenePropertiesPanel'
  | 'HotspotPropertiesPanel'
  | 'FloorPlanDock'
  | 'AssetManagementPanel'
  | 'PreviewCanvas'
  | 'ExportDialog'
  | 'TourPreview'
  | 'TemplatesDialog'
  | 'CsvImportDialog'
  | 'GuidedToursDialog'
  | 'SnapshotsDialog'
  | 'HotspotBulkDialog'
  | 'SettingsDialog'
  | 'SkinLayoutPreview'
  | 'MobileLayoutPreview';

type Loader = () => Promise<{ default: Component }>;

const loaders = import.meta.glob<{ default: Component }>([
  '../{shell,editor,export}/**/SceneList.vue',
  '../{shell,editor,export}/**/PropertyInspector.vue',
  '../{shell,editor,export}/**/ScenePropertiesPanel.vue',
  '../{shell,editor,export}/**/HotspotPropertiesPanel.vue',
  '../{shell,editor,export}/**/FloorPlanDock.vue',
  '../{shell,editor,export}/**/AssetManagementPanel.vue',
  '../{shell,editor,export}/**/PreviewCanvas.vue',
  '../{shell,editor,export}/**/ExportDialog.vue',
  '../{shell,editor,export}/**/TourPreview.vue',
  '../{shell,editor,export}/**/TemplatesDialog.vue',
  '../{shell,editor,export}/**/CsvImportDialog.vue',
  '../{shell,editor,export}/**/GuidedToursDialog.vue',
  '../{shell,editor,export}/**/SnapshotsDialog.vue',
  '../{shell,editor,export}/**/HotspotBulkDialog.vue',
  '../{shell,editor,export}/**/SettingsDialog.vue',
  '../{shell,editor,export}/**/SkinLayoutPreview.vue',
  '../{shell,editor,export}/**/MobileLayoutPreview.vue',
]);

const byName = new Map<string, Loader>();
for (const [path, loader] of Object.entries(loaders)) {
  const name = path.slice(path.lastIndexOf('/') + 1, -'.vue'.length);
  if (!byName.has(name)) byName.set(name, loader);
}

const cache = new Map<string, Component>();

export function hasSlotComponent(name: SlotComponentName): boolean {
  return byName.has(name);
}

/** The component for a slot, or null while no editor provides it. */
export function slotComponent(name: SlotComponentName): Component | null {
  const loader = byName.get(name);
  if (!loader) return null;
  let c = cache.get(name);
  if (!c) {
    c = defineAsyncComponent(loader);
    cache.set(name, c);
  }
  return c;
}

/** Functions of later editors that top-bar commands run; each one is set by the editor that owns it. */
export interface ShellHooks {
  previewInBrowser?: (language: 'ja' | 'en') => Promise<unknown>;
  /** Stops the preview server, which deletes its folders; never rejects. */
  stopPreviewServer?: () => Promise<void>;
}

export const shellHooks: ShellHooks = {};
