// What the user is working on: the tour settings, the skin, one scene, or one hotspot of a scene.
import { defineStore } from 'pinia';
import { computed, ref } from 'vue';
import type { Hotspot, Scene } from '../project/types';
import { useProjectStore } from './project';

export type SelectionType = null | 'tour' | 'skin' | 'scene' | 'hotspot';

export const useSelectionStore = defineStore('selection', () => {
  const type = ref<SelectionType>(null);
  const sceneId = ref<string | null>(null);
  const hotspotId = ref<string | null>(null);

  const currentScene = computed<Scene | null>(() => {
    if (sceneId.value === null) return null;
    // A search of the raw list, rerun on every change (`revision`), instead of one through the
    // proxies, which tracks and wraps every scene before the selected one; the result is the
    // same proxy, so readers hear only of a change of the selected scene.
    const project = useProjectStore();
    void project.revision;
    return project.getScene(sceneId.value) ?? null;
  });
  const currentHotspot = computed<Hotspot | null>(() => {
    const scene = currentScene.value;
    if (!scene || hotspotId.value === null || !Array.isArray(scene.hotspots)) return null;
    return scene.hotspots.find((h) => h.id === hotspotId.value) ?? null;
  });

  function selectTour(): void {
    type.value = 'tour';
    hotspotId.value = null;
  }
  function selectSkin(): void {
    type.value = 'skin';
  }
  function selectScene(id: string): void {
    type.value = 'scene';
    sceneId.value = id;
    hotspotId.value = null;
  }
  function selectHotspot(id: string): void {
    type.value = 'hotspot';
    hotspotId.value = id;
    if (sceneId.value === null) {
      const owner = useProjectStore().scenes.find((s) => Array.isArray(s.hotspots) && s.hotspots.some((h) => h.id === id));
      sceneId.value = owner?.id ?? null;
    }
  }
  function clear(): void {
    type.value = null;
    sceneId.value = null;
    hotspotId.value = null;
  }

  return { type, sceneId, hotspotId, currentScene, currentHotspot, selectTour, selectSkin, selectScene, selectHotspot, clear };
});
