import { translate } from '../i18n';
import { useUiStateStore } from '../stores/ui';
import { useShellCommands } from './commands';
import {
  currentHotspot,
  currentScene,
  projectScenes,
  useClipboard,
  useHistory,
  useProject,
  useSelection,
} from './core';
import { hasSlotComponent } from './slots';
import { isEditableElement, isInsideDialog, routeShortcut, stepScene } from './shortcuts';

/** Installs the editor's global key handler on the window; returns the remover. */
export function useKeyboardShortcuts(): () => void {
  const history = useHistory();
  const selection = useSelection();
  const project = useProject();
  const clipboard = useClipboard();
  const ui = useUiStateStore();
  const commands = useShellCommands();

  function onKeyDown(e: KeyboardEvent): void {
    const scene = currentScene(project, selection);
    const hotspot = selection.type === 'hotspot' ? currentHotspot(project, selection) : null;
    const action = routeShortcut(e, {
      editable: isEditableElement(e.target),
      inDialog: ui.anyModalOpen || isInsideDialog(e.target),
      hotspotSelected: hotspot !== null && scene !== null,
      sceneSelected: scene !== null,
      selectionIsScene: selection.type === 'scene',
      clipboardHasHotspot: clipboard.hotspot !== null && clipboard.hotspot !== undefined,
      sceneCount: projectScenes(project).length,
    });
    if (!action) return;

    switch (action) {
      case 'saveAs':
      case 'save':
        e.preventDefault();
        void commands.runSave(action === 'saveAs');
        return;
      case 'export':
        e.preventDefault();
        // A flag without its dialog would hold the editing keys still with nothing on screen.
        if (hasSlotComponent('ExportDialog')) ui.exportDialogOpen = true;
        return;
      case 'undo':
        e.preventDefault();
        history.undo();
        return;
      case 'redo':
        e.preventDefault();
        history.redo();
        return;
      case 'newProject':
        e.preventDefault();
        void commands.onNew();
        return;
      case 'openProject':
        e.preventDefault();
        void commands.onOpen();
        return;
      case 'copyHotspot':
        e.preventDefault();
        if (hotspot) clipboard.copyHotspot(hotspot);
        return;
      case 'pasteHotspot':
        e.preventDefault();
        if (scene) clipboard.pasteHotspotInto(scene.id);
        return;
      case 'duplicateHotspot':
        e.preventDefault();
        if (hotspot && scene) {
          clipboard.copyHotspot(hotspot);
          clipboard.pasteHotspotInto(scene.id);
        }
        return;
      case 'deleteHotspot':
        e.preventDefault();
        if (hotspot && scene) {
          project.removeHotspot?.(scene.id, hotspot.id);
          selection.selectScene(scene.id);
        }
        return;
      case 'deleteScene': {
        if (!scene) return;
        const name = scene.title || scene.id;
        if (window.confirm(translate('shell.deleteSceneConfirm', { name }))) {
          e.preventDefault();
          project.removeScene?.(scene.id);
          selection.clear();
        }
        return;
      }
      case 'reselectScene':
        if (scene) selection.selectScene(scene.id);
        return;
      case 'clearSelection':
        selection.clear();
        return;
      case 'nextScene':
      case 'previousScene': {
        e.preventDefault();
        const ids = projectScenes(project).map((s) => s.id);
        const next = stepScene(ids, scene?.id ?? null, action === 'previousScene');
        if (next) selection.selectScene(next);
        return;
      }
    }
  }

  window.addEventListener('keydown', onKeyDown);
  return () => window.removeEventListener('keydown', onKeyDown);
}
