// The page's file-request and precache texts for tests (the page itself carries its own tables).
export const FILE_REQUEST_LABELS_FIXTURE = {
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
};

export const PRECACHE_LABELS_FIXTURE = {
  en: {
    button: 'Download for offline use',
    downloading: 'Downloading… {done}/{total}',
    done: 'Download complete',
    unavailable: 'Offline downloads are not supported in this browser',
    notReady: 'Still preparing — please try again in a moment',
  },
  ja: {
    button: 'オフライン用に事前ダウンロード',
    downloading: 'ダウンロード中… {done}/{total}',
    done: 'ダウンロード完了',
    unavailable: 'このブラウザはオフライン機能に対応していません',
    notReady: '準備中です。しばらくしてから再度お試しください',
  },
};
