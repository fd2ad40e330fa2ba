// The exported page's fixed texts in both export languages: the password prompt, the control bar,
// the floor map, file requests and the offline download. Constants, not catalogue entries: they are
// written into the page, which has no catalogue.
export type PageLanguage = 'ja' | 'en';
type Table<K extends string> = Readonly<Record<PageLanguage, Readonly<Record<K, string>>>>;

export const PASSWORD_PROMPT_LABELS: Table<'title' | 'placeholder' | 'submit' | 'wrong' | 'unreadable'> = {
  ja: {
    title: 'このツアーは保護されています',
    placeholder: 'パスワード',
    submit: 'ロック解除',
    wrong: 'パスワードが正しくありません',
    unreadable: 'このツアーを開けません。暗号化データの形式に対応していません。',
  },
  en: {
    title: 'This tour is password protected',
    placeholder: 'Password',
    submit: 'Unlock',
    wrong: 'Incorrect password',
    unreadable: 'This tour cannot be opened: its encrypted data is in a form this page does not read.',
  },
};

export const TOUR_LABELS: Table<
  | 'prev'
  | 'next'
  | 'zoomIn'
  | 'zoomOut'
  | 'reset'
  | 'autoRotate'
  | 'gyro'
  | 'vr'
  | 'vrUnsupported'
  | 'fullscreen'
  | 'layoutToggleToPc'
  | 'layoutToggleToMobile'
  | 'snapshot'
  | 'snapshotConfirm'
  | 'snapshotFilenamePrompt'
  | 'snapshotDefaultFilename'
  | 'snapshotSaveError'
  | 'uiToggle'
> = {
  ja: {
    prev: '前のシーン',
    next: '次のシーン',
    zoomIn: 'ズームイン',
    zoomOut: 'ズームアウト',
    reset: '視点リセット',
    autoRotate: '自動回転',
    gyro: 'ジャイロセンサー',
    vr: 'VR表示',
    vrUnsupported: 'このブラウザ/デバイスはWebXR (immersive-vr) をサポートしていません',
    fullscreen: 'フルスクリーン',
    layoutToggleToPc: 'PC表示に切替',
    layoutToggleToMobile: 'モバイル表示に切替',
    snapshot: 'スナップショット',
    snapshotConfirm: '表示中のツアー画面のスクリーンショットを撮影します',
    snapshotFilenamePrompt: 'ファイル名を入力してください',
    snapshotDefaultFilename: 'snapshot',
    snapshotSaveError: 'スナップショットの保存に失敗しました',
    uiToggle: 'UI表示切替',
  },
  en: {
    prev: 'Previous scene',
    next: 'Next scene',
    zoomIn: 'Zoom in',
    zoomOut: 'Zoom out',
    reset: 'Reset view',
    autoRotate: 'Auto-rotate',
    gyro: 'Gyroscope',
    vr: 'Enter VR',
    vrUnsupported: 'This browser/device does not support WebXR (immersive-vr)',
    fullscreen: 'Fullscreen',
    layoutToggleToPc: 'Switch to desktop view',
    layoutToggleToMobile: 'Switch to mobile view',
    snapshot: 'Snapshot',
    snapshotConfirm: 'Take a screenshot of the current tour view?',
    snapshotFilenamePrompt: 'Enter a file name',
    snapshotDefaultFilename: 'snapshot',
    snapshotSaveError: 'Failed to save the snapshot.',
    uiToggle: 'Toggle UI',
  },
};

export const FLOOR_PLAN_LABELS: Table<'toggle' | 'sceneTab' | 'resize' | 'zoomIn' | 'zoomOut' | 'zoomReset'> = {
  ja: { toggle: 'マップ', sceneTab: 'シーン', resize: 'ドラッグでウィンドウサイズ変更', zoomIn: '拡大', zoomOut: '縮小', zoomReset: '100%' },
  en: { toggle: 'Map', sceneTab: 'Scene', resize: 'Drag to resize', zoomIn: 'Zoom in', zoomOut: 'Zoom out', zoomReset: 'Reset zoom' },
};

export const FILE_REQUEST_LABELS: Table<
  'menuLabel' | 'popupTitle' | 'sceneLabel' | 'posLabel' | 'urlLabel' | 'messageLabel' | 'contactLabel' | 'submit' | 'cancel' | 'mailNote'
> = {
  ja: {
    menuLabel: 'ここにファイルの追加をリクエスト',
    popupTitle: 'ファイル追加リクエスト',
    sceneLabel: 'シーン',
    posLabel: '座標',
    urlLabel: '対象シーン URL',
    messageLabel: 'メッセージ',
    contactLabel: '連絡先 (任意)',
    submit: 'メールを作成',
    cancel: 'キャンセル',
    mailNote: '追加したいファイルは本メールに添付するか、アップロード先の URL を本文に記載してください。',
  },
  en: {
    menuLabel: 'Request a file addition here',
    popupTitle: 'File Addition Request',
    sceneLabel: 'Scene',
    posLabel: 'Position',
    urlLabel: 'Scene URL',
    messageLabel: 'Message',
    contactLabel: 'Contact (optional)',
    submit: 'Compose email',
    cancel: 'Cancel',
    mailNote: 'Please attach the file to this email, or include a URL where it can be downloaded.',
  },
};

export const PRECACHE_LABELS: Table<'button' | 'downloading' | 'done' | 'unavailable' | 'notReady'> = {
  ja: {
    button: 'オフライン用に事前ダウンロード',
    downloading: 'ダウンロード中… {done}/{total}',
    done: 'ダウンロード完了',
    unavailable: 'このブラウザはオフライン機能に対応していません',
    notReady: '準備中です。しばらくしてから再度お試しください',
  },
  en: {
    button: 'Download for offline use',
    downloading: 'Downloading… {done}/{total}',
    done: 'Download complete',
    unavailable: 'Offline downloads are not supported in this browser',
    notReady: 'Still preparing — please try again in a moment',
  },
};

/** The page's language: anything but "en" (an empty value included) is Japanese. */
export function pageLanguage(language: string | null | undefined): PageLanguage {
  return language === 'en' ? 'en' : 'ja';
}
