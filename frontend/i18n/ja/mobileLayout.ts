export default {
  mobileLayout: {
    previewTitle: 'モバイルレイアウト編集',
    portrait: '縦向き',
    landscape: '横向き',
    width: '幅',
    height: '高さ',
    sameAsPortrait: '縦向きと同じ設定を使う',
    btnLayoutToggle: 'PC/モバイル切替',
    displayModePopup: 'ポップアップ',
    displayModePane: 'ペイン',
    paneEdge: 'ペインの位置',
    paneEdgeTop: '上',
    paneEdgeBottom: '下',
    paneEdgeLeft: '左',
    paneEdgeRight: '右',
    paneOccupancy: '占有率',
    popupButtonCorner: 'ボタン位置',
    tabFloorPlan: 'マップ',
    tabSceneMenu: 'シーン',
  },
  skinLayout: {
    corners: { topLeft: '↖ 左上', topRight: '↗ 右上', bottomLeft: '↙ 左下', bottomRight: '↘ 右下' },
  },
  controlBar: {
    layoutToggleToPc: 'PC表示に切替',
    layoutToggleToMobile: 'モバイル表示に切替',
  },
};
