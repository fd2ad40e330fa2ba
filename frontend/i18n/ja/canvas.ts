// 編集キャンバスとホットスポット種類ダイアログのテキスト。
export default {
  canvas: {
    select: '選択',
    addInfo: '情報ホットスポットを追加',
    addNav: 'ナビホットスポットを追加',
    addUrl: 'URLホットスポットを追加',
    addLabel: 'ラベルを追加',
    addMosaic: 'モザイク範囲を追加（矩形）',
    addMosaicPoly: 'モザイク範囲を追加（多角形）',
    emptyTitle: 'パノラマ画像を追加して始めましょう',
    emptyHint: '左パネルの「+」ボタンから画像をインポートしてください',
    mosaicHint: 'ドラッグで矩形範囲を指定（Escでキャンセル）',
    mosaicPolyHint: 'クリックで頂点を追加、ダブルクリックか始点クリックで確定（Escでキャンセル）',
    placementHint: 'クリックでホットスポットを配置（Escでキャンセル）',
    toolbar: 'キャンバスツール',
    contextMenu: {
      addHotspot: 'ホットスポットを追加',
      deleteHotspot: '選択したホットスポットを削除',
    },
    addHotspotDialog: {
      title: 'ホットスポットの種類を選択',
    },
    defaultInfoTitle: '情報',
    defaultNavTitle: '移動',
    defaultUrlTitle: 'リンク',
    defaultMediaTitle: 'メディア',
    defaultLabelTitle: 'ラベル',
  },
  hotspot: {
    types: {
      info: '情報',
      nav: 'ナビゲーション',
      url: 'URL',
      media: 'メディア',
      label: 'ラベル',
    },
    typeInfo: '情報（ポップアップ）',
    typeNav: 'ナビ（シーン移動）',
    typeUrl: 'URL（外部リンク）',
    typeMedia: 'メディア（画像／動画）',
    typeLabelOverlay: 'ラベル（常に表示されるテキスト）',
  },
};
