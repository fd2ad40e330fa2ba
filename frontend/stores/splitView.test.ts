import { beforeEach, describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { useSplitViewStore } from './splitView';
import { useSelectionStore } from './selection';

describe('split view store', () => {
  beforeEach(() => setActivePinia(createPinia()));

  it('each pane remembers its scene and activating a pane selects it again', () => {
    const split = useSplitViewStore();
    const selection = useSelectionStore();
    selection.selectScene('scene_x');
    split.setActivePane('B');
    expect(selection.sceneId).toBeNull(); // nothing recorded for B yet
    selection.selectScene('scene_y');
    split.setActivePane('A');
    expect(selection.sceneId).toBe('scene_x');
    split.setActivePane('B');
    expect(selection.sceneId).toBe('scene_y');
    expect(split.paneSceneIds).toEqual({ A: 'scene_x', B: 'scene_y' });
  });

  it('turning split view off keeps the panes and their scenes', () => {
    const split = useSplitViewStore();
    const selection = useSelectionStore();
    split.toggle();
    split.setDirection('vertical');
    split.setActivePane('B');
    selection.selectScene('scene_b');
    split.toggle();
    expect(split.enabled).toBe(false);
    expect(split.activePane).toBe('B');
    expect(split.paneSceneIds.B).toBe('scene_b');
    expect(split.direction).toBe('vertical');
  });
});
