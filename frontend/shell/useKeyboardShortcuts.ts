import { translate } from '../i18n';
import { useClipboardStore } from '../stores/clipboard';
import { useHistoryStore } from '../stores/history';
import { useProjectStore } from '../stores/project';
import { useSelectionStore } from '../stores/selection';
import { useUiStateStore } from '../stores/ui';
import { useShellCommands } from './commands';
import { hasSlotComponent } from './slots';
import { isEditableElement, isInsideDialog, routeShortcut, stepScene } from './shortcuts';

/** Installs the editor's global key handler on the window; returns the remover. */
export function useKeyboardShortcuts(): () => void {
  const history = useHistoryStore();
  const selection = useSelectionStore();
  const project = useProjectStore();
  const clipboard = useClipboardStore();
  const ui = useUiStateStore();
  const commands = useShellCommands();

  function onKeyDown(e: KeyboardEvent): void {
    const scene = selection.currentScene;
    const hotspot = selection.type === 'hotspot' ? selection.currentHotspot : null;
    const action = routeShortcut(e, {
      editable: isEditableElement(e.target),
      inDialog: ui.anyModalOpen || isInsideDialog(e.target),
      hotspotSelected: hotspot !== null && scene !== null,
      sceneSelected: scene !== null,
      selectionIsScene: selection.type === 'scene',
      clipboardHasHotspot: clipboard.hasHotspot,
      sceneCount: project.sceneCount,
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
          project.removeHotspot(scene.id, hotspot.id);
          selection.selectScene(scene.id);
        }
        return;
      case 'deleteScene': {
        if (!scene) return;
        const name = scene.title || scene.id;
        if (window.confirm(translate('shell.deleteSceneConfirm', { name }))) {
          e.preventDefault();
          project.removeScene(scene.id);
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
        const ids = project.scenes.map((s) => s.id);
        const next = stepScene(ids, scene?.id ?? null, action === 'previousScene');
        if (next) selection.selectScene(next);
        return;
      }
    }
  }

  window.addEventListener('keydown', onKeyDown);
  return () => window.removeEventListener('keydown', onKeyDown);
}
