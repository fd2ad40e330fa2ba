// Per-top-bar command state and the menu model both top-bar styles draw.
import { computed, ref, type Component } from 'vue';
import { useI18n } from 'vue-i18n';
import {
  PhArrowClockwise,
  PhArrowCounterClockwise,
  PhArrowsClockwise,
  PhBookOpen,
  PhCamera,
  PhExport,
  PhFileCsv,
  PhFilePlus,
  PhFloppyDisk,
  PhFolderOpen,
  PhGear,
  PhGlobe,
  PhListBullets,
  PhMoon,
  PhPath,
  PhPlay,
  PhSquare,
  PhSquareSplitHorizontal,
  PhSquareSplitVertical,
  PhSquaresFour,
  PhSun,
} from '@phosphor-icons/vue';
import { setLocale, type Locale } from '../i18n';
import { useHistoryStore } from '../stores/history';
import { useProjectStore } from '../stores/project';
import { useThemeStore } from '../stores/theme';
import { useUiStateStore } from '../stores/ui';
import { useSplitViewStore } from '../stores/splitView';
import { useShellCommands } from './commands';
import { isDesktop, messageBox, openExternal } from './platform';
import { hasSlotComponent, type SlotComponentName } from './slots';
import { checkForUpdate, type UpdateInfo } from './updater';

export const USER_MANUAL_URLS: Readonly<Record<Locale, string>> = {
  ja: 'https://trelluna360.example/manual/ja/',
  en: 'https://trelluna360.example/manual/en/',
};

export interface MenuItem {
  kind: 'item';
  id: string;
  label: string;
  description?: string;
  shortcut?: string;
  icon?: Component;
  iconWeight?: 'regular' | 'fill';
  spin?: boolean;
  disabled: boolean;
  title?: string;
  active?: boolean;
  checked?: boolean;
  run: () => unknown;
}

export interface MenuSeparator {
  kind: 'separator';
}

export type MenuEntry = MenuItem | MenuSeparator;

export interface MenuDef {
  id: 'file' | 'edit' | 'view' | 'tour' | 'settings' | 'help';
  label: string;
  entries: MenuEntry[];
}

const SEP: MenuSeparator = { kind: 'separator' };

export function useTopBarActions() {
  const { t, locale } = useI18n();
  const ui = useUiStateStore();
  const split = useSplitViewStore();
  const theme = useThemeStore();
  const project = useProjectStore();
  const history = useHistoryStore();
  const cmd = useShellCommands();

  const showPreview = ref(false);
  const checkingUpdate = ref(false);
  const updateInfo = ref<UpdateInfo | null>(null);

  const dirtyMark = computed(() => (project.dirty ? ' *' : ''));
  const titleText = computed(() => project.meta.name + dirtyMark.value);
  const busy = cmd.busy;

  function notAvailable(tip: string): string {
    return `${tip} — ${t('topbar.notAvailable')}`;
  }

  /** A command that opens a later editor's dialog: disabled, with a tooltip, until it exists. */
  function dialogCommand(name: SlotComponentName, tip: string, open: () => void) {
    const available = hasSlotComponent(name);
    return { disabled: !available, title: available ? tip : notAvailable(tip), run: open };
  }

  function selectLocale(next: Locale): void {
    const untitled = t('tour.defaultName');
    setLocale(next);
    // The relabel is no step of its own: with nothing to undo, the history starts from the new name.
    if (!history.canUndo && project.relabelUntitled(untitled)) history.reset();
  }

  function onPreviewInApp(): void {
    if (!cmd.hasScenes()) {
      window.alert(t('topbar.noScenesPreview'));
      return;
    }
    showPreview.value = true;
  }

  function openUserManual(): void {
    const url = USER_MANUAL_URLS[locale.value === 'en' ? 'en' : 'ja'];
    void openExternal(url).catch((err) => console.error('[useTopBarActions] open manual failed:', err));
  }

  async function onCheckForUpdate(): Promise<void> {
    checkingUpdate.value = true;
    try {
      const info = await checkForUpdate();
      if (info) updateInfo.value = info;
      else await messageBox(t('updater.currentLatest'));
    } catch (err) {
      console.error('[useTopBarActions] onCheckForUpdate failed:', err);
      await messageBox(t('updater.checkFailed')).catch(() => {});
    } finally {
      checkingUpdate.value = false;
    }
  }

  const saveTip = computed(() => (cmd.hasCurrentFile() ? t('topbar.saveOverwrite') : t('topbar.save')));
  // A browser has no file to choose or overwrite: saving downloads the archive at once.
  const saveDesc = computed(() => {
    if (!isDesktop) return t('topbar.saveDownloadDesc');
    return cmd.hasCurrentFile() ? t('topbar.saveOverwriteDesc') : t('topbar.saveOverwriteNewDesc');
  });

  function item(def: Omit<MenuItem, 'kind'>): MenuItem {
    return { kind: 'item', ...def };
  }

  const commands = computed(() => {
    const exportAvailable = hasSlotComponent('ExportDialog');
    const previewAvailable = hasSlotComponent('TourPreview');
    return {
      new: item({ id: 'new', label: t('topbar.new'), shortcut: 'Ctrl+N', icon: PhFilePlus, disabled: busy.value, run: cmd.onNew }),
      open: item({ id: 'open', label: t('topbar.open'), shortcut: 'Ctrl+O', icon: PhFolderOpen, disabled: busy.value, run: cmd.onOpen }),
      save: item({
        id: 'save',
        label: saveTip.value,
        description: saveDesc.value,
        shortcut: 'Ctrl+S',
        icon: PhFloppyDisk,
        disabled: busy.value,
        run: cmd.onSave,
      }),
      saveAs: item({
        id: 'saveAs',
        label: t('topbar.saveAs'),
        description: t('topbar.saveAsDesc'),
        shortcut: 'Ctrl+⇧+S',
        icon: PhFloppyDisk,
        disabled: busy.value,
        run: cmd.onSaveAs,
      }),
      export: item({
        id: 'export',
        label: t('topbar.export'),
        icon: PhExport,
        disabled: busy.value || !exportAvailable,
        title: exportAvailable ? t('topbar.export') : notAvailable(t('topbar.export')),
        run: cmd.onExport,
      }),
      csvImport: item({
        id: 'csvImport',
        label: t('topbar.csvImport'),
        icon: PhFileCsv,
        ...dialogCommand('CsvImportDialog', t('topbar.csvImportTip'), () => (ui.csvImportDialogOpen = true)),
      }),
      undo: item({ id: 'undo', label: t('topbar.undo'), shortcut: 'Ctrl+Z', icon: PhArrowCounterClockwise, disabled: !history.canUndo, run: () => history.undo() }),
      redo: item({ id: 'redo', label: t('topbar.redo'), shortcut: 'Ctrl+Y', icon: PhArrowClockwise, disabled: !history.canRedo, run: () => history.redo() }),
      hotspotBulk: item({
        id: 'hotspotBulk',
        label: t('topbar.hotspotBulk'),
        description: t('topbar.hotspotBulkTip'),
        icon: PhListBullets,
        ...dialogCommand('HotspotBulkDialog', t('topbar.hotspotBulkTip'), () => (ui.hotspotBulkDialogOpen = true)),
      }),
      splitSingle: item({
        id: 'splitSingle',
        label: t('topbar.splitSingle'),
        icon: PhSquare,
        iconWeight: !split.enabled ? 'fill' : 'regular',
        active: !split.enabled,
        disabled: false,
        run: cmd.onSplitSingle,
      }),
      splitHorizontal: item({
        id: 'splitHorizontal',
        label: t('topbar.splitHorizontal'),
        icon: PhSquareSplitHorizontal,
        iconWeight: split.enabled && split.direction === 'horizontal' ? 'fill' : 'regular',
        active: split.enabled && split.direction === 'horizontal',
        disabled: false,
        run: cmd.onSplitHorizontal,
      }),
      splitVertical: item({
        id: 'splitVertical',
        label: t('topbar.splitVertical'),
        icon: PhSquareSplitVertical,
        iconWeight: split.enabled && split.direction === 'vertical' ? 'fill' : 'regular',
        active: split.enabled && split.direction === 'vertical',
        disabled: false,
        run: cmd.onSplitVertical,
      }),
      previewInApp: item({
        id: 'previewInApp',
        label: t('topbar.previewInApp'),
        description: t('topbar.previewInAppDesc'),
        icon: PhPlay,
        disabled: busy.value || !previewAvailable,
        title: previewAvailable ? t('topbar.previewInAppDesc') : notAvailable(t('topbar.previewInApp')),
        run: onPreviewInApp,
      }),
      previewInBrowser: item({
        id: 'previewInBrowser',
        label: t('topbar.previewInBrowser'),
        description: t('topbar.previewInBrowserDesc'),
        icon: PhGlobe,
        disabled: busy.value || !cmd.canPreviewInBrowser(),
        title: cmd.canPreviewInBrowser() ? t('topbar.previewInBrowserDesc') : notAvailable(t('topbar.previewInBrowser')),
        run: cmd.onPreviewInBrowser,
      }),
      templates: item({
        id: 'templates',
        label: t('topbar.templates'),
        description: t('topbar.templatesTip'),
        icon: PhSquaresFour,
        ...dialogCommand('TemplatesDialog', t('topbar.templatesTip'), () => (ui.templatesDialogOpen = true)),
        ...(busy.value ? { disabled: true } : {}),
      }),
      snapshots: item({
        id: 'snapshots',
        label: t('topbar.snapshots'),
        description: t('topbar.snapshotsTip'),
        icon: PhCamera,
        ...dialogCommand('SnapshotsDialog', t('topbar.snapshotsTip'), () => (ui.snapshotsDialogOpen = true)),
      }),
      guidedTours: item({
        id: 'guidedTours',
        label: t('topbar.guidedTours'),
        description: t('topbar.guidedToursTip'),
        icon: PhPath,
        ...dialogCommand('GuidedToursDialog', t('topbar.guidedToursTip'), () => (ui.guidedToursDialogOpen = true)),
      }),
      settings: item({
        id: 'settings',
        label: t('settings.dialogTitle'),
        icon: PhGear,
        ...dialogCommand('SettingsDialog', t('settings.dialogTitle'), () => (ui.settingsDialogOpen = true)),
      }),
      theme: item({
        id: 'theme',
        label: theme.theme === 'dark' ? t('topbar.switchToLight') : t('topbar.switchToDark'),
        icon: theme.theme === 'dark' ? PhSun : PhMoon,
        disabled: false,
        run: () => theme.toggle(),
      }),
      langJa: item({ id: 'langJa', label: '日本語', checked: locale.value === 'ja', active: locale.value === 'ja', disabled: false, run: () => selectLocale('ja') }),
      langEn: item({ id: 'langEn', label: 'English', checked: locale.value === 'en', active: locale.value === 'en', disabled: false, run: () => selectLocale('en') }),
      manual: item({ id: 'manual', label: t('topbar.userManualTip'), icon: PhBookOpen, disabled: false, run: openUserManual }),
      checkUpdate: item({
        id: 'checkUpdate',
        label: checkingUpdate.value ? t('updater.checking') : t('updater.checkMenu'),
        icon: PhArrowsClockwise,
        spin: checkingUpdate.value,
        disabled: checkingUpdate.value,
        run: onCheckForUpdate,
      }),
    };
  });

  const menus = computed<MenuDef[]>(() => {
    const c = commands.value;
    return [
      { id: 'file', label: t('topbar.menuFile'), entries: [c.new, c.open, SEP, c.save, c.saveAs, SEP, c.csvImport, SEP, c.export] },
      { id: 'edit', label: t('topbar.menuEdit'), entries: [c.undo, c.redo, SEP, c.hotspotBulk] },
      {
        id: 'view',
        label: t('topbar.menuView'),
        entries: [c.splitSingle, c.splitHorizontal, c.splitVertical, SEP, c.templates, c.snapshots],
      },
      { id: 'tour', label: t('topbar.menuTour'), entries: [c.guidedTours] },
      { id: 'settings', label: t('topbar.menuSettings'), entries: [c.settings, SEP, c.theme, SEP, c.langJa, c.langEn] },
      { id: 'help', label: t('topbar.menuHelp'), entries: isDesktop ? [c.manual, c.checkUpdate] : [c.manual] },
    ];
  });

  return {
    ...cmd,
    busy,
    showPreview,
    checkingUpdate,
    updateInfo,
    dirtyMark,
    titleText,
    saveTip,
    commands,
    menus,
    selectLocale,
    onPreviewInApp,
    openUserManual,
    onCheckForUpdate,
    isDesktop,
  };
}
