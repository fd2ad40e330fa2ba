import { beforeEach, describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { useUiStateStore } from './ui';

describe('UI state store', () => {
  beforeEach(() => setActivePinia(createPinia()));

  it('the unsaved-changes question is answered once, and a newer question cancels an older one', async () => {
    const ui = useUiStateStore();
    const answers: string[] = [];
    void ui.askUnsavedExit().then((a) => answers.push(`old:${a}`));
    const newer = ui.askUnsavedExit().then((a) => answers.push(`new:${a}`));
    expect(ui.unsavedExitDialogOpen).toBe(true);
    ui.resolveUnsavedExit('discard');
    ui.resolveUnsavedExit('save');
    await newer;
    await Promise.resolve();
    expect(answers).toEqual(['old:cancel', 'new:discard']);
    expect(ui.unsavedExitDialogOpen).toBe(false);
  });

  it('the floor-plan edit flags are two views of one mode', () => {
    const ui = useUiStateStore();
    ui.headingEditMode = true;
    expect([ui.floorPlanEditMode, ui.positionEditMode]).toEqual(['heading', false]);
    ui.positionEditMode = true;
    expect([ui.floorPlanEditMode, ui.headingEditMode]).toEqual(['position', false]);
    ui.positionEditMode = false;
    expect(ui.floorPlanEditMode).toBe('none');
  });

  it('any open modal dialog counts as open', () => {
    const ui = useUiStateStore();
    expect(ui.anyModalOpen).toBe(false);
    ui.projectSelectorOpen = true;
    expect(ui.anyModalOpen).toBe(true);
  });
});
